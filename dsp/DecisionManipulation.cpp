/*
 * Decides key up or down per frame with a Viterbi decoder over one score array. States
 * 0..duree_min-1 count the frames of a mark and duree_min..2·duree_min-1 those of a space; a chain
 * can end only from its last state, at the cost cout_, and lasting is free. Pousser advances both
 * chains, rescales so the best score is 0, and stores the back-pointers with the chain length in a
 * ring history. It then traces back retard_ frames, converting states wherever Regler changed the
 * length between frames.
 */
#include "dsp/DecisionManipulation.h"

#include <algorithm>
#include <limits>

namespace vestral {

namespace {
constexpr float kImpossible = -1e30f;
constexpr int kHistorique = DecisionManipulation::kRetard_max + 1;
}  // namespace

// States map by their count within their chain. Example: de 5, vers 3, state 7 is space count 2
// and becomes state 3 + 2 = 5; mark state 4 becomes 2, the new last mark state.
int DecisionManipulation::Convertir(int etat, int de, int vers) {
  const bool marque = etat < de;
  const int compte = marque ? etat : etat - de;
  const int nouveau = std::min(compte, vers - 1);
  return marque ? nouveau : vers + nouveau;
}

void DecisionManipulation::Regler(int duree_min, int retard, float cout_changement) {
  duree_min = std::clamp(duree_min, 2, kDuree_min_max);
  retard = std::clamp(retard, 1, kRetard_max);
  // Once frames have come, the look-ahead only grows, so no frame goes undecided.
  retard_ = trames_ == 0 ? retard : std::max(retard_, retard);
  cout_ = cout_changement;
  if (duree_min == duree_min_) return;
  // The scores move to the new chains: counts beyond the end join the last
  // state, which keeps the better score.
  const int ancien = duree_min_;
  std::array<float, 2 * kDuree_min_max> converti;
  converti.fill(kImpossible);
  for (int etat = 0; etat < 2 * ancien; ++etat) {
    const int vers = Convertir(etat, ancien, duree_min);
    converti[vers] = std::max(converti[vers], scores_[etat]);
  }
  // A longer chain: the counts the old one could not hold take its last.
  for (int i = ancien; i < duree_min; ++i) {
    // Both old last states, the mark at ancien-1 and the space at 2·ancien-1, held every longer
    // count.
    converti[i] = std::max(converti[i], scores_[ancien - 1]);
    converti[duree_min + i] = std::max(converti[duree_min + i], scores_[2 * ancien - 1]);
  }
  scores_ = converti;
  duree_min_ = duree_min;
}

void DecisionManipulation::Vider() {
  scores_.fill(kImpossible);
  // The decoder starts on the last space state, so the first mark pays cout_ only.
  scores_[2 * duree_min_ - 1] = 0;  // a long silence
  historique_.fill({});
  ecriture_ = 0;
  trames_ = 0;
  prochaine_ = 0;
}

int DecisionManipulation::Pousser(float llr) {
  const int m = duree_min_;
  const float e_marque = 0.5f * llr;
  const float e_espace = -0.5f * llr;
  Pas pas;
  pas.duree_min = static_cast<uint8_t>(m);
  // Marks.
  nouveaux_[0] = scores_[2 * m - 1] - cout_ + e_marque;
  for (int i = 1; i < m - 1; ++i) nouveaux_[i] = scores_[i - 1] + e_marque;
  {
    const float reste = scores_[m - 1], arrive = scores_[m - 2];
    // Bit 0 records whether the last mark state stayed, for the traceback.
    if (reste >= arrive) pas.choix |= 1;
    nouveaux_[m - 1] = std::max(reste, arrive) + e_marque;
  }
  // Spaces.
  nouveaux_[m] = scores_[m - 1] - cout_ + e_espace;
  for (int i = 1; i < m - 1; ++i) nouveaux_[m + i] = scores_[m + i - 1] + e_espace;
  {
    const float reste = scores_[2 * m - 1], arrive = scores_[2 * m - 2];
    if (reste >= arrive) pas.choix |= 2;
    nouveaux_[2 * m - 1] = std::max(reste, arrive) + e_espace;
  }
  float meilleur = kImpossible;
  int etat = 0;
  for (int i = 0; i < 2 * m; ++i) {
    if (nouveaux_[i] > meilleur) {
      meilleur = nouveaux_[i];
      etat = i;
    }
  }
  // Taking off the best keeps the scores near zero, and the floor stops unreachable states from
  // running down.
  for (int i = 0; i < 2 * m; ++i) scores_[i] = std::max(nouveaux_[i] - meilleur, kImpossible);

  historique_[ecriture_] = pas;
  const int courant = ecriture_;
  ecriture_ = (ecriture_ + 1) % kHistorique;
  ++trames_;
  // The frame retard_ frames back, unless it was decided already (the
  // look-ahead has just grown).
  const int64_t decidee = trames_ - 1 - retard_;
  if (decidee < prochaine_) return -1;
  prochaine_ = decidee + 1;

  // Back from the best state of this frame to the frame retard_ frames ago.
  int index = courant;
  for (int k = 0; k < retard_; ++k) {
    const Pas& p = historique_[index];
    const int mm = p.duree_min;
    int precedent;
    if (etat < mm) {
      if (etat == 0)
        precedent = 2 * mm - 1;
      else if (etat == mm - 1)
        precedent = (p.choix & 1) ? mm - 1 : mm - 2;
      else
        precedent = etat - 1;
    } else {
      const int i = etat - mm;
      if (i == 0)
        precedent = mm - 1;
      else if (i == mm - 1)
        precedent = (p.choix & 2) ? 2 * mm - 1 : 2 * mm - 2;
      else
        precedent = etat - 1;
    }
    index = index == 0 ? kHistorique - 1 : index - 1;
    const int mm_avant = historique_[index].duree_min;
    // The state is moved onto the older frame's chain when the lengths differ.
    etat = (mm_avant != 0 && mm_avant != mm) ? Convertir(precedent, mm, mm_avant) : precedent;
  }
  // The older frame's own chain length says whether the state is a mark.
  return etat < historique_[index].duree_min ? 1 : 0;
}

}  // namespace vestral
