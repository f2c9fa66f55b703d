#include "morse/DecodeurSensible.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/ReglagesReception.h"
#include "morse/TRADUCTION_MORSE.h"
#include "morse/TableMorse.h"

namespace vestral {

namespace {

constexpr double kFrequence = kFrequence_echantillonnage_entree;
constexpr double kSecondes_par_trame = ConversionBande::kEchantillons_par_trame / kFrequence;
constexpr double kTrames_par_seconde = 1.0 / kSecondes_par_trame;
constexpr double kMillisecondes_par_trame = 1000.0 * kSecondes_par_trame;

// Speeds believed: a dot of 1200/wpm ms, from 5 to 60 words per minute.
constexpr double kUnite_min = 1200.0 / 60 / kMillisecondes_par_trame;
constexpr double kUnite_max = 1200.0 / 5 / kMillisecondes_par_trame;
// Where the timing starts without a hint: a dot of 50 ms (24 words per
// minute), short enough that faster dots still pass the detector.
constexpr double kUnite_depart = 50.0 / kMillisecondes_par_trame;

// The detection filter spans this share of a dot; the shortest mark or
// space the key decision accepts is this share; its look-ahead is this
// many dots (plus half the filter), within these bounds (a longer one sees
// more of the durations: -12 dB 54 -> 51 % from 1.5 to 3 dots).
constexpr double kFiltre_par_unite = 0.9;
constexpr double kDuree_min_par_unite = 0.6;
constexpr double kRetard_par_unite = 3.0;
constexpr double kRetard_min_par_unite = 1.5;
constexpr double kRetard_max_secondes = 0.3;
// Weight of one frame's evidence: the window of L frames holds about 1.5/L
// independent noise samples per frame; trusting each frame more than that
// (chosen on the bench: -9 dB copies best there) lets the durations and the
// price of a change do the smoothing.
constexpr double kPoids_preuve = 4.0;
// ... and once the fist is known, when the durations it keys weigh in the
// decisions too (chosen on the bench, -9 and -12 dB).
constexpr double kPoids_preuve_durees = 10.0;
// The level of the marks is measured on the frames decided key down, which
// in much noise are the ones the noise lifted: the evidence believes it
// this much lower (in noise powers at the filter's output), and at most
// this share lower (chosen on the bench; a level believed too high calls
// the marks the noise weakened spaces; one believed lower on a strong
// signal heard the gaps of a fast fist as marks, and learned it slow).
constexpr double kExces_niveau = 0.6;
constexpr double kPart_niveau_cru = 0.8;
// Laws of the durations once the fist is known: as many dots as dashes;
// more gaps inside characters than between them, fewer between words. Each
// spread as the fist's own (the standard deviation of the logarithm of its
// durations about their kind's length), within these bounds. A mark longer
// than 1.8 dashes costs much (a carrier, no element), a space longer than
// 1.3 word gaps little (a pause).
constexpr std::array<double, 2> kPoids_marques = {0.5, 0.5};
constexpr std::array<double, 3> kPoids_espaces = {0.55, 0.3, 0.15};
constexpr double kDispersion_min = 0.12, kDispersion_max = 0.4;
constexpr double kEtendue_marques = 1.8, kEtendue_espaces = 1.3;
constexpr float kQueue_marques = -0.5f, kQueue_espaces = -0.02f;
// Marks and spaces to learn from before the first character; how many key
// states wait meanwhile; marks longer than the slowest dash teach nothing.
constexpr int kMarques_apprentissage = 10;
constexpr std::size_t kCourses_max = 96;
constexpr double kMarque_apprise_max = 3.5 * kUnite_max;
// Under this signal-to-noise ratio at the filter's output (15 dB), marks
// and spaces shorter than this share of the learned dot and gap teach
// nothing.
constexpr float kRapport_apprentissage_libre = 30.0f;
constexpr double kPart_courte_ignoree = 0.7;
// Frames after tuning before the key decisions count.
constexpr int kTrames_chauffe = 150;
// Price of a change of key state (natural log).
constexpr float kCout_changement = 2.0f;

// Quantiles: the noise floor is the low one of the powers (for noise alone,
// whose power is exponential, the quantile q lies at -ln(1-q) of the mean);
// the signal's level a high one.
constexpr float kQuantile_bruit = 0.25f;
const float kEchelle_bruit = static_cast<float>(-std::log(1.0 - kQuantile_bruit));
const float kEchelle_mediane = static_cast<float>(std::log(2.0));
// Key-up frames needed before the floor comes from them alone.
constexpr int kTrames_bruit_minimum = 100;
constexpr float kQuantile_niveau = 0.8f;
// Static crashes: power outside the tone this many times its median.
constexpr float kFacteur_crash = 8.0f;
// ... spread over the band: at most this share in its strongest three bins
// (a station's key-down holds nearly all of it there, white noise a fifth).
constexpr float kFraction_concentree_crash = 0.5f;

// The level of the marks follows this many dots of key down; the
// signal-to-noise ratio it gives is never believed under this share of the
// slower one (a fade the decisions lost entirely).
constexpr double kUnites_niveau_marques = 30.0;
constexpr float kRapport_marques_min = 0.1f;
// Levels below the one measured believed possible, and how much each.
constexpr std::array<double, 1> kAttenuations_fading = {0.25};
constexpr double kCroyance_fading = 0.01;
// ... only when the level wanders (its logarithm's variance from mark to
// mark over this share of new marks, above (1.5 dB)^2).
constexpr double kSuivi_variation = 0.05;
const double kVariance_fading = std::pow(1.5 * std::log(10.0) / 10, 2);
// The largest signal-to-noise ratio believed at the filter's output.
constexpr float kRapport_max = 1e4f;
// Squelch: signal over noise at the filter's output, to open and to close.
constexpr float kOuverture = 4.0f;
constexpr float kFermeture = 2.5f;
// A character's own marks, this much over the noise at the window's output,
// are heard while the squelch is still closed (noise alone decided as a
// mark seldom averages over 5 times the floor, never this).
constexpr float kOuverture_caractere = 10.0f;

// Frames between two updates of the levels, of the reports.
constexpr int kTrames_niveaux = 50;
constexpr int kTrames_rapport = 250;
// Pitch following: frames between two corrections, largest step (Hz).
constexpr int kTrames_correction = 100;
constexpr double kCorrection_max = 2.0;
// Pitch search: blocks between two looks at the spectrum; how far another
// keyed signal must lie to retune, how much stronger when ours is present,
// and how far it must stand out of the band when searching it all (a
// station at -12 dB and 30 words per minute stands out about 3 times; the
// squelch, not this, keeps noise alone silent).
constexpr int kBlocs_evaluation = 8;
constexpr double kEcart_reaccord = 12.0;
constexpr double kAvantage_reaccord = 2.0;
constexpr double kContraste_bande = 2.5;
constexpr double kDemi_largeur_etroite = 30.0;
constexpr double kDemi_largeur_large = 300.0;
// How far inside the band searched a pitch must lie (its edges see the
// skirts of the signals beyond).
constexpr double kMarge_bord = 10.0;
// The pitch is followed only on a signal this far over the noise (at the
// filter's output), not on the skirt of a neighbour.
constexpr float kRapport_suivi = 8.0f;
// The carrier's line is looked for every half second, within ±12 Hz of the
// pitch, and believed when it stands 25 times over the mean: noise alone
// gives about 5, seldom 10, at the strongest of the offsets watched; an
// oscillator keyed with the key has no line, but the spectrum of its long
// marks peaks at 15 to 25 at -12 dB; a steady station there: 25 to 55.
constexpr int kTrames_raie = 250;
constexpr double kEcart_raie_max = 12.0, kEcart_raie_min = 0.2;
constexpr double kContraste_raie = 25.0;
// ... and when its carrier is keyed (a steady carrier within reach, a
// birdie, would take the pitch from the station).
constexpr double kManipulation_raie_min = 0.2;  // stations at -12 dB: 0.4 to 1.3
// Before the fist is learned, a line this far off: heard again at its pitch.
constexpr double kEcart_raie_relecture = 3.0;
// The loop's lock: its powers followed over about a second; held when the
// power in phase stands over the one in quadrature by 0.9 of the tone's
// (0.5 or less: not held), if the tone brings a fifth of the noise. A
// steady station at -12 dB holds it at 0.95 or so; an oscillator keyed
// with the key, whose phase the loop catches up within its long marks,
// passes 0.4 a tenth of the time.
constexpr double kSuivi_verrou = 1.0 / 400;
constexpr double kTon_verrou_min = 0.2;
constexpr double kPart_verrou_min = 0.5, kPart_verrou_plein = 0.9;
// The carrier's phase: the loop's bandwidth, and how far the evidence
// believes it when held (the rest of the belief goes to a tone of any
// phase: an oscillator keyed with the key, a path that spreads the phase).
constexpr double kBande_boucle_hz = 2.0;
constexpr double kCroyance_phase = 0.8;
// Frames whose window is more than this much blanked bring no evidence.
constexpr float kValidite_min = 0.6f;
constexpr double kBande_basse = 200.0, kBande_haute = 2700.0;

double Log_i0(double z) {
  if (z < 3.75) {
    const double t = 0.25 * z * z;
    return std::log1p(t + t * t / 4 + t * t * t / 36 + t * t * t * t / 576);
  }
  return z - 0.5 * std::log(2 * std::numbers::pi * z) + std::log1p(1.0 / (8 * z));
}

// Log-likelihood ratio of a tone of signal-to-noise ratio s (Rician) over
// noise alone (Rayleigh), for a power x over the noise.
double Rapport_rice(double x, double s) {
  return Log_i0(2 * std::sqrt(x * s)) - s;
}

// The same when the level may have fallen since it was measured (a fade
// faster than the marks tell it): a little belief in a tone 6 and 12 dB
// weaker, so that a deep fade's marks are still heard as marks.
double Vraisemblance_marque(double x, double s, double croyance) {
  const double pleine = Rapport_rice(x, s);
  if (croyance <= 0) return pleine;
  double somme = 0;
  for (const double attenuation : kAttenuations_fading) {
    somme += std::exp(std::min(Rapport_rice(x, s * attenuation) - pleine, 700.0));
  }
  return pleine + std::log1p(croyance * somme) -
         std::log1p(croyance * static_cast<double>(kAttenuations_fading.size()));
}

}  // namespace

DecodeurSensible::DecodeurSensible() : DecodeurSensible(ParametresDecodeur{}) {}

DecodeurSensible::DecodeurSensible(const ParametresDecodeur& parametres)
    : conversion_(kFrequence),
      recherche_(kFrequence),
      boucle_(kBande_boucle_hz, kSecondes_par_trame),
      raie_(kSecondes_par_trame),
      temps_(kUnite_depart, kUnite_min, kUnite_max),
      bruit_(500),
      amorce_bruit_(375),
      niveau_(375),
      hors_tonalite_(250) {
  evenements_.reserve(256);
  courses_.reserve(kCourses_max);
  demandes_ = parametres;
  parametres_ = parametres;
  Demarrer();
}

void DecodeurSensible::Regler(const ParametresDecodeur& parametres) {
  std::lock_guard verrou(mutex_reglage_);
  demandes_ = parametres;
  reglage_en_attente_ = true;
}

void DecodeurSensible::Relancer() {
  relance_en_attente_ = true;
}

void DecodeurSensible::Reinitialiser() {
  {
    std::lock_guard verrou(mutex_reglage_);
    parametres_ = demandes_;
    reglage_en_attente_ = false;
  }
  relance_en_attente_ = false;
  position_ = 0;
  evenements_.clear();
  memoire_nombre_ = 0;
  memoire_ecriture_ = 0;
  Demarrer();
}

void DecodeurSensible::Vider_detection() {
  conversion_.Vider();
  filtre_.Vider();
  filtre_validite_.Vider();
  boucle_.Vider();
  raie_.Vider();
  moyenne_en_phase_ = moyenne_quadrature_ = moyenne_puissance_ = 0;
}

void DecodeurSensible::Demarrer() {
  trames_ = 0;
  Vider_detection();
  bruit_.Vider();
  amorce_bruit_.Vider();
  niveau_.Vider();
  hors_tonalite_.Vider();
  trame_precedente_ = {};
  crash_precedent_ = crash_avant_ = false;
  reference_hors_tonalite_ = 0;
  hors_station_ = 0;
  etalement_.Vider();
  trames_depuis_crash_ = 1000;
  bruit_normalise_ = 0;
  rapport_filtre_ = 0;
  niveau_marques_ = 0;
  variance_niveau_ = -1;
  croyance_fading_ = 0;
  somme_marque_ = 0;
  trames_marque_ = 0;
  present_ = false;
  sortie_precedente_ = {};
  erreur_frequence_ = {};
  crete_entree_ = 0;
  vitesse_rapportee_ = hauteur_rapportee_ = 0;
  blocs_depuis_evaluation_ = 0;
  temps_.Reinitialiser(Unite_depart());
  temps_appris_ = false;
  courses_.clear();
  unite_en_usage_ = 0;
  Adapter_vitesse();
  decision_.Vider();
  relues_nombre_ = 0;
  Appliquer(parametres_);
  Oublier_caractere();
  etat_ = 0;
  duree_etat_ = 0;
  dernier_emis_ = ' ';
}

double DecodeurSensible::Unite_depart() const {
  return parametres_.vitesse > 0 ? 1200.0 / parametres_.vitesse / kMillisecondes_par_trame
                                 : kUnite_depart;
}

void DecodeurSensible::Appliquer(const ParametresDecodeur& parametres) {
  parametres_ = parametres;
  signal_entendu_ = false;
  if (parametres.frequence > 0) {
    centre_recherche_ = parametres.frequence;
    demi_largeur_ = parametres.bande_etroite ? kDemi_largeur_etroite : kDemi_largeur_large;
    // A tuned pitch is only watched: one block in four is enough.
    recherche_.Regler_bande(centre_recherche_ - demi_largeur_, centre_recherche_ + demi_largeur_,
                            parametres.bande_etroite ? 4 : 1);
    Accorder(parametres.frequence);
  } else {
    centre_recherche_ = 0.5 * (kBande_basse + kBande_haute);
    demi_largeur_ = 0.5 * (kBande_haute - kBande_basse);
    recherche_.Regler_bande(kBande_basse, kBande_haute, 1);
    accorde_ = false;
  }
}

void DecodeurSensible::Accorder(double frequence, bool garder_niveaux) {
  conversion_.Regler_frequence(frequence);
  Vider_detection();
  if (!garder_niveaux) {
    niveau_.Vider();
    niveau_marques_ = 0;
    variance_niveau_ = -1;
    croyance_fading_ = 0;
  }
  somme_marque_ = 0;
  trames_marque_ = 0;
  decision_.Vider();
  relues_nombre_ = 0;
  sortie_precedente_ = {};
  erreur_frequence_ = {};
  etat_ = 0;
  duree_etat_ = 0;
  Oublier_caractere();
  // Another signal: its fist is learned afresh.
  temps_.Reinitialiser(Unite_depart());
  temps_appris_ = false;
  courses_.clear();
  unite_en_usage_ = 0;
  Adapter_vitesse();
  accorde_ = true;
  trames_depuis_accord_ = 0;
}

void DecodeurSensible::Oublier_caractere() {
  elements_ = 0;
  somme_caractere_ = 0;
  trames_caractere_ = 0;
  ecart_courant_ = 0;
  abandon_ = false;
  caractere_fini_ = true;
  mot_fini_ = true;
}

void DecodeurSensible::Pousser(std::span<const uint8_t> echantillons) {
  if (reglage_en_attente_.exchange(false)) {
    ParametresDecodeur p;
    {
      std::lock_guard verrou(mutex_reglage_);
      p = demandes_;
    }
    const bool autre_ecoute =
        p.frequence != parametres_.frequence || p.bande_etroite != parametres_.bande_etroite;
    const bool autre_vitesse = p.vitesse != parametres_.vitesse;
    parametres_ = p;
    if (autre_ecoute) Appliquer(p);
    if (autre_vitesse && p.vitesse > 0) {
      temps_.Reinitialiser(1200.0 / p.vitesse / kMillisecondes_par_trame);
      Adapter_vitesse();
    }
  }
  if (relance_en_attente_.exchange(false)) Oublier_caractere();

  for (const uint8_t s : echantillons) {
    const int ecart = std::abs(2 * static_cast<int>(s) - 255);
    crete_entree_ = std::max(crete_entree_, ecart);
    const float x = (static_cast<int>(s) - 128) * (1.0f / 128.0f);
    if (recherche_.Pousser(x) && ++blocs_depuis_evaluation_ >= kBlocs_evaluation) {
      blocs_depuis_evaluation_ = 0;
      Evaluer_hauteur();
    }
    etalement_.Pousser(x);
    TrameBande trame;
    if (conversion_.Pousser(x, trame) && accorde_) Traiter_trame(trame);
    memoire_[memoire_ecriture_] = s;
    memoire_ecriture_ = (memoire_ecriture_ + 1) % memoire_.size();
    memoire_nombre_ = std::min(memoire_nombre_ + 1, memoire_.size());
    ++position_;
    // Presence every 40 ms, as the classic chain gives it: the window's
    // signal indicator fills one slot of its history with each.
    if (position_ % kEchantillons_presence == 0)
      Evenement(TypeEvenement::Presence, present_ ? 1 : 0);
  }
}

void DecodeurSensible::Terminer() {
  // The frames still under the look-ahead are decided as if a silence
  // followed; the key state under way ends; a short recording is read with
  // whatever was learned.
  if (accorde_) {
    for (int k = 0; k < decision_.Retard(); ++k) {
      const int etat = decision_.Pousser(-1.0f);
      if (etat >= 0 && !mise_en_route_) Recevoir_etat(etat);
    }
  }
  if (etat_ == 1) Recevoir_etat(0);
  if (!temps_appris_) Rejouer();
  if (!caractere_fini_) Finir_caractere();
}

void DecodeurSensible::Prendre_evenements(std::vector<EvenementDecodeur>& evenements) {
  evenements.insert(evenements.end(), evenements_.begin(), evenements_.end());
  evenements_.clear();
}

double DecodeurSensible::Mots_par_minute() const {
  return 1200.0 / (temps_.Unite() * kMillisecondes_par_trame);
}

double DecodeurSensible::Rapport_signal_bruit_db() const {
  // Noise at the filter's output spans kFrequence * gain / 22 Hz.
  const double rapport = rapport_filtre_ * kFrequence * filtre_.Gain_bruit() /
                         (ConversionBande::kEchantillons_par_trame * 2500.0);
  return 10.0 * std::log10(std::max(rapport, 1e-6));
}

void DecodeurSensible::Evaluer_hauteur() {
  const HauteurTrouvee meilleure = recherche_.Meilleure();
  if (!meilleure.trouvee) return;
  if (parametres_.frequence == 0 && meilleure.Contraste() < kContraste_bande) return;
  // A tuned pitch is refined until the signal is heard, then only followed:
  // when that station stops, a neighbour's skirt must not take its place.
  if (parametres_.frequence > 0 && signal_entendu_) return;
  if (std::abs(meilleure.frequence - centre_recherche_) > demi_largeur_ - kMarge_bord) return;
  if (accorde_ && std::abs(meilleure.frequence - conversion_.Frequence()) < kEcart_reaccord) return;
  if (accorde_ && present_ &&
      meilleure.score < kAvantage_reaccord * recherche_.Score_a(conversion_.Frequence())) {
    return;
  }
  Accorder_et_relire(meilleure.frequence);
}

void DecodeurSensible::Accorder_et_relire(double frequence) {
  Accorder(frequence);
  // The search needed a second or so of the signal: that second is read
  // again at the pitch found, twice: once for the levels, then for the
  // text, so that its first characters are not lost.
  const std::size_t debut =
      (memoire_ecriture_ + memoire_.size() - memoire_nombre_) % memoire_.size();
  for (const bool texte : {false, true}) {
    if (texte) {
      Accorder(conversion_.Frequence(), true);
      trames_depuis_accord_ = kTrames_chauffe;
    }
    mise_en_route_ = !texte;
    for (std::size_t i = 0; i < memoire_nombre_; ++i) {
      const uint8_t s = memoire_[(debut + i) % memoire_.size()];
      const float x = (static_cast<int>(s) - 128) * (1.0f / 128.0f);
      etalement_.Pousser(x);
      TrameBande trame;
      if (conversion_.Pousser(x, trame)) {
        Traiter_trame(trame);
      }
    }
  }
  mise_en_route_ = false;
}

void DecodeurSensible::Adapter_vitesse() {
  // A known fist's durations weigh in the key decisions.
  if (temps_appris_) Adapter_lois();
  // While the fist is being learned the detector stays as it is: each
  // change of its length bends the marks it measures.
  if (!temps_appris_ && unite_en_usage_ > 0) return;
  const double unite = temps_.Unite();
  if (unite_en_usage_ > 0 && std::abs(unite / unite_en_usage_ - 1) < 0.15) return;
  unite_en_usage_ = unite;
  filtre_.Regler_longueur(static_cast<int>(std::lround(kFiltre_par_unite * unite)));
  filtre_validite_.Regler_longueur(filtre_.Longueur());
  decision_.Regler_retard(Retard_decisions(unite) + filtre_.Retard());
  if (temps_appris_) return;
  // No fist known yet: only the shortest mark or space, and a price for
  // each change.
  const int duree_min = static_cast<int>(std::lround(kDuree_min_par_unite * unite));
  DecisionDurees::Loi marques, espaces;
  DecisionDurees::Loi_minimale(marques, duree_min, kCout_changement);
  DecisionDurees::Loi_minimale(espaces, duree_min, kCout_changement);
  decision_.Regler_lois(marques, espaces);
  point_loi_ = 0;
}

int DecodeurSensible::Retard_decisions(double unite) {
  // Three dots, but never more than 0.3 s (a character still comes out
  // within a second of its end at 5 words per minute), nor under 1.5 dots.
  const double trames =
      std::max(kRetard_min_par_unite * unite,
               std::min(kRetard_par_unite * unite, kRetard_max_secondes * kTrames_par_seconde));
  return static_cast<int>(std::lround(trames));
}

double DecodeurSensible::Dispersion_voulue() const {
  return std::clamp(temps_.Dispersion(), kDispersion_min, kDispersion_max);
}

void DecodeurSensible::Adapter_lois() {
  // The laws follow the fist learned, when one of its lengths or its
  // spread moves by 5 %.
  const auto proche = [](double a, double b) { return b > 0 && std::abs(a / b - 1) < 0.05; };
  if (proche(temps_.Point(), point_loi_) && proche(temps_.Trait(), trait_loi_) &&
      proche(temps_.Espace_element(), element_loi_) &&
      proche(temps_.Espace_caractere(), caractere_loi_) && proche(temps_.Espace_mot(), mot_loi_) &&
      proche(Dispersion_voulue(), dispersion_loi_)) {
    return;
  }
  point_loi_ = temps_.Point();
  trait_loi_ = temps_.Trait();
  element_loi_ = temps_.Espace_element();
  caractere_loi_ = temps_.Espace_caractere();
  mot_loi_ = temps_.Espace_mot();
  dispersion_loi_ = Dispersion_voulue();
  const std::array<double, 2> marques = {point_loi_, trait_loi_};
  const std::array<double, 3> espaces = {element_loi_, caractere_loi_, mot_loi_};
  DecisionDurees::Loi loi_marques, loi_espaces;
  DecisionDurees::Loi_melange(loi_marques, marques, kPoids_marques, dispersion_loi_,
                              kEtendue_marques, kQueue_marques);
  DecisionDurees::Loi_melange(loi_espaces, espaces, kPoids_espaces, dispersion_loi_,
                              kEtendue_espaces, kQueue_espaces);
  decision_.Regler_lois(loi_marques, loi_espaces);
}

void DecodeurSensible::Mettre_a_jour_niveaux() {
  if (hors_tonalite_.Nombre() > 0) reference_hors_tonalite_ = hors_tonalite_.Quantile(0.5f);
  // Two estimates of the floor: the low quantile of every frame, which
  // marks lift when they fill much of the time, and the median of the
  // frames decided key up, which a decoder deciding nothing would take from
  // the marks too. The lower one is right in either case.
  if (amorce_bruit_.Nombre() < 25) return;
  bruit_normalise_ = amorce_bruit_.Quantile(kQuantile_bruit) / kEchelle_bruit;
  if (bruit_.Nombre() >= kTrames_bruit_minimum) {
    bruit_normalise_ = std::min(bruit_normalise_, bruit_.Quantile(0.5f) / kEchelle_mediane);
  }
  // A clean recording has no noise at all: the evidence is capped as if the
  // signal stood kRapport_max over it.
  const float haut = niveau_.Quantile(kQuantile_niveau);
  bruit_normalise_ = std::max({bruit_normalise_, haut / kRapport_max, 1e-12f});
  rapport_filtre_ = std::max(0.0f, haut - bruit_normalise_) / bruit_normalise_;
  const bool present = present_ ? rapport_filtre_ > kFermeture : rapport_filtre_ > kOuverture;
  present_ = present;
  signal_entendu_ = signal_entendu_ || present;
}

void DecodeurSensible::Traiter_trame(const TrameBande& trame) {
  ++trames_;
  // Static crashes: a frame is blanked when it or a neighbour holds far more
  // power outside the tone than usual. The frame treated is the previous one.
  const float hors = trame.Puissance_hors_tonalite();
  // (and more than the tone itself: a clean tone's own edges leave a little
  // power outside it, far above the silence of a clean recording).
  const bool hors_norme = reference_hors_tonalite_ > 0 &&
                          hors > kFacteur_crash * reference_hors_tonalite_ &&
                          hors > 2.0f * trame.Puissance_tonalite();
  // A crash lifts the whole band; a station keyed elsewhere lifts one place
  // of it and is no crash. Its verdict holds while the power outside the
  // tone stays under twice the one judged (a crash on it lifts more).
  bool crash = false;
  if (!hors_norme) {
    hors_station_ = 0;
  } else if (hors_station_ == 0 || hors > 2.0f * hors_station_) {
    crash = etalement_.Fraction_concentree() < kFraction_concentree_crash;
    hors_station_ = crash ? 0.0f : hors;
  }
  if (!hors_norme && (trames_ & 3) == 0) hors_tonalite_.Pousser(hors);
  const bool masquer = crash || crash_precedent_ || crash_avant_;
  const std::complex<float> entree = masquer ? std::complex<float>{} : trame_precedente_.amplitude;
  crash_avant_ = crash_precedent_;
  crash_precedent_ = crash;
  trame_precedente_ = trame;
  trames_depuis_crash_ = masquer ? 0 : trames_depuis_crash_ + 1;

  // The share of the window's weight on frames not blanked: the tone comes
  // through the filter that much weaker.
  const float validite = filtre_validite_.Filtrer({masquer ? 0.0f : 1.0f, 0.0f}).real();
  const std::complex<float> sortie = filtre_.Filtrer(entree);
  const float gain = filtre_.Gain_bruit();
  const float puissance = std::norm(sortie) / gain;
  // The part in phase with the carrier, with the phase expected before this
  // frame moves the loop.
  const std::complex<float> tourne = sortie * std::conj(boucle_.Reference()) / std::sqrt(gain);
  const float en_phase = tourne.real();
  if (validite > 0.99f) {
    moyenne_en_phase_ += kSuivi_verrou * (tourne.real() * tourne.real() - moyenne_en_phase_);
    moyenne_quadrature_ += kSuivi_verrou * (tourne.imag() * tourne.imag() - moyenne_quadrature_);
    moyenne_puissance_ += kSuivi_verrou * (puissance - moyenne_puissance_);
  }
  const float amplitude_marque =
      bruit_normalise_ > 0 && validite > kValidite_min
          ? std::sqrt(static_cast<float>(Rapport_marques()) * bruit_normalise_ * gain) * validite
          : 0.0f;
  boucle_.Pousser(sortie, amplitude_marque);
  if (trames_ & 1) niveau_.Pousser(puissance);
  if (trames_depuis_crash_ > filtre_.Longueur()) {
    // Before any key decision, every frame speaks for the noise.
    if ((trames_ & 3) == 0) amorce_bruit_.Pousser(puissance);
    puissances_[trames_ % puissances_.size()] = puissance;
  } else {
    puissances_[trames_ % puissances_.size()] = -1;  // next to a blanked crash
  }
  if (trames_ % kTrames_niveaux == 0) Mettre_a_jour_niveaux();

  // Evidence of key down in this frame.
  float llr = 0;
  const float brute = validite > kValidite_min ? puissance / (validite * validite) : -1.0f;
  const float coherente = brute >= 0 ? en_phase / validite : 0.0f;
  const float verrou = Verrou();

  if (bruit_normalise_ > 0 && rapport_filtre_ > 0 && brute >= 0) {
    llr = Preuve(brute, coherente, verrou, Niveau_cru(), filtre_.Longueur(),
                 point_loi_ > 0 ? kPoids_preuve_durees : kPoids_preuve);
  }
  if (!mise_en_route_) {
    relues_[relues_ecriture_] = {brute,
                                 coherente,
                                 verrou,
                                 puissances_[trames_ % puissances_.size()],
                                 static_cast<int16_t>(filtre_.Longueur()),
                                 trames_depuis_accord_ + 1 > kTrames_chauffe};
    relues_ecriture_ = (relues_ecriture_ + 1) % relues_.size();
    ++relues_nombre_;
  }

  // Pitch following on the frames that hold the tone.
  if (rapport_filtre_ > kRapport_suivi && validite > 0.99f &&
      puissance > bruit_normalise_ * (1 + 0.5f * rapport_filtre_)) {
    erreur_frequence_ += sortie * std::conj(sortie_precedente_);
  }
  sortie_precedente_ = sortie;
  if (trames_ % kTrames_correction == 0) {
    if (std::abs(erreur_frequence_) > 0) {
      const double erreur =
          std::arg(erreur_frequence_) / (2 * std::numbers::pi * kSecondes_par_trame);
      double f =
          conversion_.Frequence() + std::clamp(0.3 * erreur, -kCorrection_max, kCorrection_max);
      f = std::clamp(f, centre_recherche_ - demi_largeur_ + kMarge_bord,
                     centre_recherche_ + demi_largeur_ - kMarge_bord);
      Regler_hauteur(f);
    }
    erreur_frequence_ = {};
  }
  raie_.Pousser(entree);
  if (trames_ % kTrames_raie == 0 && raie_.Plein()) {
    const RaieTrouvee raie = raie_.Chercher(kEcart_raie_max);
    if (raie.contraste > kContraste_raie && raie.manipulation > kManipulation_raie_min &&
        std::abs(raie.ecart_hz) > kEcart_raie_min) {
      const double f = std::clamp(conversion_.Frequence() + raie.ecart_hz,
                                  centre_recherche_ - demi_largeur_ + kMarge_bord,
                                  centre_recherche_ + demi_largeur_ - kMarge_bord);
      // Before the fist is learned, a pitch found that far off means the
      // frames heard so far were taken off the tone (a 30 wpm dot loses
      // 2 dB at 7 Hz), and the fist learned from them could be any: they
      // are heard again at the right pitch.
      if (!temps_appris_ && !mise_en_route_ && std::abs(raie.ecart_hz) > kEcart_raie_relecture) {
        Accorder_et_relire(f);
        return;
      }
      Regler_hauteur(f);
      boucle_.Regler_ecart(0);
    }
  }

  const int etat = decision_.Pousser(llr);
  ++trames_depuis_accord_;
  // The first decisions after tuning come before the levels are known.
  if (etat >= 0 && trames_depuis_accord_ > kTrames_chauffe && !mise_en_route_) {
    // The noise floor from the frames decided key up, away from the marks'
    // edges (which the filter spreads over half its length).
    if (etat == 0 && etat_ == 0 && duree_etat_ > filtre_.Retard() + 2 && (trames_ & 1)) {
      const float p = puissances_[(trames_ - decision_.Retard()) % puissances_.size()];
      if (p >= 0) bruit_.Pousser(p);
    }
    Suivre_niveau_marques(etat);
    Recevoir_etat(etat);
  }

  if (trames_ % kTrames_rapport == 0) Rendre_compte();
}

void DecodeurSensible::Regler_hauteur(double frequence) {
  const double ecart = frequence - conversion_.Frequence();
  boucle_.Decaler(ecart);
  raie_.Decaler(ecart);
  conversion_.Regler_frequence(frequence);
}

float DecodeurSensible::Verrou() const {
  // Locked, the tone's power is all in phase; unlocked, it is spread over
  // both quadratures as evenly as the noise's.
  const double ton = moyenne_puissance_ - bruit_normalise_;
  if (bruit_normalise_ <= 0 || ton < kTon_verrou_min * bruit_normalise_) return 0.0f;
  const double part = (moyenne_en_phase_ - moyenne_quadrature_) / ton;
  return static_cast<float>(
      std::clamp((part - kPart_verrou_min) / (kPart_verrou_plein - kPart_verrou_min), 0.0, 1.0));
}

float DecodeurSensible::Preuve(float brute, float en_phase, float verrou, double niveau,
                               int longueur, double poids) const {
  const double incoherente =
      Vraisemblance_marque(brute / bruit_normalise_, niveau, croyance_fading_);
  const double croyance = kCroyance_phase * verrou;
  if (croyance <= 0) return static_cast<float>(incoherente * poids / longueur);
  // In phase with the carrier the tone adds to the noise of one
  // quadrature only; believed as far as the phase is known.
  const double coherente = 2 * en_phase / std::sqrt(bruit_normalise_) * std::sqrt(niveau) - niveau;
  const double haut = std::max(coherente, incoherente);
  const double melange = haut + std::log(croyance * std::exp(coherente - haut) +
                                         (1 - croyance) * std::exp(incoherente - haut));
  return static_cast<float>(melange * poids / longueur);
}

double DecodeurSensible::Niveau_cru() const {
  const double s = Rapport_marques();
  return std::max(kPart_niveau_cru * s, s - kExces_niveau);
}

double DecodeurSensible::Rapport_marques() const {
  if (niveau_marques_ <= 0) return rapport_filtre_;
  return std::clamp(niveau_marques_ / bruit_normalise_ - 1.0f,
                    kRapport_marques_min * rapport_filtre_, kRapport_max);
}

void DecodeurSensible::Suivre_niveau_marques(int etat) {
  if (etat == 1) {
    const float p = puissances_[(trames_ - decision_.Retard()) % puissances_.size()];
    if (p >= 0) {
      somme_marque_ += p;
      ++trames_marque_;
    }
    return;
  }
  if (etat_ != 1) return;
  puissance_marque_ = 0;
  if (trames_marque_ == 0) return;
  // A mark ended: its mean power joins the level, weighed by its length,
  // so that the level follows a fade within a few dots.
  const float moyenne = static_cast<float>(somme_marque_ / trames_marque_);
  puissance_marque_ = moyenne;
  if (niveau_marques_ <= 0) {
    niveau_marques_ = std::max(moyenne, niveau_.Quantile(kQuantile_niveau));
  } else {
    // A strong signal's marks each tell its level; a weak one's are averaged
    // over more dots.
    const double s = std::max(static_cast<double>(rapport_filtre_), 1.0);
    const double unites = 1.0 + kUnites_niveau_marques / s;
    const float poids =
        std::min(1.0f, static_cast<float>(trames_marque_ / (unites * temps_.Unite())));
    niveau_marques_ += poids * (moyenne - niveau_marques_);
  }
  somme_marque_ = 0;
  trames_marque_ = 0;
  // How much the level wanders from mark to mark: a fading signal's does
  // by several dB, a steady one's hardly, even in much noise.
  const double journal = std::log(std::max(niveau_marques_, 1e-20f));
  if (variance_niveau_ < 0) {
    moyenne_niveau_ = journal;
    variance_niveau_ = 0;
  } else {
    const double ecart = journal - moyenne_niveau_;
    moyenne_niveau_ += kSuivi_variation * ecart;
    variance_niveau_ += kSuivi_variation * (ecart * ecart - variance_niveau_);
  }
  croyance_fading_ = variance_niveau_ > kVariance_fading ? kCroyance_fading : 0.0;
}

void DecodeurSensible::Recevoir_etat(int etat) {
  if (etat == etat_) {
    ++duree_etat_;
    if (etat_ == 0 && temps_appris_) {
      // A silence growing: the character, then the word, end as soon as it
      // is long enough.
      if (!caractere_fini_ && duree_etat_ > temps_.Seuil_caractere()) Finir_caractere();
      if (!mot_fini_ && duree_etat_ > temps_.Seuil_mot()) Finir_mot();
    }
    return;
  }
  const int duree = duree_etat_;
  const bool marque = etat_ == 1;
  etat_ = etat;
  duree_etat_ = 1;
  // Learned first: a model that believes the dashes too short must still
  // see them.
  // Only a signal heard teaches the fist: noise would drag it to the
  // fastest speed, and the detector's band with it.
  // In much noise, once the fist is known, marks and spaces far shorter than
  // its dot and its gap are mostly noise breaking a longer element: learned,
  // they would make the fist faster, the detector shorter and noisier, and
  // break more elements still.
  const bool bruyant = temps_appris_ && rapport_filtre_ < kRapport_apprentissage_libre;
  const bool marque_courte = bruyant && duree < kPart_courte_ignoree * temps_.Point();
  const bool espace_court = bruyant && duree < kPart_courte_ignoree * temps_.Espace_element();
  if (!relecture_ && present_ && marque && duree < kMarque_apprise_max && !marque_courte) {
    temps_.Apprendre_marque(duree);
    Adapter_vitesse();
  }
  if (!relecture_ && present_ && !marque && !espace_court) temps_.Apprendre_espace(duree);
  if (temps_appris_ && !relecture_) Adapter_lois();
  if (temps_appris_) {
    if (marque)
      Ajouter_element(duree, puissance_marque_);
    else
      ecart_courant_ = duree;
    return;
  }
  // Until the fist is known, the key states wait; then they are read again
  // with what was learned.
  if (courses_.size() == courses_.capacity()) courses_.erase(courses_.begin());
  courses_.push_back({marque, duree, puissance_marque_});
  if (temps_.Marques_apprises() < kMarques_apprentissage ||
      temps_.Espaces_appris() < kMarques_apprentissage) {
    return;
  }
  Relire();
}

void DecodeurSensible::Relire() {
  // The fist is known, and the levels: the frames since tuning are decided
  // again with both. The first ones were decided before the signal's level
  // was known (a character's gaps went unseen, the noise before it was read
  // as marks) and with no durations to weigh.
  temps_appris_ = true;
  courses_.clear();
  Adapter_vitesse();
  decision_.Vider();
  etat_ = 0;
  duree_etat_ = 0;
  Oublier_caractere();
  relecture_ = true;
  // The signal-to-noise ratio believed at the window's output now; a frame
  // taken through a window of another length had it in proportion.
  const double niveau = Niveau_cru();
  const double longueur = filtre_.Longueur();
  const std::size_t n = std::min(relues_nombre_, relues_.size());
  const std::size_t debut = (relues_ecriture_ + relues_.size() - n) % relues_.size();
  double somme = 0;
  int nombre = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const TrameRelue& r = relues_[(debut + j) % relues_.size()];
    float llr = 0;
    if (r.brute >= 0) {
      llr = Preuve(r.brute, r.en_phase, r.verrou, niveau * r.longueur / longueur, r.longueur,
                   kPoids_preuve_durees);
    }
    const int etat = decision_.Pousser(llr);
    const auto trame = static_cast<int64_t>(j) - decision_.Retard();
    // As live: the first decisions after tuning do not count.
    if (etat < 0 || !r.compte) continue;
    const float p = relues_[(debut + static_cast<std::size_t>(trame)) % relues_.size()].puissance;
    if (etat == 1) {
      if (p >= 0) {
        somme += p;
        ++nombre;
      }
    } else if (etat_ == 1) {
      puissance_marque_ = nombre > 0 ? static_cast<float>(somme / nombre) : 0.0f;
      somme = 0;
      nombre = 0;
    }
    Recevoir_etat(etat);
  }
  relecture_ = false;
  somme_marque_ = somme;
  trames_marque_ = nombre;
}

