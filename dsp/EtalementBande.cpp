/*
 * Keeps the last 64 samples in a ring and, only when asked, windows them from oldest to newest and
 * sums a plain DFT over bins 1 to 31. It then returns the power of the strongest run of three
 * neighbouring bins as a share of the total.
 */
#include "dsp/EtalementBande.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vestral {

EtalementBande::EtalementBande() {
  for (int n = 0; n < kTaille; ++n) {
    const double angle = 2 * std::numbers::pi * n / kTaille;
    fenetre_[n] = static_cast<float>(0.5 - 0.5 * std::cos(angle));
    rotations_[n] = {static_cast<float>(std::cos(angle)), static_cast<float>(-std::sin(angle))};
  }
}

void EtalementBande::Vider() {
  anneau_.fill(0.0f);
  position_ = 0;
}

float EtalementBande::Fraction_concentree() const {
  std::array<float, kTaille> x{};
  // position_ is the next slot to be overwritten, so masking position_ + n reads the ring from its
  // oldest sample to its newest.
  for (int n = 0; n < kTaille; ++n) x[n] = fenetre_[n] * anneau_[(position_ + n) & (kTaille - 1)];
  constexpr int kRaies = kTaille / 2;
  std::array<float, kRaies> puissances{};
  float total = 0;
  for (int k = 1; k < kRaies; ++k) {
    std::complex<float> somme{};
    for (int n = 0; n < kTaille; ++n) somme += x[n] * rotations_[(k * n) & (kTaille - 1)];
    puissances[k] = std::norm(somme);
    total += puissances[k];
  }
  // An all-zero window has no power to share out, so it counts as fully concentrated.
  if (total <= 0) return 1.0f;
  float meilleure = 0;
  for (int k = 1; k < kRaies; ++k) {
    const float trois =
        puissances[k] + puissances[k - 1] + (k + 1 < kRaies ? puissances[k + 1] : 0.0f);
    meilleure = std::max(meilleure, trois);
  }
  return meilleure / total;
}

}  // namespace vestral
