// The carrier's phase, followed through the keying: a second-order
// phase-locked loop over the complex frames of a tone mixed down near zero
// hertz. A transmitter's oscillator runs on while the key is up, so the
// phase a mark starts with is the one the last mark left, turned by the
// offset the loop has learned; knowing it, a detector may weigh only the
// part of a frame in phase with the tone (the noise in quadrature is left
// out: half the noise of a power detector).
//
// The error is the frame's part in quadrature over the tone's amplitude
// when key down, so the frames of key up, near zero, hardly move the loop.
#pragma once

#include <complex>

namespace vestral {

class BouclePhase {
 public:
  // Loop noise bandwidth in Hz, for frames `secondes_par_trame` apart.
  BouclePhase(double bande_hz, double secondes_par_trame);

  void Vider();
  // The phase expected for the next frame, as a unit phasor.
  std::complex<float> Reference() const { return reference_; }
  // One frame, with the tone's amplitude when key down (no step when 0).
  void Pousser(std::complex<float> trame, float amplitude);
  // The mixing oscillator moved by `hertz`: the frames turn that much
  // slower from now on.
  void Decaler(double hertz);
  // The frames turn at `hertz` (another estimate of the offset, better
  // than the loop's own).
  void Regler_ecart(double hertz);
  // The offset learned, in Hz (frames turning forward: positive).
  double Ecart_hz() const;

 private:
  double secondes_par_trame_;
  double alpha_ = 0, beta_ = 0;
  double phase_ = 0, vitesse_ = 0;  // radians, radians per frame
  std::complex<float> reference_{1.0f, 0.0f};
};

}  // namespace vestral
