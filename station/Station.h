// The station as the program runs it: the settings of VESTRAL.INI put to
// work. Holds the rig's control (when a rig is chosen) and the keying
// server (when it is switched on), and opens them again when the settings
// change. Main thread only; the rig's own thread is ControlePoste's.
//
// The keying server is never polled: the windows watch its descriptor and
// call Requetes_arrivees when datagrams wait; the open transceiver window
// takes them (Destinataire), otherwise they are refused.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/Rapport.h"
#include "station/ControlePoste.h"
#include "station/Cwdaemon.h"
#include "station/ReglagesStation.h"

namespace vestral {

class Station {
 public:
  using FabriquePoste = std::function<std::unique_ptr<vestral::Poste>()>;
  using FabriqueCanal =
      std::function<std::unique_ptr<CanalUdp>(const std::string& adresse, uint16_t port, Rapport&)>;

  Station(FabriquePoste fabrique_poste, FabriqueCanal fabrique_canal, Rapport& rapport);
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // Puts the settings to work: the rig is opened again when its settings
  // changed (the previous one released and closed first), the keying
  // server bound again when its own did.
  void Appliquer(const ReglagesStation& reglages);
  const ReglagesStation& Reglages() const { return reglages_; }

  ControlePoste* Controle_poste() { return poste_.get(); }
  ServeurCwdaemon* Serveur() { return serveur_.get(); }

  // The keying through the rig (when the settings say so).
  bool Ptt_par_poste() const { return reglages_.ptt == ModePTT::Cat && poste_ != nullptr; }
  void Demander_PTT(bool emission);
  // The transmitter is keyed as asked: at once by the serial line (or with
  // no keying); through the rig once it has confirmed. A rig still opening
  // is waited for; one that could not be opened or was given up keys
  // nothing, and is not.
  bool Emission_confirmee() const;

  // The dial frequency, when a rig answers.
  std::optional<int64_t> Frequence_hz() const;
  // "7 023,5 kHz"; empty without a frequency.
  std::string Texte_frequence() const;

  // Tells what the rig's thread found (from a main-thread timer).
  void Signaler();

  // The keying server's descriptor, readable while datagrams wait; -1
  // without a server.
  [[nodiscard]] int Descripteur_serveur() const;
  // Called after each new binding of the keying server (or its end): the
  // descriptor to watch changed.
  void Suivre_serveur(std::function<void()> changement) {
    changement_serveur_ = std::move(changement);
  }
  // Who takes the server's requests: true when it took them (the
  // transceiver window while open). Empty, or false: they are refused.
  void Destinataire(std::function<bool(ServeurCwdaemon&)> destinataire) {
    destinataire_ = std::move(destinataire);
  }
  // Datagrams wait on the server's descriptor.
  void Requetes_arrivees();

  // With no transceiver window to send them: the requests waiting are read
  // and refused; text, tune and keying requests are told once per call.
  void Refuser_requetes();
  static std::string Texte_refus();

 private:
  FabriquePoste fabrique_poste_;
  FabriqueCanal fabrique_canal_;
  Rapport& rapport_;
  ReglagesStation reglages_;
  bool applique_ = false;
  std::unique_ptr<ControlePoste> poste_;
  std::unique_ptr<CanalUdp> canal_;
  std::unique_ptr<ServeurCwdaemon> serveur_;
  std::function<void()> changement_serveur_;
  std::function<bool(ServeurCwdaemon&)> destinataire_;
};

// "7 023,5 kHz" for 7023500 Hz: kilohertz with one decimal, French style.
std::string Texte_kilohertz(int64_t hz);

}  // namespace vestral
