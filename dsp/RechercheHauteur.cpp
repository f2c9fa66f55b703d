/*
 * Collects samples into 512-sample blocks, windows and transforms each one, and writes each
 * searched bin's power into a 64-block ring kept per bin. A bin's score is its mean over the
 * blocks kept less their 20% quantile. Meilleure scores every bin of the band, refines the best
 * one with a parabola and reports the band's median score beside it. Regler_bande sizes the rings
 * and clears them, and the constructor calls it before any block is counted.
 */
#include "dsp/RechercheHauteur.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vestral {

namespace {
constexpr int kTaille = RechercheHauteur::kTaille_bloc;
constexpr int kMemoire = RechercheHauteur::kBlocs_memoire;
constexpr float kQuantile_bas = 0.2f;
constexpr int kBlocs_minimum = 20;  // about a second
}  // namespace

RechercheHauteur::RechercheHauteur(double frequence_echantillonnage)
    : frequence_echantillonnage_(frequence_echantillonnage),
      bloc_(kTaille),
      fenetre_(kTaille),
      transformee_(kTaille),
      tampon_(kTaille),
      tri_(kMemoire) {
  for (int n = 0; n < kTaille; ++n) {
    // Sampling sin² at (n + 0.5) / N gives a Hann window between its end points, so no sample gets
    // a zero weight.
    const double s = std::sin(std::numbers::pi * (n + 0.5) / kTaille);
    fenetre_[n] = static_cast<float>(s * s);
  }
  Regler_bande(200, 2700);
}

void RechercheHauteur::Regler_bande(double frequence_basse, double frequence_haute,
                                    int un_bloc_sur) {
  const double hertz_par_raie = frequence_echantillonnage_ / kTaille;
  // Example at 11025 Hz: a bin spans 21.53 Hz, so 200 Hz gives bin 9 and 2700 Hz gives bin 126
  // (the ceiling of 125.4). The clamps keep at least three bins and stay below the Nyquist bin.
  raie_basse_ = std::clamp(static_cast<int>(std::floor(frequence_basse / hertz_par_raie)), 1,
                           kTaille / 2 - 2);
  raie_haute_ = std::clamp(static_cast<int>(std::ceil(frequence_haute / hertz_par_raie)),
                           raie_basse_ + 2, kTaille / 2 - 1);
  un_bloc_sur_ = std::max(1, un_bloc_sur);
  // Each searched bin has one row of kMemoire powers, laid out as Score_raie's pointer arithmetic
  // expects.
  puissances_.assign(static_cast<std::size_t>(raie_haute_ - raie_basse_ + 1) * kMemoire, 0.0f);
  scores_.assign(static_cast<std::size_t>(raie_haute_ - raie_basse_ + 1), 0.0);
  Vider();
}

void RechercheHauteur::Vider() {
  remplissage_ = 0;
  bloc_courant_ = 0;
  blocs_ = 0;
  saut_ = 0;
  ignores_ = 0;
}

void RechercheHauteur::Analyser() {
  remplissage_ = 0;
  // Pousser then skips the samples of the next un_bloc_sur_ - 1 blocks.
  saut_ = un_bloc_sur_ - 1;
  transformee_.Transformer(bloc_, fenetre_, tampon_);
  for (int raie = raie_basse_; raie <= raie_haute_; ++raie) {
    puissances_[static_cast<std::size_t>(raie - raie_basse_) * kMemoire + bloc_courant_] =
        std::norm(tampon_[raie]);
  }
  // bloc_courant_ wraps around while blocs_ stops at 64. Before the ring fills, slots 0 to blocs_
  // - 1 are exactly the ones written; after that, the oldest block is overwritten.
  bloc_courant_ = (bloc_courant_ + 1) % kMemoire;
  blocs_ = std::min(blocs_ + 1, kMemoire);
}

double RechercheHauteur::Score_raie(int raie) const {
  const float* p = &puissances_[static_cast<std::size_t>(raie - raie_basse_) * kMemoire];
  double somme = 0;
  for (int b = 0; b < blocs_; ++b) somme += p[b];
  std::copy_n(p, blocs_, tri_.begin());
  // Example: with 64 blocks the rank is int(0.2 × 63) = 12, which is the 13th lowest power.
  const int rang = static_cast<int>(kQuantile_bas * (blocs_ - 1));
  std::nth_element(tri_.begin(), tri_.begin() + rang, tri_.begin() + blocs_);
  // A bin whose mean is not above its low quantile scores zero.
  return std::max(0.0, somme / blocs_ - tri_[rang]);
}

double RechercheHauteur::Score_a(double frequence) const {
  if (blocs_ < kBlocs_minimum) return 0;
  // The nearest bin, by rounding; a frequency outside the band searched scores 0.
  const int raie = static_cast<int>(std::lround(frequence * kTaille / frequence_echantillonnage_));
  if (raie < raie_basse_ || raie > raie_haute_) return 0;
  return Score_raie(raie);
}

HauteurTrouvee RechercheHauteur::Meilleure() const {
  HauteurTrouvee resultat;
  if (blocs_ < kBlocs_minimum) return resultat;
  const int n = raie_haute_ - raie_basse_ + 1;
  int meilleure = 0;
  for (int i = 0; i < n; ++i) {
    scores_[i] = Score_raie(raie_basse_ + i);
    // Ties keep the lowest bin; if the band is all zeros, the first bin wins with score 0 and
    // trouvee stays false.
    if (scores_[i] > scores_[meilleure]) meilleure = i;
  }
  double decalage = 0;
  if (meilleure > 0 && meilleure < n - 1) {
    // The peak between its neighbours (a parabola through the three).
    const double a = scores_[meilleure - 1], b = scores_[meilleure], c = scores_[meilleure + 1];
    const double d = a - 2 * b + c;
    // Only a true peak (d < 0) is refined, and the offset is clamped to half a bin. Example: a =
    // 1, b = 3, c = 2 give d = -3, and 0.5 × (1 - 2) / -3 ≈ +0.17 bin, toward c.
    if (d < 0) decalage = std::clamp(0.5 * (a - c) / d, -0.5, 0.5);
  }
  resultat.score = scores_[meilleure];
  // The best score is read before nth_element reorders scores_ in place to find the median; the
  // index meilleure is no longer valid after that.
  std::vector<double>& tri = scores_;
  std::nth_element(tri.begin(), tri.begin() + n / 2, tri.begin() + n);
  resultat.score_median = tri[n / 2];
  resultat.trouvee = resultat.score > 0;
  resultat.frequence = (raie_basse_ + meilleure + decalage) * frequence_echantillonnage_ / kTaille;
  return resultat;
}

}  // namespace vestral
