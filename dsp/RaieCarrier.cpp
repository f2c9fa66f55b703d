/*
 * Sums ten frames into a packet and keeps the last 128 packets in a ring. Chercher copies them,
 * oldest first, into a zero-padded 512-point transform and picks the strongest bin within the
 * half-width. It then turns each packet back by that offset and by the line's phase, to compare
 * the spread of the in-phase part with the quadrature part. Decaler turns the stored packets so
 * that a change of mixing frequency leaves the line in place.
 */
#include "dsp/RaieCarrier.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vestral {

RaieCarrier::RaieCarrier(double secondes_par_trame)
    : secondes_par_paquet_(secondes_par_trame * kTrames_par_paquet) {}

void RaieCarrier::Vider() {
  somme_ = {};
  trames_ = 0;
  ecriture_ = 0;
  nombre_ = 0;
}

void RaieCarrier::Pousser(std::complex<float> trame) {
  somme_ += trame;
  // The partial sum carries over between calls; a packet is stored only on every tenth frame, and
  // somme_ and trames_ restart after it.
  if (++trames_ < kTrames_par_paquet) return;
  paquets_[static_cast<std::size_t>(ecriture_)] = somme_;
  ecriture_ = (ecriture_ + 1) % kPaquets;
  ++nombre_;
  somme_ = {};
  trames_ = 0;
}

void RaieCarrier::Decaler(double hertz) {
  // Before the ring has filled, only nombre_ packets exist; debut is the oldest of them, so debut
  // + n - 1 is the newest.
  const int n = nombre_ < kPaquets ? nombre_ : kPaquets;
  const int debut = (ecriture_ + kPaquets - n) % kPaquets;
  const double w = 2 * std::numbers::pi * hertz * secondes_par_paquet_;
  // The newest packet is left as it is; each older one was mixed that much
  // earlier.
  for (int m = 0; m < n; ++m) {
    const double angle = w * (n - m);
    paquets_[static_cast<std::size_t>((debut + m) % kPaquets)] *= std::complex<float>(
        static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
  }
}

RaieTrouvee RaieCarrier::Chercher(double demi_largeur_hz) {
  RaieTrouvee meilleure;
  const int n = nombre_ < kPaquets ? nombre_ : kPaquets;
  // With fewer than two packets, or with no energy at all, the default result comes back: offset
  // 0, contrast 0, manipulation 0.
  if (n < 2) return meilleure;
  const int debut = (ecriture_ + kPaquets - n) % kPaquets;
  double energie = 0;
  for (int m = 0; m < n; ++m) {
    entree_[static_cast<std::size_t>(m)] =
        paquets_[static_cast<std::size_t>((debut + m) % kPaquets)];
    energie += std::norm(entree_[static_cast<std::size_t>(m)]);
  }
  if (energie <= 0) return meilleure;
  std::fill(entree_.begin() + n, entree_.end(), std::complex<float>{});
  transformee_.Transformer(entree_, spectre_);
  // Example: with 2 ms frames a packet lasts 20 ms, so pas_hz = 1 / (512 × 0.02) ≈ 0.098 Hz, and a
  // half-width of 10 Hz gives bord = 102 bins on each side.
  const double pas_hz = 1.0 / (kPoints * secondes_par_paquet_);
  const int bord = std::min(kPoints / 2 - 1, static_cast<int>(demi_largeur_hz / pas_hz));
  double meilleur = -1;
  std::complex<double> raie{};
  for (int k = -bord; k <= bord; ++k) {
    // Negative offsets are read from the upper half of the spectrum, where the transform puts
    // them.
    const std::complex<float> x = spectre_[static_cast<std::size_t>((k + kPoints) % kPoints)];
    // The strict comparison keeps the first of equal peaks, that is the most negative offset.
    if (std::norm(x) > meilleur) {
      meilleur = std::norm(x);
      raie = x;
      meilleure.ecart_hz = k * pas_hz;
    }
  }
  // Noise alone: each offset's power is about the energy watched.
  meilleure.contraste = meilleur / energie;
  if (meilleur <= 0) return meilleure;
  // Along the line: each packet turned back by the offset and by the
  // line's phase (the spectrum's value there).
  const double w = -2 * std::numbers::pi * meilleure.ecart_hz * secondes_par_paquet_;
  const std::complex<double> tour{std::cos(w), std::sin(w)};
  // Only the unit phase is kept, so after turning, the real parts carry the line's amplitude and
  // the imaginary parts only what is out of phase with it.
  const std::complex<double> phase = raie / std::abs(raie);
  std::complex<double> rotation{1.0, 0.0};
  double moyenne = 0, carres_phase = 0, carres_quadrature = 0;
  for (int m = 0; m < n; ++m) {
    const std::complex<double> q =
        rotation * std::complex<double>(entree_[static_cast<std::size_t>(m)]) * std::conj(phase);
    rotation *= tour;
    moyenne += q.real();
    carres_phase += q.real() * q.real();
    carres_quadrature += q.imag() * q.imag();
  }
  moyenne /= n;
  // The variance of the in-phase part; the quadrature mean square stands for the noise within it,
  // so a steady carrier comes to about zero once that is taken off.
  const double ecart_phase = carres_phase / n - moyenne * moyenne;
  const double bruit = carres_quadrature / n;
  // A zero mean leaves manipulation at 0.
  if (moyenne != 0) meilleure.manipulation = (ecart_phase - bruit) / (moyenne * moyenne);
  return meilleure;
}

}  // namespace vestral
