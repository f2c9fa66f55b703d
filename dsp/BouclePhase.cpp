/*
 * Runs the second-order loop: the constructor turns a noise bandwidth into the gains alpha_ (on
 * the phase) and beta_ (on the speed), and Pousser corrects both from each frame's quadrature
 * error before advancing the reference phasor. Decaler, Regler_ecart and Ecart_hz convert between
 * hertz and the radians per frame kept in vitesse_.
 */
#include "dsp/BouclePhase.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vestral {

namespace {
constexpr double kAmortissement = 0.707;
}

BouclePhase::BouclePhase(double bande_hz, double secondes_par_trame)
    : secondes_par_trame_(secondes_par_trame) {
  // Noise bandwidth B = wn (z + 1/(4 z)) / 2 of the loop with damping z.
  const double wn = 2 * bande_hz / (kAmortissement + 1 / (4 * kAmortissement));
  // wt is the natural frequency in radians per frame. Example: 10 Hz, 0.01 s per frame gives wn ≈
  // 20 / 1.061 ≈ 18.86, wt ≈ 0.189, alpha ≈ 0.267, beta ≈ 0.036.
  const double wt = wn * secondes_par_trame;
  alpha_ = 2 * kAmortissement * wt;
  beta_ = wt * wt;
}

void BouclePhase::Vider() {
  phase_ = 0;
  vitesse_ = 0;
  reference_ = {1.0f, 0.0f};
}

void BouclePhase::Pousser(std::complex<float> trame, float amplitude) {
  if (amplitude > 0) {
    // The clamp bounds the error to one unit, so a frame much stronger than `amplitude` cannot
    // throw the loop.
    const double erreur = std::clamp(
        static_cast<double>((trame * std::conj(reference_)).imag()) / amplitude, -1.0, 1.0);
    vitesse_ += beta_ * erreur;
    phase_ += alpha_ * erreur;
  }
  // Wrapping keeps the phase within ±π as the speed accumulates it.
  phase_ = std::remainder(phase_ + vitesse_, 2 * std::numbers::pi);
  reference_ = std::polar(1.0f, static_cast<float>(phase_));
}

void BouclePhase::Decaler(double hertz) {
  vitesse_ -= 2 * std::numbers::pi * hertz * secondes_par_trame_;
}

void BouclePhase::Regler_ecart(double hertz) {
  vitesse_ = 2 * std::numbers::pi * hertz * secondes_par_trame_;
}

double BouclePhase::Ecart_hz() const {
  return vitesse_ / (2 * std::numbers::pi * secondes_par_trame_);
}

}  // namespace vestral
