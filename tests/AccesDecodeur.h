// The walk state of Decodeur, for its tests only.
#pragma once

#include <cstdint>

#include "morse/TRADUCTION_MORSE.h"

namespace vestral::detail {

struct AccesDecodeur {
  // 0 idle, 1 waiting for a tone, 2 walking with nothing received yet, 3 one
  // element received, 4 (".x") or 5 ("_x") two; with more, the elements
  // before the one under way as digits (1 a dot, 2 a dash).
  static int64_t Etat_decodeur(const Decodeur& d) {
    if (d.etat_ < 2) return d.etat_;
    if (d.motif_.empty()) return 2;
    if (d.motif_.size() == 1) return 3;
    if (d.motif_.size() == 2) return d.motif_[0] == '.' ? 4 : 5;
    int64_t numero = 0;
    for (std::size_t i = 0; i + 1 < d.motif_.size(); ++i)
      numero = numero * 10 + (d.motif_[i] == '.' ? 1 : 2);
    return numero;
  }
};

}  // namespace vestral::detail
