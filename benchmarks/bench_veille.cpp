// The band skimmer on one core, as a multiple of real time ("temps_reel"):
// a generated band of 20 stations for two minutes, pushed a capture block
// at a time as the live skimmer does, its spots and waterfall taken after
// each block. The share of one core a live skimmer needs is 1 / temps_reel
// ("part_coeur", in percent).
#include <benchmark/benchmark.h>

#include <vector>

#include "morse/BancEssai.h"
#include "shell/FormatSon.h"
#include "veille/VeilleBande.h"

namespace {

using namespace vestral;

const std::vector<uint8_t>& Bande() {
  static const std::vector<uint8_t> echantillons = Generer_banc(Bande_banc(20, 120, 1).parametres);
  return echantillons;
}

void BM_Veille_bande_20_stations(benchmark::State& state) {
  const std::vector<uint8_t>& e = Bande();
  std::vector<SpotVeille> spots;
  std::vector<LigneSpectreVeille> lignes;
  for (auto _ : state) {
    ReglagesVeille reglages;
    reglages.indicatif_veilleur = "F4XYZ";
    VeilleBande veille(reglages);
    for (std::size_t i = 0; i < e.size(); i += kTaille_bloc_reception) {
      veille.Pousser(std::span<const uint8_t>(e).subspan(
          i, std::min<std::size_t>(kTaille_bloc_reception, e.size() - i)));
      spots.clear();
      veille.Prendre_spots(spots);
      lignes.clear();
      veille.Prendre_spectre(lignes);
    }
    veille.Terminer();
    benchmark::DoNotOptimize(spots.data());
  }
  const double secondes = static_cast<double>(e.size()) / kFrequence_echantillonnage_entree;
  state.counters["temps_reel"] =
      benchmark::Counter(secondes * state.iterations(), benchmark::Counter::kIsRate);
  // Processor time over recording time, in percent.
  state.counters["part_coeur"] =
      benchmark::Counter(secondes * state.iterations() / 100.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Rates are over the processor time of the thread: one core's work.
BENCHMARK(BM_Veille_bande_20_stations)->Unit(benchmark::kMillisecond);

}  // namespace
