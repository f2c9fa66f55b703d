/*
 * Precomputes N/2 twiddle factors and the bit-reversal permutation of the indices. A transform
 * loads the input into the output in bit-reversed order, windowing the real input as it goes, then
 * runs in-place decimation-in-time butterflies over stages of length 2, 4, ... N.
 */
#include "dsp/TransformeeFourier.h"

#include <cmath>
#include <numbers>

namespace vestral {

TransformeeFourier::TransformeeFourier(int taille)
    : facteurs_(static_cast<std::size_t>(taille / 2)),
      inversion_(static_cast<std::size_t>(taille)) {
  for (int k = 0; k < taille / 2; ++k) {
    const double w = -2.0 * std::numbers::pi * k / taille;
    facteurs_[k] = {static_cast<float>(std::cos(w)), static_cast<float>(std::sin(w))};
  }
  int bits = 0;
  while ((1 << bits) < taille) ++bits;
  for (int n = 0; n < taille; ++n) {
    int r = 0;
    // Example with 3 bits: n = 1 (001) goes to 4 (100), and n = 6 (110) goes to 3 (011).
    for (int b = 0; b < bits; ++b) r |= ((n >> b) & 1) << (bits - 1 - b);
    inversion_[n] = r;
  }
}

void TransformeeFourier::Transformer(std::span<const float> entree, std::span<const float> fenetre,
                                     std::span<std::complex<float>> sortie) const {
  const int taille = Taille();
  for (int n = 0; n < taille; ++n) sortie[inversion_[n]] = {entree[n] * fenetre[n], 0.0f};
  Papillons(sortie);
}

void TransformeeFourier::Transformer(std::span<const std::complex<float>> entree,
                                     std::span<std::complex<float>> sortie) const {
  const int taille = Taille();
  for (int n = 0; n < taille; ++n) sortie[inversion_[n]] = entree[n];
  Papillons(sortie);
}

void TransformeeFourier::Papillons(std::span<std::complex<float>> sortie) const {
  const int taille = Taille();
  for (int longueur = 2; longueur <= taille; longueur *= 2) {
    const int moitie = longueur / 2;
    // A stage of length L takes every (N/L)-th factor, which is exp(-2πik/L).
    const int pas = taille / longueur;
    for (int debut = 0; debut < taille; debut += longueur) {
      for (int k = 0; k < moitie; ++k) {
        // The upper element is overwritten first, from the bottom value not yet changed; the
        // bottom is updated after it, with t holding the twiddled upper term.
        const std::complex<float> t = facteurs_[k * pas] * sortie[debut + k + moitie];
        sortie[debut + k + moitie] = sortie[debut + k] - t;
        sortie[debut + k] += t;
      }
    }
  }
}

}  // namespace vestral
