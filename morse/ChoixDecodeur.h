// Which decoder receives: "Décodeur classique" (the chain of the tone
// filter and the decoder walk, the default) or "Décodeur sensible". Chosen
// in the main window's menu "Décodeur" and remembered in VESTRAL.INI as
// "decoder=classic" or "decoder=sensitive", the values of vestral-decode's
// --decoder.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "dsp/ReglagesReception.h"
#include "morse/DecodeurMorse.h"

namespace vestral {

class Rapport;
class ReglagesProgramme;

inline constexpr char kCle_decodeur[] = "decoder";

// The speeds the sensitive decoder follows (words per minute), and so
// takes as a hint.
inline constexpr int kVitesse_min_sensible = 5;
inline constexpr int kVitesse_max_sensible = 60;

// The name the menus show (CP1252).
std::string_view Nom_decodeur(TypeDecodeur type);
// "classic", "sensitive".
std::string_view Option_decodeur(TypeDecodeur type);
std::optional<TypeDecodeur> Decodeur_depuis_option(std::string_view option);

// The choice remembered in the settings read: the classic decoder when
// none is; an unknown value is reported and gives the classic decoder too
// (the line stays until the next choice).
TypeDecodeur Lire_choix_decodeur(const ReglagesProgramme& reglages, Rapport& rapport);
// Remembers the choice (the file's other lines stay); true when written.
[[nodiscard]] bool Ecrire_choix_decodeur(ReglagesProgramme& reglages, TypeDecodeur type);

// A sensitive decoder on these parameters (a frequency of 0: it searches
// the band).
std::unique_ptr<DecodeurMorse> Creer_decodeur_sensible(const ParametresDecodeur& parametres);

}  // namespace vestral
