/*
 * Turns the station settings into a rig control and a keying server, and rebuilds each one only
 * when its own settings changed. Before the first Appliquer there is neither a rig nor a server,
 * so every query falls back to "no rig" or "no server". Requests waiting on the server go to the
 * registered taker (Destinataire). If there is no taker, or it declines them, they are read and
 * refused.
 */
#include "station/Station.h"

#include "shell/Cp1252.h"

namespace vestral {

std::string Texte_kilohertz(int64_t hz) {
  // Rounds to the nearest tenth: 7023549 Hz gives 70235 tenths and 7023550 Hz gives 70236.
  const int64_t dixiemes = (hz + 50) / 100;  // tenths of a kilohertz
  std::string entier = std::to_string(dixiemes / 10);
  // Thousands apart, with a space.
  for (int i = static_cast<int>(entier.size()) - 3; i > 0; i -= 3)
    entier.insert(static_cast<std::size_t>(i), 1, ' ');
  // Worked case, 70235 tenths: the integer part "7023" becomes "7 023", and the result is "7 023,5
  // kHz".
  return entier + "," + std::to_string(dixiemes % 10) + " kHz";
}

Station::Station(FabriquePoste fabrique_poste, FabriqueCanal fabrique_canal, Rapport& rapport)
    : fabrique_poste_(std::move(fabrique_poste)),
      fabrique_canal_(std::move(fabrique_canal)),
      rapport_(rapport) {}

Station::~Station() = default;

void Station::Appliquer(const ReglagesStation& reglages) {
  // On the first call applique_ is false, so both the rig and the server are opened.
  const bool poste_change = !applique_ || reglages.poste != reglages_.poste;
  const bool serveur_change = !applique_ || reglages.cwdaemon != reglages_.cwdaemon ||
                              reglages.adresse_cwdaemon != reglages_.adresse_cwdaemon ||
                              reglages.port_cwdaemon != reglages_.port_cwdaemon;
  // When the keying mode changes, the old rig is asked to leave transmission before the new
  // settings take effect.
  if (applique_ && reglages.ptt != reglages_.ptt && poste_) poste_->Demander_PTT(false);
  reglages_ = reglages;
  applique_ = true;
  if (poste_change) {
    poste_.reset();  // released and closed
    // A model of 0 or less means no rig, and poste_ stays null.
    if (reglages_.poste.modele > 0)
      poste_ = std::make_unique<ControlePoste>(fabrique_poste_(), reglages_.poste);
  }
  if (serveur_change) {
    serveur_.reset();
    // The old descriptor is no longer watched before it is closed.
    if (changement_serveur_) changement_serveur_();
    canal_.reset();
    if (reglages_.cwdaemon) {
      canal_ = fabrique_canal_(reglages_.adresse_cwdaemon, reglages_.port_cwdaemon, rapport_);
      // If the factory returns null (a bind that failed), there is no server and the descriptor
      // stays -1.
      if (canal_) serveur_ = std::make_unique<ServeurCwdaemon>(*canal_);
    }
    // This second call lets the watcher pick up the new descriptor, if there is one.
    if (changement_serveur_) changement_serveur_();
  }
}

int Station::Descripteur_serveur() const {
  return serveur_ ? serveur_->Descripteur() : -1;
}

void Station::Requetes_arrivees() {
  if (!serveur_) return;
  // Requests the taker declines are refused, just as when no taker is set.
  if (destinataire_ && destinataire_(*serveur_)) return;
  Refuser_requetes();
}

void Station::Demander_PTT(bool emission) {
  if (Ptt_par_poste()) poste_->Demander_PTT(emission);
}

bool Station::Emission_confirmee() const {
  if (!Ptt_par_poste()) return true;
  switch (poste_->Etat_poste()) {
    case ControlePoste::Etat::Pret:
      return poste_->PTT_actif();
    case ControlePoste::Etat::Ouverture:
      return false;
    case ControlePoste::Etat::Echec_ouverture:
    case ControlePoste::Etat::Muet:
      return true;
  }
  // Reached only for an enum value outside the cases above.
  return true;
}

std::optional<int64_t> Station::Frequence_hz() const {
  if (!poste_) return std::nullopt;
  return poste_->Frequence_hz();
}

std::string Station::Texte_frequence() const {
  const auto f = Frequence_hz();
  return f ? Texte_kilohertz(*f) : std::string();
}

void Station::Signaler() {
  if (poste_) poste_->Signaler(rapport_);
}

std::string Station::Texte_refus() {
  return "Texte du logiciel de trafic refusé : la fenêtre de réception / transmission est "
         "fermée."_cp;
}

void Station::Refuser_requetes() {
  if (!serveur_) return;
  bool refus = false;
  // Every waiting request is read. Only text, tune and PTT requests trigger the message, and one
  // panel message is shown per call however many arrived.
  for (const auto& c : serveur_->Relever())
    refus = refus || c.requete == Requete::Texte || c.requete == Requete::Accord ||
            c.requete == Requete::PTT;
  // Echoes asked for text that will not be sent are dropped with it.
  serveur_->Abandon();
  if (refus) rapport_.Panneau(Texte_refus());
}

}  // namespace vestral
