#include "dsp/DecisionDurees.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vestral {

namespace {
constexpr float kImpossible = -1e30f;
// No log-weight is believed below this (a duration far off every centre is
// very unlikely, never impossible).
constexpr double kLog_min = -30.0;
constexpr int kHistorique = DecisionDurees::kRetard_max + 1;
}  // namespace

void DecisionDurees::Loi_minimale(Loi& loi, int duree_min, float cout) {
  loi.longueur = std::clamp(duree_min, 2, kEtats_max);
  for (int i = 0; i < loi.longueur; ++i) {
    loi.reste[i] = 0;
    loi.fin[i] = i == loi.longueur - 1 ? -cout : kImpossible;
  }
}

void DecisionDurees::Loi_melange(Loi& loi, std::span<const double> centres,
                                 std::span<const double> poids, double dispersion, double etendue,
                                 float queue) {
  double plus_long = 1, total = 0;
  for (std::size_t k = 0; k < centres.size(); ++k) {
    plus_long = std::max(plus_long, centres[k]);
    total += poids[k];
  }
  loi.longueur = std::clamp(static_cast<int>(std::ceil(etendue * plus_long)), 2, kEtats_max);
  // The probability of each length, and of the lengths beyond the chain.
  std::array<double, kEtats_max + 1> p{};
  const double s2 = 2 * dispersion * dispersion;
  const double norme = 1.0 / (dispersion * std::sqrt(2 * std::numbers::pi));
  for (int d = 1; d <= loi.longueur; ++d) {
    double somme = 0;
    for (std::size_t k = 0; k < centres.size(); ++k) {
      const double z = std::log(d / centres[k]);
      somme += poids[k] / total * norme / d * std::exp(-z * z / s2);
    }
    p[d - 1] = somme;
  }
  double survie = 0;
  for (std::size_t k = 0; k < centres.size(); ++k) {
    const double z = std::log((loi.longueur + 0.5) / centres[k]) / (dispersion * std::sqrt(2.0));
    survie += poids[k] / total * 0.5 * std::erfc(z);
  }
  survie += p[loi.longueur - 1];
  // From the longest length back: the hazard of ending at each one is its
  // probability over that of lasting at least that long.
  for (int i = loi.longueur - 2; i >= 0; --i) {
    survie += p[i];
    const double h = survie > 0 ? p[i] / survie : 1.0;
    loi.fin[i] = static_cast<float>(std::max(std::log(std::max(h, 1e-300)), kLog_min));
    loi.reste[i] = static_cast<float>(std::max(std::log1p(-std::min(h, 1 - 1e-12)), kLog_min));
  }
  loi.reste[loi.longueur - 1] = queue;
  loi.fin[loi.longueur - 1] =
      static_cast<float>(std::max(std::log(-std::expm1(static_cast<double>(queue))), kLog_min));
}

void DecisionDurees::Convertir(std::array<float, kEtats_max>& scores, int de, int vers) {
  if (vers < de) {
    // Counts beyond the new end join the last state, which keeps the better.
    for (int i = vers; i < de; ++i) scores[vers - 1] = std::max(scores[vers - 1], scores[i]);
  } else {
    // The old last state held every longer count.
    for (int i = de; i < vers; ++i) scores[i] = scores[de - 1];
  }
}

void DecisionDurees::Regler_lois(const Loi& marques, const Loi& espaces) {
  Convertir(score_marques_, marques_.longueur, marques.longueur);
  Convertir(score_espaces_, espaces_.longueur, espaces.longueur);
  marques_ = marques;
  espaces_ = espaces;
}

void DecisionDurees::Regler_retard(int retard) {
  retard = std::clamp(retard, 1, kRetard_max);
  retard_ = trames_ == 0 ? retard : std::max(retard_, retard);
}

void DecisionDurees::Vider() {
  score_marques_.fill(kImpossible);
  score_espaces_.fill(kImpossible);
  score_espaces_[espaces_.longueur - 1] = 0;  // a long silence
  meilleur_ = 0;
  historique_.fill({});
  ecriture_ = 0;
  trames_ = 0;
  prochaine_ = 0;
}

