// The band skimmer: every keyed signal of the 200-2700 Hz audio band found,
// followed and decoded at once, its callsign recognised and spotted.
//
// Samples are pushed in the reception format (8-bit unsigned, mono,
// 11025 Hz, shell/FormatSon.h), any count at any time; the engine owns no
// thread and never waits, so the same object runs on a recording, in a
// reception thread or in the headless skimmer. Results are taken: a
// snapshot of the signals, the spots since the last call, the rows of the
// waterfall. Settings come in at construction; nothing read back changes
// them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "morse/DecodeurMorse.h"

namespace vestral {

class Canaliseur;
class FiltreSpots;

// The audio band watched, in Hz.
inline constexpr double kVeille_frequence_basse = 200.0;
inline constexpr double kVeille_frequence_haute = 2700.0;

struct ReglagesVeille {
  double frequence_basse = kVeille_frequence_basse;  // Hz
  double frequence_haute = kVeille_frequence_haute;  // Hz
  std::string indicatif_veilleur;                    // the spotter's call (CP1252), for the spots
  // The receiver's dial in kHz (upper sideband: a spot is dial + pitch);
  // none: spots carry the pitch alone, in kHz.
  std::optional<double> cadran_khz;
  // Signals heard no more are forgotten after a while (a long run keeps
  // no history); a recording decoded whole keeps them all.
  bool garder_signaux_eteints = false;
};

// One signal as the engine sees it now.
struct SignalVeille {
  uint32_t identifiant = 0;            // stable over the signal's life, never reused
  double hauteur = 0;                  // pitch, Hz
  double mots_par_minute = 0;          // speed
  double rapport_signal_bruit_db = 0;  // tone over the noise of 2500 Hz
  std::string texte;                   // everything decoded (CP1252)
  std::string indicatif;               // the last callsign recognised; empty: none yet
  int64_t debut = 0;                   // first heard, sample position
  int64_t dernier_entendu = 0;         // last heard, sample position
  bool vivant = false;                 // decoded now; false: heard no more
};

enum class GenreSpot : uint8_t {
  Appel,    // calling CQ, TEST or QRZ: "CQ" in the spot
  Reponse,  // heard answering or in a contact: "DX" in the spot
};

struct SpotVeille {
  std::string indicatif;     // CP1252, upper case
  double frequence_khz = 0;  // dial + pitch / 1000 (the pitch alone without a dial)
  double rapport_signal_bruit_db = 0;
  double mots_par_minute = 0;
  GenreSpot genre = GenreSpot::Appel;
  int64_t position = 0;  // sample position where the callsign was recognised
  uint32_t identifiant_signal = 0;
};

// One row of the waterfall: the band's power in dB, bin by bin, averaged
// over kVeille_pas_spectre samples.
inline constexpr int kVeille_pas_spectre = 2048;
struct LigneSpectreVeille {
  int64_t position = 0;              // sample position of the row's end
  std::vector<float> puissances_db;  // bin i at Frequence_case(i)
};

class VeilleBande {
 public:
  explicit VeilleBande(const ReglagesVeille& reglages);
  ~VeilleBande();
  VeilleBande(const VeilleBande&) = delete;
  VeilleBande& operator=(const VeilleBande&) = delete;

  void Pousser(std::span<const uint8_t> echantillons);
  // The end of the input: every decoder gives what it still holds, and the
  // spots it completes come out.
  void Terminer();

  // The signals known now (alive or heard no more, not yet forgotten), by
  // pitch.
  [[nodiscard]] std::vector<SignalVeille> Signaux() const;
  // Appends the spots since the last call, in order.
  void Prendre_spots(std::vector<SpotVeille>& spots);
  // Appends the waterfall rows since the last call (kept for at most a
  // minute when nobody takes them).
  void Prendre_spectre(std::vector<LigneSpectreVeille>& lignes);

  // The waterfall's bins: their count and the frequency of each, Hz.
  [[nodiscard]] int Nombre_cases() const;
  [[nodiscard]] double Frequence_case(int indice) const;

  [[nodiscard]] int64_t Echantillons_pousses() const { return position_; }
  [[nodiscard]] const ReglagesVeille& Reglages() const { return reglages_; }

 private:
  struct Voie;
  void Traiter_trame();
  void Alimenter_decodeurs(int64_t jusqu_a);
  void Lire_evenements(Voie& voie);
  void Dater_rejeu(std::size_t premier, std::size_t fin);
  void Chercher_indicatifs(Voie& voie, int64_t position);
  void Mesurer_niveaux();
  void Suivre_hauteurs();
  [[nodiscard]] double Bruit_autour(int raie) const;
  [[nodiscard]] double Decalage_pic(std::size_t raie) const;
  void Detecter();
  void Ouvrir_voie(double hauteur, Voie* eteinte);
  void Entretenir_voies();

  ReglagesVeille reglages_;
  int64_t position_ = 0;
  std::unique_ptr<Canaliseur> canaliseur_;
  std::unique_ptr<FiltreSpots> filtre_spots_;
  std::vector<std::unique_ptr<Voie>> voies_;
  std::vector<SpotVeille> spots_;
  std::vector<LigneSpectreVeille> spectre_;
  uint32_t prochain_identifiant_ = 1;

  // The last samples, for a decoder opened on a signal found late.
  std::vector<uint8_t> memoire_;
  int64_t alimente_jusqu_a_ = 0;  // samples already given to the decoders

  // Per bin: the noise floor (dB, a low quantile followed step by step),
  // the frames where the bin stood out of it (the last 256, one bit each,
  // the newest in bit 0 of word 0) or sat at it (the last 128), and its
  // mean power (linear).
  static constexpr int kMots_allumee = 4;
  std::vector<float> plancher_db_;
  std::vector<uint64_t> allumee_[kMots_allumee], eteinte_[2];
  [[nodiscard]] bool Allumee(std::size_t raie, int64_t trame) const;
  [[nodiscard]] bool Caractere_entendu(const Voie& voie, int64_t position, int apres) const;
  std::vector<float> energie_;
  int64_t trames_ = 0;
  std::vector<float> cumul_spectre_;
  int trames_cumulees_ = 0;
  std::vector<EvenementDecodeur> evenements_;
  double voie_vitesse_ = 0;       // the speed of the decoder whose events are read
  std::vector<uint8_t> rejoues_;  // per event read: a replayed character, dated back
  std::vector<uint8_t> filtre_;   // one decoder's samples, narrowed
};

// A DX-cluster spot line as skimmers send it, without the line end:
// "DX de F4XYZ-#:     7018.3  RW1M           CW    19 dB  18 WPM  CQ      2259Z"
// The spotter's call gets "-#" when it has no suffix of its own; the time is
// UTC, in minutes since midnight.
[[nodiscard]] std::string Ligne_spot(const SpotVeille& spot, std::string_view veilleur,
                                     int minutes_utc);

}  // namespace vestral
