// The carrier's line: a keyed tone whose oscillator runs on while the key is
// up keeps, beside the spread of its keying, a line at its frequency as
// narrow as the time it is watched. Over the last seconds of frames mixed
// down near zero hertz (summed 20 ms at a time), the offset where that line
// stands tells the pitch to a fraction of a hertz, in noise where the
// keying's own spectrum, tens of hertz wide, tells it to several.
#pragma once

#include <array>
#include <complex>

#include "dsp/TransformeeFourier.h"

namespace vestral {

struct RaieTrouvee {
  double ecart_hz = 0;   // where the line stands from the mixing frequency
  double contraste = 0;  // its power over the mean of what was watched (noise alone: a few)
  // How keyed the carrier of that line is: the spread of its part in phase,
  // less the noise's (the part in quadrature), over its mean squared. A
  // keyed carrier of duty d gives about (1 - d) / d, a steady one (a
  // birdie, a tuning carrier) nothing.
  double manipulation = 0;
};

class RaieCarrier {
 public:
  static constexpr int kTrames_par_paquet = 10;  // 20 ms of 2 ms frames
  static constexpr int kPaquets = 128;           // 2.56 s
  // The spectrum's points: the packets padded with zeros to four times
  // their number, a line's peak is read within a tenth of a hertz.
  static constexpr int kPoints = 4 * kPaquets;

  explicit RaieCarrier(double secondes_par_trame);

  void Vider();
  void Pousser(std::complex<float> trame);
  // The mixing frequency moved by `hertz`: what was watched is turned as if
  // it had been mixed there.
  void Decaler(double hertz);
  // Whether the whole span has been watched since the last Vider().
  bool Plein() const { return nombre_ >= kPaquets; }
  // The strongest line within ±demi_largeur_hz, to a tenth of a hertz.
  RaieTrouvee Chercher(double demi_largeur_hz);

 private:
  double secondes_par_paquet_;
  TransformeeFourier transformee_{kPoints};
  std::array<std::complex<float>, kPoints> entree_{}, spectre_{};
  std::array<std::complex<float>, kPaquets> paquets_{};
  std::complex<float> somme_{};
  int trames_ = 0;
  int ecriture_ = 0;
  int nombre_ = 0;
};

}  // namespace vestral