namespace {

// The largest of a[i] (+ b[i]), over eight running maxima: one would wait
// on itself at each step.
constexpr int kVoies = 8;

float Maximum(const float* a, int n) {
  std::array<float, kVoies> m;
  m.fill(kImpossible);
  int i = 0;
  for (; i + kVoies <= n; i += kVoies) {
    for (int k = 0; k < kVoies; ++k) m[k] = std::max(m[k], a[i + k]);
  }
  float meilleur = kImpossible;
  for (; i < n; ++i) meilleur = std::max(meilleur, a[i]);
  for (const float x : m) meilleur = std::max(meilleur, x);
  return meilleur;
}

// ... and where it first stands.
float Meilleure_somme(const float* a, const float* b, int n, int16_t& ou) {
  std::array<float, kVoies> m;
  m.fill(kImpossible);
  int i = 0;
  for (; i + kVoies <= n; i += kVoies) {
    for (int k = 0; k < kVoies; ++k) m[k] = std::max(m[k], a[i + k] + b[i + k]);
  }
  float meilleur = kImpossible;
  for (; i < n; ++i) meilleur = std::max(meilleur, a[i] + b[i]);
  for (const float x : m) meilleur = std::max(meilleur, x);
  for (i = 0; i < n; ++i) {
    if (a[i] + b[i] == meilleur) {
      ou = static_cast<int16_t>(i);
      break;
    }
  }
  return meilleur;
}

}  // namespace

int DecisionDurees::Pousser(float llr) {
  const int m = marques_.longueur, e = espaces_.longueur;
  Pas pas;
  pas.longueur_marques = static_cast<int16_t>(m);
  pas.longueur_espaces = static_cast<int16_t>(e);
  // The scores of the frame before were left unscaled: its best is taken
  // off here, with this frame's evidence.
  const float e_marque = 0.5f * llr - meilleur_;
  const float e_espace = -0.5f * llr - meilleur_;

  // The best end of each chain in the frame before.
  const float fin_marque =
      Meilleure_somme(score_marques_.data(), marques_.fin.data(), m, pas.vers_espace);
  const float fin_espace =
      Meilleure_somme(score_espaces_.data(), espaces_.fin.data(), e, pas.vers_marque);
  // Each chain moves one count on; its last state may also stay.
  const auto avancer = [&pas](std::array<float, kEtats_max>& score,
                              std::array<float, kEtats_max>& nouveau, const Loi& loi, int n,
                              float entree, float preuve, uint8_t bit) {
    const float reste = score[n - 1] + loi.reste[n - 1];
    const float arrive = score[n - 2] + loi.reste[n - 2];
    if (reste >= arrive) pas.choix |= bit;
    nouveau[0] = entree + preuve;
    const float* s = score.data();
    const float* r = loi.reste.data();
    float* d = nouveau.data();
    for (int i = 1; i < n - 1; ++i) d[i] = s[i - 1] + r[i - 1] + preuve;
    nouveau[n - 1] = std::max(reste, arrive) + preuve;
    std::copy_n(nouveau.begin(), n, score.begin());
  };
  avancer(score_marques_, nouveaux_, marques_, m, fin_espace, e_marque, 1);
  avancer(score_espaces_, nouveaux_, espaces_, e, fin_marque, e_espace, 2);
  // The best state of this frame (scores stay above kImpossible: every
  // log-weight is bounded).
  const float meilleur_marques = Maximum(score_marques_.data(), m);
  const float meilleur = std::max(meilleur_marques, Maximum(score_espaces_.data(), e));
  bool meilleur_marque = meilleur_marques >= meilleur;
  int meilleur_etat = 0;
  {
    const float* s = meilleur_marque ? score_marques_.data() : score_espaces_.data();
    const int n = meilleur_marque ? m : e;
    for (int i = 0; i < n; ++i) {
      if (s[i] == meilleur) {
        meilleur_etat = i;
        break;
      }
    }
  }
  meilleur_ = meilleur;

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
  bool marque = meilleur_marque;
  int etat = meilleur_etat;
  int index = courant;
  for (int k = 0; k < retard_; ++k) {
    const Pas& p = historique_[index];
    const int n = marque ? p.longueur_marques : p.longueur_espaces;
    if (etat == 0) {
      etat = marque ? p.vers_marque : p.vers_espace;
      marque = !marque;
    } else if (etat == n - 1) {
      etat = (p.choix & (marque ? 1 : 2)) ? n - 1 : n - 2;
    } else {
      etat = etat - 1;
    }
    // The laws may have changed between the two frames: a count beyond the
    // older chain's end was its last state.
    index = index == 0 ? kHistorique - 1 : index - 1;
    const Pas& avant = historique_[index];
    const int n_avant = marque ? avant.longueur_marques : avant.longueur_espaces;
    if (n_avant > 0) etat = std::min(etat, n_avant - 1);
  }
  return marque ? 1 : 0;
}

}  // namespace vestral
