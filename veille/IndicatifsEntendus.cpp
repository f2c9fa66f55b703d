#include "veille/IndicatifsEntendus.h"

#include <array>
#include <cmath>

#include "station/Indicatifs.h"

namespace vestral {
namespace {

// Words of a contact that could be read as the start of a call when the
// space after them is lost ("DEF5ABC", "CQDL1XY", "TU5NN").
constexpr std::array<std::string_view, 6> kMots_colles = {"DE", "CQ", "TU", "QRZ", "TEST", "UR"};

// Words that end a transmission.
constexpr std::array<std::string_view, 6> kFins = {"K", "KN", "AR", "SK", "BK", "+"};

bool Est_fin(std::string_view mot) {
  for (const auto f : kFins)
    if (mot == f) return true;
  return false;
}

bool Appel_general(std::string_view mot) {
  return mot == "CQ" || mot == "TEST" || mot == "QRZ" || mot == "QRZ?";
}

std::vector<std::string_view> Mots(std::string_view texte, std::vector<std::size_t>& fins) {
  std::vector<std::string_view> mots;
  std::size_t i = 0;
  while (i < texte.size()) {
    while (i < texte.size() && texte[i] == ' ') ++i;
    const std::size_t debut = i;
    while (i < texte.size() && texte[i] != ' ') ++i;
    if (i > debut) {
      mots.push_back(texte.substr(debut, i - debut));
      fins.push_back(i);
    }
  }
  return mots;
}

}  // namespace

bool Indicatif_vraisemblable(std::string_view mot) {
  if (!Ressemble_indicatif(mot)) return false;
  for (const char c : mot)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/')) return false;
  // The call itself: the longest part between the slashes.
  std::string_view base;
  std::size_t debut = 0;
  while (debut <= mot.size()) {
    std::size_t fin = mot.find('/', debut);
    if (fin == std::string_view::npos) fin = mot.size();
    if (fin - debut > base.size()) base = mot.substr(debut, fin - debut);
    debut = fin + 1;
  }
  // No amateur prefix starts with Q.
  if (base.empty() || base.front() == 'Q') return false;
  // "TU 5NN", "R 599" run together.
  for (const std::string_view accuse : {"TU", "UR", "R"}) {
    if (base.size() != accuse.size() + 3 || base.substr(0, accuse.size()) != accuse) continue;
    const std::string_view reste = base.substr(accuse.size());
    if (reste[0] >= '1' && reste[0] <= '5' && (reste[1] == 'N' || reste[1] == '9') &&
        (reste[2] == 'N' || reste[2] == '9'))
      return false;
  }
  for (const auto colle : kMots_colles)
    if (base.size() > colle.size() + 2 && base.substr(0, colle.size()) == colle &&
        Ressemble_indicatif(base.substr(colle.size())))
      return false;
  return true;
}

std::vector<IndicatifEntendu> Indicatifs_entendus(std::string_view texte) {
  std::vector<std::size_t> fins;
  const std::vector<std::string_view> mots = Mots(texte, fins);
  std::vector<IndicatifEntendu> entendus;
  const std::size_t n = mots.size();
  // Where the transmission holding word i starts: after the last ending word.
  std::vector<std::size_t> debut_emission(n, 0);
  for (std::size_t i = 1; i < n; ++i)
    debut_emission[i] = Est_fin(mots[i - 1]) ? i : debut_emission[i - 1];

  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view mot = mots[i];
    if (!Indicatif_vraisemblable(mot)) continue;
    const std::string_view avant = i >= 1 ? mots[i - 1] : std::string_view{};
    const std::string_view avant2 = i >= 2 ? mots[i - 2] : std::string_view{};
    const std::string_view apres = i + 1 < n ? mots[i + 1] : std::string_view{};
    // A general call in the same transmission, before this word.
    bool appel_avant = false;
    for (std::size_t j = debut_emission[i]; j < i; ++j)
      appel_avant = appel_avant || Appel_general(mots[j]);
    // The same call again close by in the same transmission.
    bool repete = false;
    for (std::size_t j = debut_emission[i]; j < n && j <= i + 3; ++j) {
      if (j != i && j + 3 >= i && debut_emission[j] == debut_emission[i] && mots[j] == mot)
        repete = true;
    }
    bool entendu = false;
    GenreSpot genre = GenreSpot::Reponse;
    if (avant == "CQ" || avant == "TEST" || apres == "CQ" || (avant == "DE" && avant2 == "QRZ") ||
        (avant == "DE" && appel_avant)) {
      entendu = true;
      genre = GenreSpot::Appel;
    } else if (repete) {
      entendu = true;
      genre = appel_avant ? GenreSpot::Appel : GenreSpot::Reponse;
    }
    if (entendu) entendus.push_back({std::string(mot), genre, fins[i]});
  }
  return entendus;
}

bool FiltreSpots::Accepter(const SpotVeille& spot) {
  std::erase_if(vus_, [&](const Vu& v) { return spot.position - v.position >= kDuree; });
  for (const Vu& v : vus_)
    if (v.indicatif == spot.indicatif &&
        std::abs(v.frequence_khz - spot.frequence_khz) <= kEcart_khz + 1e-9)
      return false;
  vus_.push_back({spot.indicatif, spot.frequence_khz, spot.position});
  return true;
}

}  // namespace vestral
