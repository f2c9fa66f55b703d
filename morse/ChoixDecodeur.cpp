/*
 * Translates between the decoder choice, its menu name and its settings value, reads that choice
 * from the program settings (reporting an unreadable one) and writes it back, and builds a
 * sensitive decoder. Any type other than Sensible falls back to the classic decoder's name and
 * option.
 */
#include "morse/ChoixDecodeur.h"

#include <string>

#include "morse/ChaineReception.h"
#include "morse/DecodeurSensible.h"
#include "shell/Cp1252.h"
#include "shell/Rapport.h"
#include "shell/ReglagesProgramme.h"

namespace vestral {
namespace {

// An unknown value is shown this long at most.
constexpr std::size_t kLongueur_valeur_montree = 40;

}  // namespace

std::string_view Nom_decodeur(TypeDecodeur type) {
  return type == TypeDecodeur::Sensible ? DecodeurSensible::kNom : kNom_decodeur_classique;
}

std::string_view Option_decodeur(TypeDecodeur type) {
  return type == TypeDecodeur::Sensible ? "sensitive" : "classic";
}

// Compares the option with each type's own option string, so only an exact, case-sensitive
// "classic" or "sensitive" matches; anything else gives nullopt.
std::optional<TypeDecodeur> Decodeur_depuis_option(std::string_view option) {
  for (const TypeDecodeur type : {TypeDecodeur::Classique, TypeDecodeur::Sensible})
    if (option == Option_decodeur(type)) return type;
  return std::nullopt;
}

TypeDecodeur Lire_choix_decodeur(const ReglagesProgramme& reglages, Rapport& rapport) {
  const std::string valeur = reglages.Valeur(kCle_decodeur);
  // A missing or empty value is the default and reports nothing.
  if (valeur.empty()) return TypeDecodeur::Classique;
  if (const auto type = Decodeur_depuis_option(valeur)) return *type;
  // A 50-character value shows its first 40 characters followed by "...".
  std::string montree = valeur.substr(0, kLongueur_valeur_montree);
  if (montree.size() < valeur.size()) montree += "...";
  rapport.Erreur("Le décodeur de VESTRAL.INI ("_cp + kCle_decodeur + "=" + montree +
                 ") est inconnu (classic ou sensitive), donc décodeur classique."_cp);
  return TypeDecodeur::Classique;
}

bool Ecrire_choix_decodeur(ReglagesProgramme& reglages, TypeDecodeur type) {
  return reglages.Changer(kCle_decodeur, std::string(Option_decodeur(type)));
}

std::unique_ptr<DecodeurMorse> Creer_decodeur_sensible(const ParametresDecodeur& parametres) {
  return std::make_unique<DecodeurSensible>(parametres);
}

}  // namespace vestral
