#include "veille/FiltreVoie.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "shell/FormatSon.h"

namespace vestral {
namespace {

constexpr double kFe = kFrequence_echantillonnage_entree;

}  // namespace

FiltreVoie::FiltreVoie(double hauteur, double ecart_type_bruit) {
  // Sections of a sixth-order Butterworth (the poles at 15, 45 and 75
  // degrees), each an RBJ low-pass through the bilinear transform.
  const double w = 2 * std::numbers::pi * kDemi_largeur_hz / kFe;
  const double cw = std::cos(w), sw = std::sin(w);
  const std::array<double, 3> q = {0.51763809, 0.70710678, 1.93185165};
  for (std::size_t i = 0; i < 3; ++i) {
    const double alpha = sw / (2 * q[i]);
    const double a0 = 1 + alpha;
    Biquad& b = passe_bas_[i];
    b.b0 = (1 - cw) / 2 / a0;
    b.b1 = (1 - cw) / a0;
    b.b2 = (1 - cw) / 2 / a0;
    b.a1 = -2 * cw / a0;
    b.a2 = (1 - alpha) / a0;
  }
  passe_bas_bruit_ = passe_bas_;
  ecart_type_bruit_ = std::max(0.0, ecart_type_bruit);
  // The noise put back is the same for the same pitch: runs repeat.
  generateur_.seed(static_cast<uint32_t>(std::lround(hauteur * 10)));
  Accorder(hauteur);
}

void FiltreVoie::Accorder(double hauteur) {
  hauteur_ = hauteur;
  pas_ = std::polar(1.0, -2 * std::numbers::pi * hauteur / kFe);
}

void FiltreVoie::Filtrer(std::span<const uint8_t> entree, std::vector<uint8_t>& sortie) {
  sortie.resize(entree.size());
  for (std::size_t i = 0; i < entree.size(); ++i) {
    const double x = static_cast<double>(entree[i]) - kEchantillon_silence;
    const double bruit = ecart_type_bruit_ * normale_(generateur_);
    std::complex<double> z = x * oscillateur_, zb = bruit * oscillateur_;
    for (Biquad& b : passe_bas_) z = b(z);
    for (Biquad& b : passe_bas_bruit_) zb = b(zb);
    // Back up to the pitch: twice the real part of z times the conjugate;
    // the noise keeps what lies outside the narrow band.
    const double y = 2 * (z.real() * oscillateur_.real() + z.imag() * oscillateur_.imag()) + bruit -
                     2 * (zb.real() * oscillateur_.real() + zb.imag() * oscillateur_.imag());
    oscillateur_ *= pas_;
    if (++depuis_normalisation_ >= 1024) {
      oscillateur_ /= std::abs(oscillateur_);
      depuis_normalisation_ = 0;
    }
    sortie[i] = static_cast<uint8_t>(std::clamp(std::lround(kEchantillon_silence + y), 0L, 255L));
  }
}

}  // namespace vestral
