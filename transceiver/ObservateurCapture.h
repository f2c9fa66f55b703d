// Whoever wants the capture blocks of the transceiver window besides its
// decoder (the band watch window). The capture pump calls it on the
// user-interface thread, once per block, after handing the block to the
// decoder and before the block goes back to the sound card: it must copy
// what it needs and return at once (its work belongs on a thread of its
// own), so that reception keeps its pace.
#pragma once

#include <cstdint>
#include <span>

namespace vestral {

class ObservateurCapture {
 public:
  virtual ~ObservateurCapture() = default;
  // 8-bit unsigned samples at the capture rate (shell/FormatSon.h).
  virtual void Bloc_capture(std::span<const uint8_t> bloc) = 0;
};

}  // namespace vestral
