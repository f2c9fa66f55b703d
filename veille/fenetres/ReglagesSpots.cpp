/*
 * Converts the spot server's settings between the VESTRAL.INI lines, the dialog's typed text and
 * ReglagesSpots. Reading and typing share the same checks (Cadran, Indicatif_veilleur,
 * Analyser_adresse_ecoute): when reading, a value that fails keeps that setting's starting value;
 * when typing, the first field that fails makes the result empty and sets `erreur`. The fields are
 * checked in a fixed order: address, call, dial.
 */
#include "veille/fenetres/ReglagesSpots.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "shell/Cp1252.h"
#include "shell/ReglagesProgramme.h"
#include "station/Indicatifs.h"

namespace vestral {
namespace {

constexpr double kCadran_min_khz = 1.0;
constexpr double kCadran_max_khz = 100e6;  // 100 GHz

// Spaces are dropped and a comma becomes a point, so "14 025,5" parses as 14025.5. The whole text
// must be consumed by from_chars, be finite and lie within 1 kHz..100 GHz; anything else, an empty
// text included, gives no value.
std::optional<double> Cadran(std::string texte) {
  std::string t;
  for (char c : texte)
    if (c != ' ') t += c == ',' ? '.' : c;
  double khz = 0;
  const auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), khz);
  if (t.empty() || ec != std::errc() || fin != t.data() + t.size() || !std::isfinite(khz) ||
      khz < kCadran_min_khz || khz > kCadran_max_khz)
    return std::nullopt;
  return khz;
}

// A call, with an optional "-" and a short suffix of the spotter's own
// ("F4XYZ", "F4XYZ-2", "F4XYZ-#").
std::optional<std::string> Indicatif_veilleur(std::string_view texte) {
  std::string t;
  // Upper-cased first, so "f4xyz-2" is checked and kept as "F4XYZ-2".
  for (char c : texte) t += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto tiret = t.find('-');
  // Only the text before the first dash is checked as a call; with no dash, substr(0, npos) checks
  // the whole text.
  if (!Ressemble_indicatif(std::string_view(t).substr(0, tiret))) return std::nullopt;
  if (tiret != std::string::npos) {
    const std::string_view suffixe = std::string_view(t).substr(tiret + 1);
    // The suffix is 1 to 3 letters, digits or '#'; a second dash fails here because '-' is
    // neither.
    if (suffixe.empty() || suffixe.size() > 3) return std::nullopt;
    for (char c : suffixe)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '#') return std::nullopt;
  }
  return t;
}

}  // namespace

std::string Texte_cadran(const std::optional<double>& cadran_khz) {
  if (!cadran_khz) return {};
  char texte[32];
  // One decimal, so a dial is written as "7018.0" and any finer digits are lost when it is read
  // back.
  std::snprintf(texte, sizeof texte, "%.1f", *cadran_khz);
  return texte;
}

ReglagesSpots Lire_reglages_spots(FichiersTexte& fichiers) {
  ReglagesProgramme fichier(fichiers, kFichier_reglages_programme);
  fichier.Lire();
  ReglagesSpots r;
  // Only an exact "1" switches the server on; a missing key or any other value leaves it off.
  r.actif = fichier.Valeur(kCle_spots) == "1";
  std::string erreur;
  // The parse error text is dropped here: an invalid address keeps the default address.
  if (const auto a = Analyser_adresse_ecoute(fichier.Valeur(kCle_spots_adresse), erreur))
    r.adresse = *a;
  if (const auto i = Indicatif_veilleur(fichier.Valeur(kCle_spots_indicatif))) r.indicatif = *i;
  r.cadran_khz = Cadran(fichier.Valeur(kCle_spots_cadran));
  return r;
}

bool Ecrire_reglages_spots(FichiersTexte& fichiers, const ReglagesSpots& r) {
  ReglagesProgramme fichier(fichiers, kFichier_reglages_programme);
  // All four lines go in one Changer call. A missing dial is written as an empty value, which
  // Cadran rejects on reading, so it comes back as none.
  return fichier.Changer(std::vector<std::pair<std::string, std::string>>{
      {kCle_spots, r.actif ? "1" : "0"},
      {kCle_spots_adresse, Texte_adresse_ecoute(r.adresse)},
      {kCle_spots_indicatif, r.indicatif},
      {kCle_spots_cadran, Texte_cadran(r.cadran_khz)}});
}

std::optional<ReglagesSpots> Reglages_spots_saisis(bool actif, const std::string& adresse,
                                                   const std::string& indicatif,
                                                   const std::string& cadran, std::string& erreur) {
  ReglagesSpots r;
  r.actif = actif;
  const auto a = Analyser_adresse_ecoute(adresse, erreur);
  if (!a) return std::nullopt;
  r.adresse = *a;
  // The call may wait while the server is off.
  const auto i =
      !actif && indicatif.empty() ? std::optional<std::string>("") : Indicatif_veilleur(indicatif);
  if (!i) {
    erreur = indicatif.empty()
                 ? "Indicatif du veilleur manquant : les spots portent l'indicatif "
                   "de la station qui les envoie (F4XYZ)."_cp
                 : "Indicatif du veilleur incorrect : "_cp + indicatif + " (F4XYZ, F4XYZ-2)";
    return std::nullopt;
  }
  r.indicatif = *i;
  // A dial of only spaces, or an empty one, counts as empty: cadran_khz stays none, meaning the
  // rig's dial.
  bool vide = true;
  for (char c : cadran) vide = vide && c == ' ';
  if (!vide) {
    r.cadran_khz = Cadran(cadran);
    if (!r.cadran_khz) {
      erreur = "Fréquence du cadran incorrecte : "_cp + cadran +
               " (en kHz, par exemple 7018 ou 14025,5 ; vide : celle du poste)"_cp;
      return std::nullopt;
    }
  }
  return r;
}

}  // namespace vestral
