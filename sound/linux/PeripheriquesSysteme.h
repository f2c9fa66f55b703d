// The sound devices as the menus offer them, and a choice by name turned
// into what the streams open.
//
// With a desktop sound server, the devices are the server's (capture: its
// sources, monitors of its outputs included; playback: its outputs), named
// as the server names them; the streams go through PortAudio's "pulse"
// device and the server is told which source or output to use (the
// PULSE_SOURCE and PULSE_SINK variables, read when a stream opens). Without
// a server, the devices are PortAudio's (ALSA's) by their names.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "shell/Rapport.h"

#include "sound/ChoixPeripheriques.h"
#include "sound/linux/MixerPulse.h"
#include "sound/linux/PeripheriqueSonPortAudio.h"
#include "sound/linux/TonalitePortAudio.h"

namespace vestral {

struct PeripheriqueMenu {
  std::string nom;      // what is remembered and chosen by
  std::string libelle;  // what the menu shows (UTF-8)
};

struct PeripheriquesMenus {
  bool serveur = false;
  std::vector<PeripheriqueMenu> capture, restitution;
};

PeripheriquesMenus Lister_peripheriques_menus(const std::vector<PeripheriqueServeur>& serveur,
                                              const std::vector<Description_peripherique>& alsa);

struct ChoixResolu {
  ChoixPeripheriques choix;  // what PortAudio opens
  // The server's devices chosen (empty: the server's default, or no server).
  std::string source_serveur, sortie_serveur, ecoute_serveur;
  // Remembered names found nowhere (the default device is used instead).
  std::vector<std::string> absents;
};

// `impose`: the options and environment variables, which win and are taken
// as given when no server device matches them; `memorise`: the names
// remembered in the settings file, which must match a device.
ChoixResolu Resoudre_choix(const ChoixPeripheriques& impose, const ChoixPeripheriques& memorise,
                           const std::vector<PeripheriqueServeur>& serveur,
                           const std::vector<Description_peripherique>& alsa);

// The same, reading the server's and PortAudio's devices only when a name
// is given (both lists take a moment to read).
ChoixResolu Resoudre_choix(const ChoixPeripheriques& impose, const ChoixPeripheriques& memorise);

// Tells the server which source and output the next streams use (the
// variables the process had at start come back when nothing is chosen).
void Diriger_flux_serveur(const std::string& source, const std::string& sortie);

// Opens the monitor device of a resolved choice. A device of the sound
// server is compared with the transmitter's by the server's names (the
// default output when none is chosen), since both open through the same
// PortAudio device, and its stream is sent to it.
TonalitePortAudio::Ouverture Ouvrir_ecoute(const ChoixResolu& choix);

// Where the PC-speaker tones go for a resolved choice, as Choisir_tonalite
// says, the monitor device opened by Ouvrir_ecoute.
ChoixTonalite Choisir_ecoute(const ChoixResolu& choix,
                             const std::function<std::unique_ptr<Tonalite>()>& haut_parleur);

// The message for a remembered device that is absent (CP1252).
std::string Message_peripherique_absent(const std::string& nom);

// The program's sound card: the devices chosen by name, looked for again
// at each stream start (while no stream is open), so that a device
// unplugged and plugged back is found by its name without restarting. A
// remembered device absent at a start: its message once (until it is seen
// again), and the default device. On a sound server, a named device that
// goes while its stream runs is reported gone as on plain ALSA (the server
// would move the stream to another device without a word): the stream
// stops and Etat gives Peripherique_absent.
class CarteSonSysteme : public PeripheriqueSon {
 public:
  struct Parametres {
    ChoixPeripheriques impose;  // options and environment
    // The remembered names, read at each start.
    std::function<ChoixPeripheriques()> memorise;
    // How the choice was resolved at the program's start (its absent
    // devices were reported then).
    ChoixResolu initial;
    Options_portaudio options;
  };
  CarteSonSysteme(Parametres parametres, Rapport& rapport);
  ~CarteSonSysteme() override;

  // Called around a new reading of PortAudio's device list, which only
  // happens once nothing else holds PortAudio (the monitor tone's stream):
  // true before, false after.
  void Ecoute_suspendue(std::function<void(bool)> suspendre) { suspendre_ = std::move(suspendre); }

  // Looks the devices up again by name (nothing is done while a stream is
  // open) and returns what they became.
  const ChoixResolu& Actualiser();
  const ChoixResolu& Choix() const { return choix_; }
  PeripheriqueSonPortAudio& Portaudio() { return portaudio_; }

  uint16_t Nombre_peripheriques(Sens sens) override;
  Code_son Capacites(Sens sens, uint32_t& formats) override;
  Code_son Ouvrir(Sens sens, const Format_son& format, std::size_t octets_par_bloc) override;
  Code_son Fermer(Sens sens) override;
  Code_son Demarrer(Sens sens) override;
  Code_son Arreter(Sens sens) override;
  bool Lire_bloc(std::span<uint8_t> bloc) override;
  std::size_t Lire_reste(std::span<uint8_t> bloc) override;
  Code_son Ecrire_bloc(std::span<const uint8_t> bloc) override;
  std::size_t Blocs_a_jouer() override;
  Code_son Etat(Sens sens) override;
  Compteur_blocs& Blocs_rendus(Sens sens) override;

 private:
  static std::size_t Indice(Sens sens) { return sens == Sens::Entree ? 0 : 1; }

  Parametres parametres_;
  Rapport& rapport_;
  PeripheriqueSonPortAudio portaudio_;
  ChoixResolu choix_;
  std::set<std::string> absents_signales_;
  std::function<void(bool)> suspendre_;
  bool ouvert_[2] = {false, false};
  Code_son panne_[2] = {Code_son::Succes, Code_son::Succes};
  std::unique_ptr<SurveillancePeripheriqueServeur> surveillance_[2];
};

}  // namespace vestral
