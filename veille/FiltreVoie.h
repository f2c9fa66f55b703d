// What one decoder of the skimmer hears: the band as it would sound with
// only that signal in it, so that a strong neighbour 70 Hz away does not
// reach it. The samples are mixed down to zero, low-passed (a sixth-order
// Butterworth, ±35 Hz) and mixed back up to the same pitch; outside that
// narrow band, white noise of the band's own level takes the place of what
// was removed, so the decoder still hears a whole band of noise around the
// signal (its squelch and its noise floor rely on it).
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace vestral {

class FiltreVoie {
 public:
  static constexpr double kDemi_largeur_hz = 35.0;

  // `ecart_type_bruit`: the noise's standard deviation over the whole band,
  // in sample steps (128 = full scale).
  FiltreVoie(double hauteur, double ecart_type_bruit);

  // A new centre (the signal drifted); the phase runs on.
  void Accorder(double hauteur);
  [[nodiscard]] double Hauteur() const { return hauteur_; }

  // Filters `entree` into `sortie` (resized to the same length).
  void Filtrer(std::span<const uint8_t> entree, std::vector<uint8_t>& sortie);

 private:
  struct Biquad {
    double b0, b1, b2, a1, a2;
    std::complex<double> z1{}, z2{};
    std::complex<double> operator()(std::complex<double> x) {
      const std::complex<double> y = b0 * x + z1;
      z1 = b1 * x - a1 * y + z2;
      z2 = b2 * x - a2 * y;
      return y;
    }
  };

  double hauteur_ = 0;
  double ecart_type_bruit_ = 0;
  std::complex<double> oscillateur_{1, 0}, pas_{1, 0};
  std::array<Biquad, 3> passe_bas_{};
  std::array<Biquad, 3> passe_bas_bruit_{};  // the same, on the noise put back
  std::mt19937 generateur_;
  std::normal_distribution<double> normale_{0.0, 1.0};
  int depuis_normalisation_ = 0;
};

}  // namespace vestral
