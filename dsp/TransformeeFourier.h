// A complex radix-2 Fourier transform in floating point, for the spectra
// that look for keyed carriers (the pitch search, the band skimmer's filter
// bank, a carrier's line). The window is applied as the samples are loaded.
#pragma once

#include <complex>
#include <span>
#include <vector>

namespace vestral {

class TransformeeFourier {
 public:
  // `taille`: a power of two.
  explicit TransformeeFourier(int taille);

  [[nodiscard]] int Taille() const { return static_cast<int>(inversion_.size()); }

  // sortie[k] = sum over n of entree[n] * fenetre[n] * exp(-2 pi i k n / N);
  // the three spans hold Taille() values each.
  void Transformer(std::span<const float> entree, std::span<const float> fenetre,
                   std::span<std::complex<float>> sortie) const;
  // The same of complex samples, unwindowed.
  void Transformer(std::span<const std::complex<float>> entree,
                   std::span<std::complex<float>> sortie) const;

 private:
  void Papillons(std::span<std::complex<float>> sortie) const;

  std::vector<std::complex<float>> facteurs_;
  std::vector<int> inversion_;
};

}  // namespace vestral
