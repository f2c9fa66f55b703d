// The transceiver as a logger's keyer: the keying server's requests, taken
// as they arrive, are acted on as the operator would; the transceiver
// window's tick follows the keying delay, the tune and the end of the text. Text
// is typed into the editor through the same character filter as the keys;
// from reception the window switches to transmission, and back to
// reception once the text is sent (then the echo replies go out). Abort
// stops as "Arrêt" does; tune is the continuous tone for N seconds.
//
// The keyer has a speed, a tone and a keying delay of its own, which the
// logger sets; they apply to what the keyer sends and to nothing else:
// - speed: the transmit speed nearest to the one asked;
// - tone: the pitch of what the keyer sends, 0 for silence (the
//   transmitter is keyed and the text timed, nothing sounds). The
//   operator's own transmissions keep the tuned frequency as their pitch,
//   and the tuning of the receiver is never touched;
// - keying delay: the keyer's text (or tune) goes to the editor only once
//   the transmitter has been keyed for that long: at once on the serial
//   line, once the rig confirms with a rig's keying command. The
//   transmission's half second of leading silence then comes on top.
// Until the logger asks otherwise, and again after a reset, the speed and
// tone are the operator's (the settings' transmit speed, the tuned
// frequency) and the delay is 0. A speed or tone asked while the keyer's
// text is going out applies from the next character. Once its text is sent
// in a transmission that goes on (the operator's), the operator's speed and
// tone apply again. Nothing here is written to the settings.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "station/Cwdaemon.h"
#include "transceiver/EmetteurRecepteur.h"

namespace vestral {

inline constexpr int kTicks_par_seconde = 100;  // the transceiver window's 10 ms timer

// The transmit speed closest to `mots_par_minute` (the lower on a tie).
int Vitesse_emission_proche(int mots_par_minute);

class ManipulateurCwdaemon {
 public:
  using Horloge = std::chrono::steady_clock;

  // `taper`: one byte typed into the editor, as a key (it goes through the
  // keys' filter there). `emission_confirmee`: the transmitter is keyed
  // now (by default as soon as asked, as the serial line is).
  ManipulateurCwdaemon(
      EmetteurRecepteur& emetteur_recepteur, EnvironnementEmetteurRecepteur& environnement,
      std::function<void(uint8_t)> taper,
      std::function<bool()> emission_confirmee = [] { return true; });

  // Datagrams arrived: the waiting requests, acted on.
  void Recevoir(ServeurCwdaemon& serveur);
  // One tick of the window: the keying delay, the tune, then whether the
  // text is all sent. Reads nothing from the server's socket.
  void Tick(ServeurCwdaemon& serveur, Horloge::time_point maintenant = Horloge::now());
  // The window closes: a keying asked by the logger is released.
  void Fin();

  bool Texte_en_cours() const { return texte_en_cours_; }
  int Delai_ptt_ms() const { return delai_ptt_ms_; }
  // The keyer's own speed (words per minute) and tone (Hz); empty: the
  // operator's.
  std::optional<int> Vitesse() const { return vitesse_; }
  std::optional<int> Tonalite() const { return tonalite_; }

 private:
  void Vers_transmission();
  void Taper(const std::string& texte);
  void Abandonner(ServeurCwdaemon& serveur);
  void Accord(int secondes);
  void Fin_accord();
  // The keyer's speed and tone for what is encoded from now on; and back
  // to the operator's.
  void Parametres_manipulateur();
  void Parametres_operateur();
  // The held text and tune go out once the keying has lasted the delay.
  void Suivre_manipulation(ServeurCwdaemon& serveur, Horloge::time_point maintenant);

  EmetteurRecepteur& er_;
  EnvironnementEmetteurRecepteur& environnement_;
  std::function<void(uint8_t)> taper_;
  std::function<bool()> emission_confirmee_;

  bool texte_en_cours_ = false;
  bool retour_reception_ = false;  // the window received before the logger's text
  bool ptt_force_ = false;         // keyed by a PTT request, outside transmission
  int ticks_accord_ = 0;           // ticks of tune left; 0: none
  std::optional<int> vitesse_;
  std::optional<int> tonalite_;
  int delai_ptt_ms_ = 0;
  bool parametres_manipulateur_ = false;  // the synthesis has the keyer's speed and tone
  // Waiting for the keying delay: text, and seconds of tune.
  std::string texte_retenu_;
  int accord_retenu_ = 0;
  // Since when the transmitter is keyed (as far as this keyer has seen).
  std::optional<Horloge::time_point> cle_depuis_;
};

}  // namespace vestral
