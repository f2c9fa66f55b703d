// Whether the last few milliseconds of the band hold their power in one
// place or spread over it: a 64-point spectrum (Hann window, 172 Hz bins) of
// the last 64 samples, computed only when asked. A static crash lifts most
// of the band at once; a station's key-down lifts one or two bins.
#pragma once

#include <array>
#include <complex>

namespace vestral {

class EtalementBande {
 public:
  static constexpr int kTaille = 64;  // 5.8 ms at 11025 Hz

  EtalementBande();

  void Pousser(float x) {
    anneau_[position_] = x;
    position_ = (position_ + 1) & (kTaille - 1);
  }
  void Vider();

  // The share of the power (bins 1 to 31) in its strongest three
  // neighbouring bins: near 1 for one tone, about 0.2 for white noise.
  [[nodiscard]] float Fraction_concentree() const;

 private:
  std::array<float, kTaille> anneau_{};
  std::array<float, kTaille> fenetre_{};
  std::array<std::complex<float>, kTaille> rotations_{};
  int position_ = 0;
};

}  // namespace vestral