void DecodeurSensible::Rejouer() {
  temps_appris_ = true;
  Adapter_vitesse();
  for (const Course& c : courses_) {
    if (c.marque) {
      Ajouter_element(c.duree, c.puissance);
    } else {
      ecart_courant_ = c.duree;
      if (!caractere_fini_ && c.duree > temps_.Seuil_caractere()) Finir_caractere();
      if (!mot_fini_ && c.duree > temps_.Seuil_mot()) Finir_mot();
    }
  }
  courses_.clear();
}

void DecodeurSensible::Finir_mot() {
  mot_fini_ = true;
  if (dernier_emis_ != ' ') Emettre(' ');
}

void DecodeurSensible::Ajouter_element(int duree, float puissance) {
  caractere_fini_ = false;
  mot_fini_ = false;
  somme_caractere_ += static_cast<double>(puissance) * duree;
  trames_caractere_ += duree;
  if (duree > temps_.Marque_max()) {
    // A steady carrier or a long blip: no Morse element.
    abandon_ = true;
    return;
  }
  if (elements_ >= static_cast<int>(sizeof motif_) - 1) {
    abandon_ = true;
    return;
  }
  motif_[elements_] = temps_.Est_trait(duree) ? '_' : '.';
  ecarts_[elements_] = elements_ == 0 ? 0 : ecart_courant_;
  ++elements_;
}

