/*
 * Fills the four COM device paths from VESTRAL_COM1 to VESTRAL_COM4, and applies --comN=PATH
 * arguments one at a time.
 */
#include "shell/CheminsPortsSerie.h"

#include <cstdlib>

namespace vestral {

CheminsPortsSerie CheminsPortsSerie::Depuis_environnement() {
  CheminsPortsSerie resultat;
  for (int numero = 1; numero <= 4; ++numero) {
    const std::string nom = "VESTRAL_COM" + std::to_string(numero);
    const char* valeur = std::getenv(nom.c_str());
    // An unset or empty variable keeps the default path.
    if (valeur != nullptr && *valeur != '\0') resultat.chemins[numero - 1] = valeur;
  }
  return resultat;
}

bool CheminsPortsSerie::Lire_option(std::string_view argument) {
  constexpr std::string_view debut = "--com";
  // Needs "--com", a digit, "=" and at least one path character, so "--com1=" is refused and
  // changes nothing.
  if (argument.size() < debut.size() + 3 || argument.substr(0, debut.size()) != debut) return false;
  const char chiffre = argument[debut.size()];
  if (chiffre < '1' || chiffre > '4' || argument[debut.size() + 1] != '=') return false;
  chemins[chiffre - '1'] = std::string(argument.substr(debut.size() + 2));
  return true;
}

}  // namespace vestral
