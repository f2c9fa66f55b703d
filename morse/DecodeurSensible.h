// "Décodeur sensible": a decoder for signals an operator can barely hear.
// The pitch is found (the strongest keyed carrier near the tuned frequency,
// or anywhere from 200 to 2700 Hz when nothing is tuned) and followed as it
// drifts; the tone is mixed down and integrated over most of a dot, so the
// noise of a wide band is left out; the noise floor is a low quantile of the
// recent powers, so static crashes (also blanked where they stand out of the
// band) do not lift it, and the signal's level is followed mark by mark
// through fading; a Viterbi decoder with a short look-ahead turns the
// soft evidence of each 2 ms frame into marks and spaces, weighing the
// durations of the fist once a timing model has learned them (the frames
// heard until then are decided again with it); the timing model classes
// them; the Morse tree is the grammar. Characters come out only while the
// signal is confidently there.
//
// Parameters: `frequence` (0: search the band), `bande_etroite` (how far
// from the tuned frequency to look: ±30 Hz narrow, ±300 Hz wide), `vitesse`
// (a hint: where the timing starts from; learned afterwards). `seuil` is
// ignored: the squelch follows the signal-to-noise ratio by itself.
//
// Events: characters (and word spaces), the pitch followed, the speed, the
// signal-to-noise ratio and the input level twice a second, presence every
// kEchantillons_presence samples (40 ms, as the classic chain: the window's
// signal indicator takes one slot of its history from each). There is no envelope compared with a
// threshold here, so neither Enveloppe nor Seuil is given.
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <string>

#include "dsp/BouclePhase.h"
#include "dsp/ConversionBande.h"
#include "dsp/DecisionDurees.h"
#include "dsp/EtalementBande.h"
#include "dsp/FiltreAdapte.h"
#include "dsp/QuantileGlissant.h"
#include "dsp/RaieCarrier.h"
#include "dsp/RechercheHauteur.h"
#include "morse/DecodeurMorse.h"
#include "morse/ModeleTemps.h"

namespace vestral {

class DecodeurSensible final : public DecodeurMorse {
 public:
  static constexpr std::string_view kNom =
      "D\xE9"
      "codeur sensible";

  DecodeurSensible();
  explicit DecodeurSensible(const ParametresDecodeur& parametres);

  std::string_view Nom() const override { return kNom; }
  void Regler(const ParametresDecodeur& parametres) override;
  void Relancer() override;
  void Reinitialiser() override;
  void Pousser(std::span<const uint8_t> echantillons) override;
  void Terminer() override;
  void Prendre_evenements(std::vector<EvenementDecodeur>& evenements) override;
  int64_t Echantillons_pousses() const override { return position_; }

  // Measurements, for the tools and the tests.
  double Hauteur() const { return conversion_.Frequence(); }
  bool Accorde() const { return accorde_; }
  double Mots_par_minute() const;
  // Signal-to-noise ratio in dB (tone over the noise of 2500 Hz).
  double Rapport_signal_bruit_db() const;
  bool Present() const { return present_; }

 private:
  void Appliquer(const ParametresDecodeur& parametres);
  void Demarrer();
  void Oublier_caractere();
  void Traiter_trame(const TrameBande& trame);
  void Evaluer_hauteur();
  // A new pitch: the key states and the fist start again; the levels too
  // unless asked to stay.
  void Accorder(double frequence, bool garder_niveaux = false);
  // The same, and the last samples kept read again at that pitch.
  void Accorder_et_relire(double frequence);
  // The detection starts again: the frame under way, the window, the
  // carrier's line and phase.
  void Vider_detection();
  // The pitch moved while the signal is followed (drift, the carrier's
  // line): the loop and the line are told.
  void Regler_hauteur(double frequence);
  void Mettre_a_jour_niveaux();
  void Suivre_niveau_marques(int etat);
  double Rapport_marques() const;
  // The signal-to-noise ratio the evidence believes.
  double Niveau_cru() const;
  // The weighed log-likelihood ratio of key down for a frame whose power
  // (over the window's share not blanked) is `brute`, taken through a window
  // of `longueur` frames where the tone stands `niveau` over the noise.
  // `en_phase` is its part in phase with the carrier (over the same share,
  // in the units of the power's square root).
  // `verrou` says how far that phase is believed (0 to 1).
  float Preuve(float brute, float en_phase, float verrou, double niveau, int longueur,
               double poids) const;
  // How well the loop holds the carrier's phase, 0 to 1.
  float Verrou() const;
  void Adapter_vitesse();
  void Adapter_lois();
  double Dispersion_voulue() const;
  static int Retard_decisions(double unite);
  double Unite_depart() const;
  void Recevoir_etat(int etat);
  void Ajouter_element(int duree, float puissance);
  void Finir_caractere();
  void Finir_mot();
  void Rejouer();
  void Relire();

  void Emettre(uint8_t caractere);
  void Evenement(TypeEvenement type, int32_t valeur);
  void Rendre_compte();