void DecodeurSensible::Finir_caractere() {
  caractere_fini_ = true;
  const int n = elements_;
  const bool abandon = abandon_;
  elements_ = 0;
  abandon_ = false;
  const bool entendu = present_ || (bruit_normalise_ > 0 && trames_caractere_ > 0 &&
                                    somme_caractere_ / trames_caractere_ >
                                        (1 + kOuverture_caractere) * bruit_normalise_);
  somme_caractere_ = 0;
  trames_caractere_ = 0;
  if (abandon || n == 0 || !entendu) return;
  const std::string_view motif(motif_, static_cast<std::size_t>(n));
  const int c = Caractere_du_noeud(motif);
  if (c != kAucunCaractere) {
    Emettre(static_cast<uint8_t>(c));
    return;
  }
  // Not a character: two run together, split at the longest gap.
  int coupure = 1;
  for (int i = 2; i < n; ++i) {
    if (ecarts_[i] > ecarts_[coupure]) coupure = i;
  }
  if (n < 2) return;
  const int a = Caractere_du_noeud(motif.substr(0, static_cast<std::size_t>(coupure)));
  const int b = Caractere_du_noeud(motif.substr(static_cast<std::size_t>(coupure)));
  if (a != kAucunCaractere && b != kAucunCaractere) {
    Emettre(static_cast<uint8_t>(a));
    Emettre(static_cast<uint8_t>(b));
  }
}

void DecodeurSensible::Emettre(uint8_t caractere) {
  dernier_emis_ = caractere;
  Evenement(TypeEvenement::Caractere, caractere);
}

void DecodeurSensible::Evenement(TypeEvenement type, int32_t valeur) {
  evenements_.push_back({type, position_, valeur});
}

void DecodeurSensible::Rendre_compte() {
  const auto hauteur = static_cast<int32_t>(std::lround(10 * conversion_.Frequence()));
  if (hauteur != hauteur_rapportee_) {
    hauteur_rapportee_ = hauteur;
    Evenement(TypeEvenement::Hauteur, hauteur);
  }
  const auto vitesse = static_cast<int32_t>(std::lround(Mots_par_minute()));
  if (vitesse != vitesse_rapportee_) {
    vitesse_rapportee_ = vitesse;
    Evenement(TypeEvenement::Vitesse, vitesse);
  }
  Evenement(TypeEvenement::Rapport_signal_bruit,
            static_cast<int32_t>(std::lround(10 * Rapport_signal_bruit_db())));
  Evenement(TypeEvenement::Niveau_entree, crete_entree_ * 100 / 255);
  crete_entree_ = 0;
}

}  // namespace vestral
