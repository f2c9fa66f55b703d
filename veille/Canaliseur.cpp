/*
 * Turns samples into per-bin band powers: Pousser fills the input, Analyser windows and transforms
 * it, keeps the band's bins scaled, then slides the input by half so frames overlap.
 */
#include "veille/Canaliseur.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "shell/FormatSon.h"

namespace vestral {
namespace {

constexpr double kFe = kFrequence_echantillonnage_entree;

}  // namespace

Canaliseur::Canaliseur(double frequence_basse, double frequence_haute)
    : entree_(kTaille), fenetre_(kTaille), transformee_(kTaille), tampon_(kTaille) {
  for (int i = 0; i < kTaille; ++i)
    fenetre_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / kTaille));
  // Bin 0 is never kept; flooring the low edge and ceiling the high edge covers the band, e.g. 400
  // Hz over 21.5 Hz bins gives bin 18.
  raie_basse_ = std::max(1, static_cast<int>(std::floor(frequence_basse / Largeur_case())));
  const int raie_haute =
      std::min(kTaille / 2 - 1, static_cast<int>(std::ceil(frequence_haute / Largeur_case())));
  // At least one bin, even when the edges leave none.
  puissances_.assign(std::max(1, raie_haute - raie_basse_ + 1), 0.0f);
}

double Canaliseur::Largeur_case() {
  return kFe / kTaille;
}

double Canaliseur::Bande_bruit_case() {
  return 1.5 * kFe / kTaille;  // the Hann window's noise bandwidth
}

double Canaliseur::Frequence_case(double indice) const {
  return (raie_basse_ + indice) * Largeur_case();
}

int Canaliseur::Case_de(double frequence) const {
  // Indices count from the band's first bin, not from bin 0.
  const int i = static_cast<int>(std::lround(frequence / Largeur_case())) - raie_basse_;
  return std::clamp(i, 0, Nombre_cases() - 1);
}

void Canaliseur::Analyser() {
  transformee_.Transformer(entree_, fenetre_, tampon_);
  // A sine of amplitude A on a bin gives |X| = A N / 4 through the window.
  constexpr float kEchelle = 8.0f / (static_cast<float>(kTaille) * kTaille);
  // |X|² = A²N²/16, times 8/N², gives A²/2.
  for (std::size_t k = 0; k < puissances_.size(); ++k)
    puissances_[k] = std::norm(tampon_[raie_basse_ + k]) * kEchelle;
  // The last 256 samples stay, so the next frame comes 256 samples later.
  std::copy(entree_.begin() + kPas, entree_.end(), entree_.begin());
  remplissage_ = kTaille - kPas;
}

}  // namespace vestral
