// The band watch's worker: the transceiver window's capture blocks copied
// in on the user-interface thread, the engine (VeilleBande) run on a
// thread of its own, the results taken back under a mutex.
//
// The engine costs up to a quarter of a core on a busy band, so it never
// runs on the user-interface thread: Bloc_capture only copies the block
// into a bounded queue (the oldest block goes when the engine has fallen
// that far behind; they are counted) and wakes the thread. The thread
// starts with the first block, with a fresh engine, and waits on a
// condition variable between blocks. Arreter asks it to stop, which it
// does within a slice of a block, and joins it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "transceiver/ObservateurCapture.h"
#include "veille/VeilleBande.h"

namespace vestral {

class TravailVeille : public ObservateurCapture {
 public:
  // Blocks waiting for the engine, at most (a third of a second each).
  static constexpr std::size_t kBlocs_en_attente = 8;

  explicit TravailVeille(ReglagesVeille reglages);
  ~TravailVeille() override;
  TravailVeille(const TravailVeille&) = delete;
  TravailVeille& operator=(const TravailVeille&) = delete;

  // User-interface thread (the capture pump); never waits on the engine.
  void Bloc_capture(std::span<const uint8_t> bloc) override;
  // Stops and joins the thread; the next block starts a fresh engine.
  void Arreter();
  [[nodiscard]] bool En_marche() const { return fil_.joinable(); }

  // What the engine found since the last call.
  struct Resultats {
    std::vector<SignalVeille> signaux;  // the last snapshot, by pitch
    std::vector<SpotVeille> spots;
    std::vector<LigneSpectreVeille> lignes;
    std::vector<double> frequences_cases;  // Hz of each waterfall bin
    int64_t echantillons = 0;              // pushed to the engine
    int64_t blocs_perdus = 0;              // dropped because the engine lagged
    bool nouveau = false;                  // something came since the last call
  };
  Resultats Prendre();

 private:
  void Boucle();

  const ReglagesVeille reglages_;
  std::thread fil_;

  std::mutex verrou_;
  std::condition_variable reveil_;
  // Under verrou_.
  std::deque<std::vector<uint8_t>> file_;
  std::vector<std::vector<uint8_t>> libres_;  // recycled block buffers
  bool arret_ = false;
  Resultats resultats_;
};

}  // namespace vestral
