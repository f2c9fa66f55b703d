// The spot server's settings as the program keeps them in VESTRAL.INI
// (shared with the station and the sound devices: only these lines are
// rewritten, the file read again first): switched on or not, where it
// listens, the spotter's call and the receiver's dial.
#pragma once

#include <optional>
#include <string>

#include "shell/FONCTIONS_FICHIERS.h"
#include "station/ServeurSpots.h"

namespace vestral {

inline constexpr char kCle_spots[] = "spots";                  // 1: the server runs
inline constexpr char kCle_spots_adresse[] = "spots-address";  // [ADDR:]PORT
inline constexpr char kCle_spots_indicatif[] = "spots-call";   // the spotter
inline constexpr char kCle_spots_cadran[] = "spots-dial-khz";  // empty: the rig's dial

struct ReglagesSpots {
  bool actif = false;
  AdresseEcoute adresse;
  std::string indicatif;             // upper case; empty: not given yet
  std::optional<double> cadran_khz;  // none: the rig's dial, when a rig answers
  bool operator==(const ReglagesSpots&) const = default;
};

// From the file; a missing file, or a value that is not valid, leaves the
// starting value of that setting.
ReglagesSpots Lire_reglages_spots(FichiersTexte& fichiers);
// Rewrites the server's lines; true when written (a failure was told by the
// text file layer).
[[nodiscard]] bool Ecrire_reglages_spots(FichiersTexte& fichiers, const ReglagesSpots& reglages);

// The settings as typed (address, call, dial in kHz, point or comma; the
// dial may be empty, the call too while the server is off). Empty, with
// `erreur` set (French, CP1252), when one of them is not valid.
[[nodiscard]] std::optional<ReglagesSpots> Reglages_spots_saisis(bool actif,
                                                                 const std::string& adresse,
                                                                 const std::string& indicatif,
                                                                 const std::string& cadran,
                                                                 std::string& erreur);

// "7018.0"; empty without a dial.
std::string Texte_cadran(const std::optional<double>& cadran_khz);

}  // namespace vestral
