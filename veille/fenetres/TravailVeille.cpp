/*
 * Runs the band-watch engine on its own thread. Bloc_capture copies each block into a bounded
 * queue, reusing buffers from libres_. Boucle feeds the engine in slices and moves its findings
 * into resultats_, trimming them. Prendre hands those results to the caller. The queue, the buffer
 * pool, the stop flag and the results are shared only under verrou_.
 */
#include "veille/fenetres/TravailVeille.h"

#include <algorithm>

namespace vestral {
namespace {

// The engine gets a block in slices: the stop is looked at between two.
constexpr std::size_t kTranche = 512;
// Results nobody takes are kept this far back, at most.
constexpr std::size_t kLignes_gardees = 600;  // about 2 minutes of waterfall
constexpr std::size_t kSpots_gardes = 1000;

}  // namespace

TravailVeille::TravailVeille(ReglagesVeille reglages) : reglages_(std::move(reglages)) {}

TravailVeille::~TravailVeille() {
  Arreter();
}

void TravailVeille::Bloc_capture(std::span<const uint8_t> bloc) {
  {
    std::lock_guard verrou(verrou_);
    std::vector<uint8_t> copie;
    if (!libres_.empty()) {
      copie = std::move(libres_.back());
      libres_.pop_back();
    }
    copie.assign(bloc.begin(), bloc.end());
    // With 8 blocks already waiting, the oldest is dropped before the new one is queued; its
    // buffer is recycled and the drop is counted.
    if (file_.size() >= kBlocs_en_attente) {
      libres_.push_back(std::move(file_.front()));
      file_.pop_front();
      ++resultats_.blocs_perdus;
    }
    file_.push_back(std::move(copie));
  }
  // A thread that is not joinable has never started or has been joined by Arreter. In that case a
  // fresh thread, with a fresh engine, starts on this block; otherwise the running thread is
  // woken.
  if (!fil_.joinable()) {
    arret_ = false;
    fil_ = std::thread([this] { Boucle(); });
  } else {
    reveil_.notify_one();
  }
}

void TravailVeille::Arreter() {
  if (!fil_.joinable()) return;
  {
    std::lock_guard verrou(verrou_);
    arret_ = true;
  }
  reveil_.notify_one();
  fil_.join();
  std::lock_guard verrou(verrou_);
  // Blocks still queued at the stop are never fed to the engine. Their buffers are recycled, so
  // the next engine starts on new audio only.
  for (auto& bloc : file_) libres_.push_back(std::move(bloc));
  file_.clear();
}

TravailVeille::Resultats TravailVeille::Prendre() {
  std::lock_guard verrou(verrou_);
  // Spots and waterfall lines are handed over once. The snapshot, the bin frequencies and both
  // counters are copied back, so blocs_perdus is a running total, not reset. Only nouveau starts
  // false again.
  Resultats r = std::move(resultats_);
  resultats_ = {};
  resultats_.signaux = r.signaux;  // the snapshot stays until the next one
  resultats_.frequences_cases = r.frequences_cases;
  resultats_.echantillons = r.echantillons;
  resultats_.blocs_perdus = r.blocs_perdus;
  return r;
}

void TravailVeille::Boucle() {
  VeilleBande moteur(reglages_);
  {
    std::lock_guard verrou(verrou_);
    // The bin frequencies are published as soon as the engine exists, before any block is pushed.
    resultats_.frequences_cases.clear();
    for (int i = 0; i < moteur.Nombre_cases(); ++i)
      resultats_.frequences_cases.push_back(moteur.Frequence_case(i));
    resultats_.signaux.clear();
    resultats_.nouveau = true;
  }
  std::vector<SpotVeille> spots;
  std::vector<LigneSpectreVeille> lignes;
  for (;;) {
    std::vector<uint8_t> bloc;
    {
      std::unique_lock verrou(verrou_);
      reveil_.wait(verrou, [this] { return arret_ || !file_.empty(); });
      // A stop wins over queued blocks: the thread returns without feeding them.
      if (arret_) return;
      bloc = std::move(file_.front());
      file_.pop_front();
    }
    bool arrete = false;
    // The stop flag is read under the lock after each 512-byte slice. A 3000-byte block goes in as
    // five slices of 512 bytes and one of 440. A stop partway through still publishes what was
    // pushed, then returns.
    for (std::size_t debut = 0; debut < bloc.size() && !arrete; debut += kTranche) {
      moteur.Pousser(std::span(bloc).subspan(debut, std::min(kTranche, bloc.size() - debut)));
      std::lock_guard verrou(verrou_);
      arrete = arret_;
    }
    moteur.Prendre_spots(spots);
    moteur.Prendre_spectre(lignes);
    std::vector<SignalVeille> signaux = moteur.Signaux();
    std::lock_guard verrou(verrou_);
    resultats_.signaux = std::move(signaux);
    for (auto& s : spots) resultats_.spots.push_back(std::move(s));
    for (auto& l : lignes) resultats_.lignes.push_back(std::move(l));
    // Keeps only the newest n entries by erasing from the front: 600 lines and 1000 spots at most.
    auto Borner = [](auto& v, std::size_t n) {
      if (v.size() > n) v.erase(v.begin(), v.end() - static_cast<std::ptrdiff_t>(n));
    };
    Borner(resultats_.lignes, kLignes_gardees);
    Borner(resultats_.spots, kSpots_gardes);
    resultats_.echantillons = moteur.Echantillons_pousses();
    resultats_.nouveau = true;
    libres_.push_back(std::move(bloc));
    spots.clear();
    lignes.clear();
    if (arrete) return;
  }
}

}  // namespace vestral
