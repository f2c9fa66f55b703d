// The skimmer's filter bank: a 512-point spectrum (Hann window, 21.5 Hz
// bins) every 256 samples (23 ms), the power of each bin of the watched
// band. Each bin is a channel whose keying shows frame by frame.
#pragma once

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

#include "dsp/TransformeeFourier.h"

namespace vestral {

class Canaliseur {
 public:
  static constexpr int kTaille = 512;
  static constexpr int kPas = 256;

  Canaliseur(double frequence_basse, double frequence_haute);

  // One sample (as a float, silence 0); true when a frame has just been
  // analysed: Puissances() then holds it.
  bool Pousser(float x) {
    entree_[remplissage_++] = x;
    if (remplissage_ < kTaille) return false;
    Analyser();
    return true;
  }

  // Power of each bin of the band in the last frame, scaled so that a sine
  // centred on a bin reads its own mean power (A^2 / 2).
  [[nodiscard]] std::span<const float> Puissances() const { return puissances_; }
  [[nodiscard]] int Nombre_cases() const { return static_cast<int>(puissances_.size()); }
  [[nodiscard]] int Premiere_raie() const { return raie_basse_; }
  [[nodiscard]] double Frequence_case(double indice) const;
  // The bin nearest to a frequency (clamped to the band).
  [[nodiscard]] int Case_de(double frequence) const;
  // Hz between two bins.
  [[nodiscard]] static double Largeur_case();
  // Noise bandwidth of one bin, Hz (the window's).
  [[nodiscard]] static double Bande_bruit_case();

 private:
  void Analyser();

  int raie_basse_ = 0;
  std::vector<float> entree_;
  int remplissage_ = 0;
  std::vector<float> fenetre_;
  TransformeeFourier transformee_;
  std::vector<std::complex<float>> tampon_;
  std::vector<float> puissances_;
};

}  // namespace vestral
