/*
 * Reads the sound device choice from the environment through a lookup that can be replaced, and
 * matches device names by substring with case ignored.
 */
#include "sound/ChoixPeripheriques.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vestral {

ChoixPeripheriques Choix_depuis_environnement(
    const std::function<const char*(const char*)>& environnement) {
  auto lire = [&](const char* nom) -> std::string {
    // A lookup that returns null counts as unset, which gives the empty name meaning the system
    // default.
    const char* valeur = environnement ? environnement(nom) : std::getenv(nom);
    return valeur ? valeur : "";
  };
  ChoixPeripheriques choix;
  choix.capture = lire(kVariable_capture);
  choix.restitution = lire(kVariable_restitution);
  choix.ecoute = lire(kVariable_ecoute);
  return choix;
}

std::string Message_nom_peripherique_manquant(const std::string& option) {
  return "l'option " + option + " attend un nom de périphérique";
}

// Both strings are lowercased before the search, so "usb" matches "Sound USB Card". An empty motif
// is refused first, because an empty find would match any name.
bool Nom_correspond(const std::string& nom, const std::string& motif) {
  if (motif.empty()) return false;
  auto minuscule = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
  std::string n(nom.size(), '\0'), m(motif.size(), '\0');
  std::transform(nom.begin(), nom.end(), n.begin(), minuscule);
  std::transform(motif.begin(), motif.end(), m.begin(), minuscule);
  return n.find(m) != std::string::npos;
}

}  // namespace vestral
