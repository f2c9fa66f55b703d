// The band modes of vestral-decode: every signal of the band decoded at
// once (--all), or the DX-cluster spots of the callsigns heard calling
// (--spots).
#pragma once

#include <optional>

namespace vestral {

// Their part of vestral-decode's --help.
extern const char kUsage_bande[];

// Runs a band mode when the command line asks for one (--all or --spots)
// and answers the exit code; nothing otherwise.
[[nodiscard]] std::optional<int> Decoder_bande(int argc, char** argv);

}  // namespace vestral