  // Settings: those asked (any thread) and those in force.
  std::mutex mutex_reglage_;
  ParametresDecodeur demandes_;
  std::atomic<bool> reglage_en_attente_{false};
  std::atomic<bool> relance_en_attente_{false};
  ParametresDecodeur parametres_;

  ConversionBande conversion_;
  EtalementBande etalement_;  // crash or station: is the band lifted all over?
  RechercheHauteur recherche_;
  FiltreAdapte filtre_;
  FiltreAdapte filtre_validite_;  // the same window over 1 (frame kept) or 0 (blanked)
  BouclePhase boucle_;            // the carrier's phase at the window's output
  RaieCarrier raie_;              // the carrier's line: the pitch to a fraction of a hertz
  // The powers in phase and in quadrature with the loop's phase, and the
  // whole (over the filter's noise gain), followed over the last second.
  double moyenne_en_phase_ = 0, moyenne_quadrature_ = 0, moyenne_puissance_ = 0;
  DecisionDurees decision_;
  // The fist the laws of the key decisions were built from.
  double dispersion_loi_ = 0;
  double point_loi_ = 0, trait_loi_ = 0, element_loi_ = 0, caractere_loi_ = 0, mot_loi_ = 0;
  ModeleTemps temps_;
  QuantileGlissant bruit_;          // key-up frame powers over the filter's noise gain
  QuantileGlissant amorce_bruit_;   // every frame's
  QuantileGlissant niveau_;         // the same, shorter: the signal's level
  QuantileGlissant hors_tonalite_;  // power outside the tone, for static crashes

  int64_t position_ = 0;
  int64_t trames_ = 0;
  bool accorde_ = false;
  double centre_recherche_ = 0, demi_largeur_ = 0;
  int blocs_depuis_evaluation_ = 0;
  int64_t trames_depuis_accord_ = 0;
  bool mise_en_route_ = false;  // reading the past for the levels only
  // The last samples, read again when the search finds a new pitch.
  std::array<uint8_t, 16384> memoire_{};
  std::size_t memoire_ecriture_ = 0, memoire_nombre_ = 0;

  // Static crash blanking: a frame is blanked when it, or a neighbour,
  // stands out of the band's usual power.
  TrameBande trame_precedente_{};
  bool crash_precedent_ = false, crash_avant_ = false;
  float reference_hors_tonalite_ = 0;
  // A station elsewhere in the band keyed down: the power outside the tone
  // it was judged at (0: none), a verdict kept while that power holds.
  float hors_station_ = 0;
  int trames_depuis_crash_ = 1000;

  // Levels (powers over the filter's noise gain), and those of the frames
  // awaiting their key decision.
  std::array<float, DecisionDurees::kRetard_max + 1> puissances_{};
  float bruit_normalise_ = 0;
  float rapport_filtre_ = 0;  // signal over noise at the filter's output
  // The level of the marks decided lately (a fast follower of fading), and
  // the mark under way: the sum of its frame powers and their number.
  float niveau_marques_ = 0;
  double somme_marque_ = 0;
  int trames_marque_ = 0;
  // How much that level wanders (the logarithm's mean and variance), and
  // the belief in a sudden fade that follows from it.
  double moyenne_niveau_ = 0, variance_niveau_ = -1;
  double croyance_fading_ = 0;
  bool present_ = false;
  bool signal_entendu_ = false;  // present at least once since the tuning
  std::complex<float> sortie_precedente_{};
  std::complex<float> erreur_frequence_{};

  // Key states and the character under way; until the fist is learned, the
  // marks and spaces wait in `courses_`.
  struct Course {
    bool marque;
    int duree;
    float puissance;  // a mark's mean power
  };
  std::vector<Course> courses_;
  // Each frame since tuning: its power over the window's share not blanked
  // (negative: no evidence), the power kept for the marks' level, and the
  // window's length; read again once the fist is learned.
  struct TrameRelue {
    float brute;
    float en_phase;
    float verrou;
    float puissance;
    int16_t longueur;
    bool compte;  // its decision counts (the first ones after tuning do not)
  };
  std::array<TrameRelue, 4096> relues_{};
  std::size_t relues_ecriture_ = 0, relues_nombre_ = 0;
  bool relecture_ = false;
  bool temps_appris_ = false;
  double unite_en_usage_ = 0;
  int etat_ = 0;
  int duree_etat_ = 0;
  char motif_[16] = {};
  double ecarts_[16] = {};
  int elements_ = 0;
  double ecart_courant_ = 0;
  // The mean power of the mark just ended, and of the character's marks
  // (summed over their frames): a character after a silence is heard by
  // its own marks before the squelch, which weighs seconds, opens.
  float puissance_marque_ = 0;
  double somme_caractere_ = 0;
  int trames_caractere_ = 0;
  bool abandon_ = false;
  bool caractere_fini_ = true;
  bool mot_fini_ = true;
  uint8_t dernier_emis_ = ' ';

  // Reports.
  std::vector<EvenementDecodeur> evenements_;
  int crete_entree_ = 0;
  int32_t vitesse_rapportee_ = 0, hauteur_rapportee_ = 0;
};

}  // namespace vestral
