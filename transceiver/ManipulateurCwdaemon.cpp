/*
 * Carries a logging program's keying-server requests into the transceiver. Recevoir takes the
 * server's waiting requests and turns them into a mode change, held text or tune, the keyer's
 * speed, tone and delay, or a key line forced outside transmission. Tick, run on each window tick,
 * releases the held text and tune once the key has lasted the delay, counts the tune down, and,
 * when everything is out, tells the server and goes back to reception if the window was receiving
 * before. Both entry points clear parametres_manipulateur_ whenever no transmission runs.
 */
#include "transceiver/ManipulateurCwdaemon.h"

#include <array>
#include <cstdlib>

namespace vestral {
namespace {

constexpr std::array<int, 8> kVitesses_emission = {10, 13, 16, 20, 26, 33, 43, 54};

}  // namespace

// The strict comparison keeps the earlier, lower speed on a tie: for 18, both 16 and 20 differ by
// 2, and 16 stays. For 100 the result is 54; for 0 it is 10.
int Vitesse_emission_proche(int mots_par_minute) {
  int meilleure = kVitesses_emission[0];
  for (const int v : kVitesses_emission)
    if (std::abs(v - mots_par_minute) < std::abs(meilleure - mots_par_minute)) meilleure = v;
  return meilleure;
}

ManipulateurCwdaemon::ManipulateurCwdaemon(EmetteurRecepteur& emetteur_recepteur,
                                           EnvironnementEmetteurRecepteur& environnement,
                                           std::function<void(uint8_t)> taper,
                                           std::function<bool()> emission_confirmee)
    : er_(emetteur_recepteur),
      environnement_(environnement),
      taper_(std::move(taper)),
      emission_confirmee_(std::move(emission_confirmee)) {}

// During a transmission nothing changes, so retour_reception_ keeps what the first text of that
// transmission recorded.
void ManipulateurCwdaemon::Vers_transmission() {
  if (er_.Transmission_en_cours()) return;
  retour_reception_ = er_.Reception_en_cours();
  ptt_force_ = false;  // the transmission keys and releases from now on
  er_.Passage_en_transmission();
}

void ManipulateurCwdaemon::Taper(const std::string& texte) {
  Vers_transmission();
  if (!er_.Transmission_en_cours()) return;  // could not start: told by the transceiver
  // Held text is typed only by Suivre_manipulation, once the keying delay has passed;
  // texte_en_cours_ makes Tick watch for the end of the text.
  texte_retenu_ += texte;
  texte_en_cours_ = true;
}

void ManipulateurCwdaemon::Abandonner(ServeurCwdaemon& serveur) {
  serveur.Abandon();
  texte_en_cours_ = false;
  texte_retenu_.clear();
  accord_retenu_ = 0;
  // The tune and the held input are dropped and the queue is emptied before the stop, so nothing
  // held goes out afterwards.
  if (ticks_accord_ > 0) Fin_accord();
  er_.Emission().File().Vider();
  if (!er_.Transmission_en_cours()) return;
  er_.Arret_sans_retour_au_menu();
  if (!er_.Transmission_en_cours()) {
    // Nothing was out (the text waited for the keying delay): stopped at
    // once. Reception comes back now, as after a text.
    if (retour_reception_) er_.Passage_en_reception();
    retour_reception_ = false;
    return;
  }
  // Tone still going out ends first; then reception comes back as after a
  // text.
  texte_en_cours_ = true;
}

void ManipulateurCwdaemon::Accord(int secondes) {
  // Zero or negative seconds cancel a held or running tune without starting a transmission.
  if (secondes <= 0) {
    accord_retenu_ = 0;
    if (ticks_accord_ > 0) Fin_accord();
    return;
  }
  Vers_transmission();
  if (!er_.Transmission_en_cours()) return;
  accord_retenu_ = secondes;
}

void ManipulateurCwdaemon::Fin_accord() {
  ticks_accord_ = 0;
  // Value 0 of the continuous-emission group switches the continuous tone off, through the same
  // handler as the operator's radio button.
  er_.Bouton_radio_relache(*Bouton_radio(GroupeRadio::Emission_continue, 0));
}

void ManipulateurCwdaemon::Parametres_manipulateur() {
  parametres_manipulateur_ = true;
  // Without a speed of its own, the keyer uses the transceiver's transmit dot length; without a
  // tone of its own, it uses the tuned frequency.
  er_.Emission().Synthese().Regler(vitesse_ ? Duree_point(*vitesse_) : er_.Duree_point_emission(),
                                   tonalite_.value_or(er_.Frequence_reception()));
}

void ManipulateurCwdaemon::Parametres_operateur() {
  if (!parametres_manipulateur_) return;
  parametres_manipulateur_ = false;
  // Outside transmission only the flag is cleared: no synthesis is running to set.
  if (er_.Transmission_en_cours())
    er_.Emission().Synthese().Regler(er_.Duree_point_emission(), er_.Frequence_reception());
}

void ManipulateurCwdaemon::Suivre_manipulation(ServeurCwdaemon& serveur,
                                               Horloge::time_point maintenant) {
  // The key counts as on while transmitting, or while forced by a PTT request, and only if the rig
  // confirms; cle_depuis_ is the first tick it was seen on.
  const bool cle = (er_.Transmission_en_cours() || ptt_force_) && emission_confirmee_();
  if (!cle)
    cle_depuis_.reset();
  else if (!cle_depuis_)
    cle_depuis_ = maintenant;
  if (texte_retenu_.empty() && accord_retenu_ == 0) return;
  if (!er_.Transmission_en_cours()) {
    // Transmission was left before the keying had lasted the delay (the
    // operator stopped, the rig stopped answering): what waits is dropped.
    texte_retenu_.clear();
    accord_retenu_ = 0;
    serveur.Abandon();
    return;
  }
  // With a delay of 0 the text goes out on the first tick the key is seen on; with 200 ms and 10
  // ms ticks, about 20 ticks later.
  if (!cle_depuis_ || maintenant - *cle_depuis_ < std::chrono::milliseconds(delai_ptt_ms_)) return;
  Parametres_manipulateur();
  for (const char c : texte_retenu_) taper_(static_cast<uint8_t>(c));
  texte_retenu_.clear();
  if (accord_retenu_ > 0) {
    er_.Bouton_radio_relache(*Bouton_radio(GroupeRadio::Emission_continue, 1));
    // Seconds become ticks: a 3 s tune lasts 300 ticks.
    ticks_accord_ = accord_retenu_ * kTicks_par_seconde;
    accord_retenu_ = 0;
  }
}

void ManipulateurCwdaemon::Recevoir(ServeurCwdaemon& serveur) {
  // Every transmission starts with the operator's speed and tone.
  if (!er_.Transmission_en_cours()) parametres_manipulateur_ = false;
  for (const auto& c : serveur.Relever()) {
    switch (c.requete) {
      case Requete::Texte:
        Taper(c.texte);
        break;
      case Requete::Abandon:
        Abandonner(serveur);
        break;
      case Requete::Reinitialiser:
        // After the abort, the keyer's speed, tone and delay are dropped, so the operator's apply
        // again.
        Abandonner(serveur);
        vitesse_.reset();
        tonalite_.reset();
        delai_ptt_ms_ = 0;
        Parametres_operateur();
        break;
      case Requete::Vitesse:
        vitesse_ = Vitesse_emission_proche(c.valeur);
        if (parametres_manipulateur_) Parametres_manipulateur();
        break;
      case Requete::Tonalite:
        tonalite_ = c.valeur;
        if (parametres_manipulateur_) Parametres_manipulateur();
        break;
      case Requete::Accord:
        Accord(c.valeur);
        break;
      case Requete::Delai_PTT:
        delai_ptt_ms_ = c.valeur;
        break;
      case Requete::PTT:
        if (er_.Transmission_en_cours()) break;  // the transmission holds the keying
        // Only a change acts, so a repeated request does not call the device twice.
        if (c.valeur == 1 && !ptt_force_) {
          environnement_.Activer_PTT();
          ptt_force_ = true;
        } else if (c.valeur == 0 && ptt_force_) {
          environnement_.Relacher_PTT();
          ptt_force_ = false;
        }
        break;
      default:
        break;
    }
  }
}

void ManipulateurCwdaemon::Tick(ServeurCwdaemon& serveur, Horloge::time_point maintenant) {
  if (!er_.Transmission_en_cours()) parametres_manipulateur_ = false;
  Suivre_manipulation(serveur, maintenant);

  if (ticks_accord_ > 0 && --ticks_accord_ == 0) {
    Fin_accord();
    // The tune's end counts as a sent text: it gets the same reply and return to reception.
    texte_en_cours_ = true;  // back to reception once the tone is out
  }
  const bool retenu = !texte_retenu_.empty() || accord_retenu_ > 0;
  if (texte_en_cours_ && !retenu && ticks_accord_ == 0 &&
      (!er_.Transmission_en_cours() || er_.Tout_emis())) {
    texte_en_cours_ = false;
    serveur.Texte_envoye();
    // Reception comes back only if the window was receiving before the text; in the operator's own
    // transmission, the operator's speed and tone are restored instead.
    if (retour_reception_ && er_.Transmission_en_cours())
      er_.Passage_en_reception();
    else
      Parametres_operateur();
    retour_reception_ = false;
  }
}

void ManipulateurCwdaemon::Fin() {
  if (ticks_accord_ > 0) Fin_accord();
  // The key line is released only if a PTT request had forced it, never a transmission's own
  // keying.
  if (ptt_force_) environnement_.Relacher_PTT();
  ptt_force_ = false;
  texte_retenu_.clear();
  accord_retenu_ = 0;
}

}  // namespace vestral
