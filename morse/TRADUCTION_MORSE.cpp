/*
 * Implements the decoder's push-driven walk. Pousser cuts incoming samples into fixed blocks.
 * Ajouter_bloc runs each block through the tone filter, records the filter's millisecond
 * snapshots, and resumes the suspended coroutine through Reprendre. The walk (Marche, one
 * Pas_decodeur per turn) reads samples with Lire_manipulation and Attendre_ms; both advance
 * lecture_ through Prendre, which replays the snapshots, so each tone decision matches the sample
 * being read. Marks and spaces are classified in tenths of a dot and walked down the Morse tree in
 * motif_. Characters come out as events, which Prendre_evenements hands over.
 */
#include "morse/TRADUCTION_MORSE.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "morse/TableMorse.h"

namespace vestral {
namespace {

// Classification limits, in tenths of a dot.
constexpr int kPoint_min = 5;
// A mark under 5 tenths of a dot is neither a dot nor a dash, so Classer_element leaves both flags
// false and the step abandons the character.
constexpr int kPoint_max = 17;
constexpr int kTrait_min = 18;
constexpr int kTrait_max = 49;
// An element gap may be as short as 2 tenths; anything shorter leaves every flag false.
constexpr int kEspace_element_min = 2;
constexpr int kEspace_element_max = 17;
constexpr int kEspace_caractere_min = 18;
constexpr int kEspace_caractere_max = 49;
// A gap of 50 tenths or more ends a word, and it is also where Mesurer_espace stops counting and
// reports kDuree_saturee.
constexpr int kEspace_mot_min = 50;

}  // namespace

// Only references are kept, so the settings and the filter must outlive the decoder; the walk is
// started at once.
Decodeur::Decodeur(ReglagesReception& reglages, FiltreTonalite& filtre)
    : reglages_(reglages), filtre_(filtre) {
  Preparer();
}

void Decodeur::Preparer() {
  // Any previous walk is released before the state it reads is reset, and suspendu_ is then
  // cleared, so Reprendre has nothing to resume until the new walk suspends.
  marche_ = Tache();
  suspendu_ = {};
  besoin_ = Besoin::Bloc;
  arret_ = false;
  en_attente_.clear();
  en_attente_.reserve(kTaille_bloc_reception);
  pousses_ = total_ = lecture_ = 0;
  attente_ = 0;
  attente_en_lecture_ = false;
  // A saturated silence counts as a long gap, so the first step never waits for a character gap.
  duree_silence_ = kDuree_saturee;
  resynchronisation_ = false;
  caractere_emis_ = fin_caractere_ = fin_mot_ = false;
  point_recu_.fill(false);
  trait_recu_.fill(false);
  etat_ = 0;
  motif_.clear();
  position_courante_ = position_repere_ = 0;
  releves_.clear();
  releve_suivant_ = 0;
  // Until the first millisecond step: the values as they stand.
  enveloppe_vue_ = filtre_.Enveloppe_filtree();
  seuil_vu_ = filtre_.Seuil_filtrage();
  duree_point_vue_ = filtre_.Duree_point_reception();
  relance_ = false;
  crete_entree_ = 0;
  evenements_.clear();
  marche_ = Marche();
  // From here the walk runs only when Reprendre resumes it.
  marche_.Demarrer();  // up to its first wait for a block
}

void Decodeur::Pousser(std::span<const uint8_t> echantillons) {
  // Every pushed sample is counted, even after the stop; the samples themselves are then dropped.
  pousses_ += static_cast<int64_t>(echantillons.size());
  if (arret_) return;
  const auto taille = static_cast<std::size_t>(kTaille_bloc_reception);
  while (!echantillons.empty()) {
    // With nothing gathered, whole blocks go straight from the caller's span. For example, pushing
    // a block plus 10 samples forwards one block directly and keeps the 10 in en_attente_.
    if (en_attente_.empty() && echantillons.size() >= taille) {
      Ajouter_bloc(echantillons.first(taille));
      echantillons = echantillons.subspan(taille);
      continue;
    }
    // Tops up the partial block only to one block's size, so en_attente_ never holds more than one
    // block.
    const std::size_t k = std::min(taille - en_attente_.size(), echantillons.size());
    en_attente_.insert(en_attente_.end(), echantillons.begin(),
                       echantillons.begin() + static_cast<std::ptrdiff_t>(k));
    echantillons = echantillons.subspan(k);
    if (en_attente_.size() == taille) {
      Ajouter_bloc(en_attente_);
      en_attente_.clear();
    }
  }
}

void Decodeur::Terminer() {
  // A second call does nothing.
  if (arret_) return;
  if (!en_attente_.empty()) {
    // The last block is completed with silence, as a capture block would be.
    en_attente_.resize(kTaille_bloc_reception, uint8_t{128});
    Ajouter_bloc(en_attente_);
    en_attente_.clear();
  }
  // The stop is set only after the last block has entered, so that block is still filtered and
  // read. The walk then wakes, and its reads return at once.
  arret_ = true;
  Reprendre();
}

// Events come out in the order they were produced, and evenements_ is left empty.
void Decodeur::Prendre_evenements(std::vector<EvenementDecodeur>& evenements) {
  evenements.insert(evenements.end(), evenements_.begin(), evenements_.end());
  evenements_.clear();
}

void Decodeur::Ajouter_bloc(std::span<const uint8_t> bloc) {
  // The steps already replayed are forgotten.
  releves_.erase(releves_.begin(), releves_.begin() + static_cast<std::ptrdiff_t>(releve_suivant_));
  releve_suivant_ = 0;
  // debut is the absolute index of the block's first sample. The filter's snapshot positions are
  // relative to the block, so adding debut makes them comparable with lecture_ in Prendre.
  const int64_t debut = total_;
  total_ += kTaille_bloc_reception;
  releves_bloc_.clear();
  // The filter records its snapshots into releves_bloc_ only while this block is filtered, and is
  // detached again right after.
  filtre_.Enregistrer_releves(&releves_bloc_);
  Filtrer(bloc.data(), kTaille_bloc_reception, debut);
  filtre_.Enregistrer_releves(nullptr);
  for (const Releve& r : releves_bloc_)
    releves_.push_back({debut + r.apres, r.enveloppe, r.seuil, r.duree_point});
  // The new samples may be what the suspended walk is waiting for.
  Reprendre();
}

void Decodeur::Reprendre() {
  if (!suspendu_) return;
  // A millisecond wait first consumes what it can through Poursuivre_attente, and stays suspended
  // if the samples run out before it ends.
  if (besoin_ == Besoin::Attente_ms && !Poursuivre_attente()) return;
  // A sample read stays suspended while nothing is unread, unless the stop was asked; a block wait
  // resumes on any call.
  if (besoin_ == Besoin::Echantillon && !arret_ && Non_lus() == 0) return;
  // suspendu_ is cleared before resuming, so the walk's next suspension can set it again.
  std::exchange(suspendu_, {}).resume();
}

void Decodeur::Prendre(int nombre) {
  lecture_ += nombre;
  // Replays every snapshot whose apres is at or before the new lecture_. A snapshot with apres 100
  // applies once lecture_ reaches 100, that is once sample 99 has been taken.
  while (releve_suivant_ < releves_.size() && releves_[releve_suivant_].apres <= lecture_) {
    const ReleveVu& r = releves_[releve_suivant_++];
    enveloppe_vue_ = r.enveloppe;
    seuil_vu_ = r.seuil;
    duree_point_vue_ = r.duree_point;
  }
}

// Only Marche calls this, between steps, so a restart asked from another thread never lands in the
// middle of a measurement; resynchronisation_ is left as it is.
void Decodeur::Appliquer_relance() {
  etat_ = 0;
  motif_.clear();
  position_courante_ = position_repere_ = 0;
}

int Decodeur::Duree_point() const {
  // A dot length of 1 ms stands in until the filter gives one, so the divisions in Classer_element
  // never use zero.
  return duree_point_vue_ > 0 ? duree_point_vue_ : 1;
}

bool Decodeur::Echantillons_restants(int minimum) const {
  // Works out to total_ - lecture_ - 1 samples, the next sample excluded, converted to whole
  // milliseconds by truncating division.
  const int64_t non_lus = total_ - Debut_fenetre() - Position_lecture();
  return non_lus * 1000 / kFrequence_echantillonnage_entree >= minimum;
}

// The block is cut at every presence and speed boundary, so the envelope and threshold are
// reported exactly at those sample counts. With compteur_echantillons_ at 430, the chunk is at
// most 10 samples long, so the presence events fall on sample 440.
void Decodeur::Filtrer(const uint8_t* echantillons, int nombre, int64_t position) {
  while (nombre > 0) {
    // Up to the next sample after which something is looked at: the
    // signal presence, the speed display.
    const int n =
        std::min({nombre, kEchantillons_presence - compteur_echantillons_ % kEchantillons_presence,
                  kEchantillons_vitesse - compteur_echantillons_});
    // compteur_niveau_ carries the phase across chunks, so the level is sampled on every tenth
    // sample whatever the chunk sizes are.
    for (int i = kPas_niveau_entree - 1 - compteur_niveau_; i < n; i += kPas_niveau_entree) {
      // 0 or 255 give 255 × 20 = 5100, full scale; 128 gives 20.
      const int32_t v = std::abs(2 * echantillons[i] - 255) * 20;
      // Peak hold: a higher value replaces the peak, and otherwise the peak falls by one at each
      // sampled point, never below zero.
      crete_entree_ = v > crete_entree_ ? v : (crete_entree_ > 0 ? crete_entree_ - 1 : 0);
    }
    compteur_niveau_ = (compteur_niveau_ + n) % kPas_niveau_entree;
    filtre_.Traiter_echantillons(echantillons, n);
    echantillons += n;
    nombre -= n;
    position += n;

    compteur_echantillons_ += n;
    if (compteur_echantillons_ % kEchantillons_presence == 0) {
      const int32_t enveloppe = filtre_.Enveloppe_filtree();
      const int32_t seuil = filtre_.Seuil_filtrage();
      Ajouter_evenement(TypeEvenement::Enveloppe, position, enveloppe);
      Ajouter_evenement(TypeEvenement::Seuil, position, seuil);
      Ajouter_evenement(TypeEvenement::Presence, position, enveloppe > seuil ? 1 : 0);
    }
    // The filter's estimate is shown in automatic speed mode, and the set speed otherwise.
    if (compteur_echantillons_ == kEchantillons_vitesse) {
      Ajouter_evenement(TypeEvenement::Vitesse, position,
                        reglages_.Vitesse_auto == 1 ? filtre_.Vitesse_estimee()
                                                    : reglages_.Vitesse_reception.load());
      compteur_echantillons_ = 0;
    }
  }
  // One level event per call, in percent: a peak of 2550 reports 50.
  Ajouter_evenement(TypeEvenement::Niveau_entree, position,
                    crete_entree_ * 100 / kPleine_echelle_entree);
}

// ------------------------------------------------------------------ the walk

detail::Tache<void> Decodeur::Marche() {
  while (!arret_) {
    if (relance_.exchange(false)) Appliquer_relance();
    // Each turn first applies a pending restart, then runs one step. Waiting for a tone with less
    // than a millisecond unread suspends until the next block.
    co_await Pas_decodeur();
    // Waiting for a tone with less than a millisecond unread: the next block.
    if (etat_ == 1 && !Echantillons_restants(1)) co_await AttenteBloc{{*this, Besoin::Bloc}};
  }
}

Decodeur::AttenteMs Decodeur::Attendre_ms(int n) {
  // At 11000 samples per second, 2 ms is 22 samples. attente_en_lecture_ false means the wait
  // starts with its bulk skip.
  attente_ = n * kFrequence_echantillonnage_entree / 1000;
  attente_en_lecture_ = false;
  return {{*this, Besoin::Attente_ms}};
}

bool Decodeur::Poursuivre_attente() {
  // Counted in positions of the window, which slides by a block.
  for (;;) {
    // The wait can be left midway when the samples run out (returning false) and re-entered from
    // Reprendre. attente_en_lecture_ records that the bulk skip is done and only single reads
    // remain.
    if (!attente_en_lecture_) {
      if (arret_) return true;
      // The samples this wait will read for sure, before its last one, are
      // taken together: no position check can end it before.
      const int32_t position = Position_lecture();
      if (position >= position_repere_) {
        // The last sample is left to the single read, so the end check runs on it. With attente_
        // 22, repère 100 and position 101, reste is 20: the skip reaches 121 and one more read
        // reaches 122 = 100 + 22.
        const int64_t reste = attente_ - (position - position_repere_) - 1;
        if (reste > 0) Prendre(static_cast<int>(std::min(reste, Non_lus())));
      }
      attente_en_lecture_ = true;
    }
    // Lire_echantillon
    if (arret_) return true;
    // Suspends without losing progress; the next block resumes from the single read.
    if (Non_lus() == 0) return false;
    attente_en_lecture_ = false;
    Prendre(1);
    position_courante_ = Position_lecture();
    // Positions are renumbered when the window slides, so a position below the repère also ends
    // the wait.
    if (position_courante_ - position_repere_ >= attente_ ||
        position_courante_ < position_repere_) {
      // The next wait counts from where this one ended.
      position_repere_ = position_courante_;
      return true;
    }
  }
}

detail::Tache<bool> Decodeur::Attendre_tonalite() {
  etat_manipulation_ = false;
  int t = 0;
  // Polls the keying every 2 ms of sample time for at most 100 ms (50 reads). etat_manipulation_
  // stays set for Mesurer_marque, which starts from it.
  while (!etat_manipulation_ && t < 100) {
    etat_manipulation_ = co_await Lire_manipulation();
    t += 2;
    co_await Attendre_ms(2);
  }
  co_return etat_manipulation_;
}

detail::Tache<uint16_t> Decodeur::Mesurer_marque() {
  int d = 0;
  // Counts the mark in 2 ms steps while the tone lasts, up to the dash maximum: with a 60 ms dot
  // that is 49 × 60 / 10 = 294 ms.
  while (etat_manipulation_ && d < kTrait_max * Duree_point() / 10) {
    d += 2;
    etat_manipulation_ = co_await Lire_manipulation();
    co_await Attendre_ms(2);
  }
  // A mark still going at the limit is reported as kDuree_saturee, which makes Mesurer_element
  // stop without classing it.
  if (etat_manipulation_ && d >= kTrait_max * Duree_point() / 10) d = kDuree_saturee;
  co_return static_cast<uint16_t>(d);
}

detail::Tache<uint16_t> Decodeur::Mesurer_espace() {
  int d = 0;
  // Stops at the word gap: 50 × 60 / 10 = 300 ms for a 60 ms dot.
  while (!etat_manipulation_ && d < kEspace_mot_min * Duree_point() / 10) {
    d += 2;
    etat_manipulation_ = co_await Lire_manipulation();
    co_await Attendre_ms(2);
  }
  if (!etat_manipulation_ && d >= kEspace_mot_min * Duree_point() / 10) d = kDuree_saturee;
  // Kept for Pas_decodeur, which uses the last silence to decide whether a resynchronisation wait
  // is needed.
  duree_silence_ = static_cast<uint16_t>(d);
  co_return duree_silence_;
}

// Scales both durations to tenths of a dot. With a 60 ms dot, a 66 ms mark gives m = 11, a dot,
// and a 180 ms space gives e = 30, a character gap, so point_recu_[k] and fin_caractere_ are set.
// A gap below 2 tenths, or a mark in neither class, leaves every flag false.
void Decodeur::Classer_element(int marque, int espace, int k) {
  const int point = Duree_point();
  const int m = marque * 10 / point;
  const int e = espace * 10 / point;
  const bool est_point = m >= kPoint_min && m <= kPoint_max;
  const bool est_trait = m >= kTrait_min && m <= kTrait_max;
  point_recu_[k] = trait_recu_[k] = fin_caractere_ = fin_mot_ = false;
  if (e >= kEspace_element_min && e <= kEspace_element_max) {
    point_recu_[k] = est_point;
    trait_recu_[k] = !est_point && est_trait;
  } else if ((e >= kEspace_caractere_min && e <= kEspace_caractere_max) || e >= kEspace_mot_min) {
    point_recu_[k] = est_point;
    trait_recu_[k] = !est_point && est_trait;
    fin_caractere_ = est_point || est_trait;
    // A word ends only where a character also ends.
    fin_mot_ = fin_caractere_ && e >= kEspace_mot_min;
  }
}

// k is the element's number in the character, counted from 1. car_point and car_trait are the
// characters reached if this element is a dot or a dash and ends the character.
detail::Tache<void> Decodeur::Mesurer_element(int k, int car_point, int car_trait) {
  point_recu_[k] = trait_recu_[k] = false;
  fin_caractere_ = fin_mot_ = false;
  duree_silence_ = 0;
  const uint16_t marque = co_await Mesurer_marque();
  // A saturated mark returns with every flag cleared, which Pas_decodeur turns into an abandon.
  if (marque == kDuree_saturee) co_return;
  const uint16_t espace = co_await Mesurer_espace();
  Classer_element(marque, espace, k);
  if (fin_caractere_ && point_recu_[k] && car_point != kAucunCaractere) {
    Emettre_caractere(static_cast<uint8_t>(car_point));
    caractere_emis_ = true;
  }
  if (fin_caractere_ && trait_recu_[k] && car_trait != kAucunCaractere) {
    Emettre_caractere(static_cast<uint8_t>(car_trait));
    caractere_emis_ = true;
  }
  // A word space follows only when a character came out in this step, since caractere_emis_ is
  // cleared at each return to idle.
  if (fin_mot_ && caractere_emis_) Emettre_caractere(' ');
}

// Drops the partial character and asks for a character gap of silence before the next one.
void Decodeur::Abandon() {
  etat_ = 0;
  motif_.clear();
  resynchronisation_ = true;
}

// One step per call. State 0 gets ready, after an abandon first waiting out a character gap. State
// 1 waits up to 100 ms for a tone. States 2 and up measure one element and move down the tree in
// motif_.
detail::Tache<void> Decodeur::Pas_decodeur() {
  // The step's millisecond waits count from where the previous step ended.
  position_repere_ = position_courante_;
  if (etat_ == 0) {
    caractere_emis_ = false;
    if (!Echantillons_restants(0)) co_return;
    if (duree_silence_ * 10 < Duree_point() * kEspace_caractere_min && resynchronisation_) {
      // After an abandoned walk, wait for a character gap of silence.
      duree_silence_ = 0;
      // Counts silence in 10 ms steps; any tone starts the count again from zero.
      while (duree_silence_ * 10 < Duree_point() * kEspace_caractere_min) {
        if (arret_) co_return;
        if (co_await Lire_manipulation()) {
          duree_silence_ = 0;
          // With the samples short, the step ends while resynchronisation_ is still set, so a
          // later step starts this wait over.
          if (!Echantillons_restants(0)) co_return;
        }
        co_await Attendre_ms(10);
        duree_silence_ += 10;
      }
      resynchronisation_ = false;
    }
    etat_ = 1;
    co_return;
  }
  if (etat_ == 1) {
    if (Echantillons_restants(1) && co_await Attendre_tonalite()) {
      etat_ = 2;
      motif_.clear();
    }
    co_return;
  }
  if (!Echantillons_restants(0)) co_return;
  // Slot 0 of the flag arrays is never used, and k reaching 10 would leave the 10-slot arrays, so
  // the walk abandons there, or sooner once no longer code extends motif_.
  const int k = static_cast<int>(motif_.size()) + 1;
  if (!Noeud_a_des_enfants(motif_) || k == 10) {
    Abandon();
    co_return;
  }
  // '.' and '_' spell the path in the tree; both children's characters are looked up before
  // measuring.
  co_await Mesurer_element(k, Caractere_du_noeud(motif_ + '.'), Caractere_du_noeud(motif_ + '_'));
  if (!point_recu_[k] && !trait_recu_[k]) {
    Abandon();
  } else if (caractere_emis_) {
    // After a character, the walk goes back to idle for the next one.
    etat_ = 0;
    motif_.clear();
  } else {
    // Neither flag set was handled above, so this is a dot or a dash with the character not yet
    // ended.
    motif_ += point_recu_[k] ? '.' : '_';
    etat_ = 3;
  }
}

// The character is stamped with lecture_, the absolute position the walk had reached when its last
// element was classed.
void Decodeur::Emettre_caractere(uint8_t c) {
  Ajouter_evenement(TypeEvenement::Caractere, lecture_, c);
}

}  // namespace vestral
