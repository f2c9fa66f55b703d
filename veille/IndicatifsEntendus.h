// Callsigns in a signal's decoded text: the words shaped like an amateur
// call that are not one of the words of a contact, and those heard calling.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "veille/VeilleBande.h"

namespace vestral {

// An amateur callsign (optional prefix and '/', the call, optional '/' and
// suffix), and none of the look-alikes of a contact ("5NN", "599", "TU",
// "73", "CQ", "QRZ", "TEST", "DE"...). Upper case expected.
[[nodiscard]] bool Indicatif_vraisemblable(std::string_view mot);

struct IndicatifEntendu {
  std::string indicatif;
  GenreSpot genre = GenreSpot::Appel;
  std::size_t fin = 0;  // offset in the text just after the word
};

// The callsigns heard calling in a text (upper case, words split at
// spaces): "CQ ... DE CALL", "CQ CALL", "TEST CALL", "QRZ DE CALL",
// "CALL CQ" (calling), or a call said twice in one transmission (answering
// or in a contact). In the order of the text.
[[nodiscard]] std::vector<IndicatifEntendu> Indicatifs_entendus(std::string_view texte);

// At most one spot per callsign and frequency (±0.1 kHz) per ten minutes.
class FiltreSpots {
 public:
  static constexpr double kEcart_khz = 0.1;
  static constexpr int64_t kDuree = 10LL * 60 * 11025;  // samples

  // True when the spot goes out (it is then remembered).
  [[nodiscard]] bool Accepter(const SpotVeille& spot);

 private:
  struct Vu {
    std::string indicatif;
    double frequence_khz;
    int64_t position;
  };
  std::vector<Vu> vus_;
};

}  // namespace vestral
