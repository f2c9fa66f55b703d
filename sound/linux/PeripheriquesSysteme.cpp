/*
 * Turns device names into what PortAudio and the sound server open, and wraps
 * PeripheriqueSonPortAudio as the program's sound card. Resoudre_choix takes each direction's
 * imposed name, or else its remembered one, and looks it up among the server's devices first, then
 * ALSA's; names found nowhere are collected as absent. Diriger_flux_serveur passes the server's
 * choice through PULSE_SOURCE and PULSE_SINK before PortAudio opens a stream. CarteSonSysteme
 * resolves the names again at each Ouvrir while no stream is open, watches each stream opened on a
 * named server device, and keeps a fault in panne_ that the block and start/stop calls check until
 * Fermer or the next Ouvrir clears it.
 */
#include "sound/linux/PeripheriquesSysteme.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <ostream>

#include "shell/Cp1252.h"

namespace vestral {
namespace {

// The PortAudio device through which streams reach the server; Resoudre_choix treats a capture
// device of this name in ALSA's list as the sign that the server can be reached.
constexpr char kPortaudio_serveur[] = "pulse";

// True when some device with channels in the asked direction matches motif by Nom_correspond; an
// empty list gives false.
bool Alsa_trouve(const std::vector<Description_peripherique>& alsa, bool capture,
                 const std::string& motif) {
  for (const auto& p : alsa)
    if ((capture ? p.entrees : p.sorties) > 0 && Nom_correspond(p.nom, motif)) return true;
  return false;
}

// The process's own value of a variable, as it was before the first change.
struct VariableDOrigine {
  // Reads the variable once, so a static instance keeps the value from before this program's first
  // change to it.
  explicit VariableDOrigine(const char* n) : nom(n) {
    const char* v = std::getenv(n);
    if (v) valeur = v;
  }
  // An empty choice restores the value read at construction, or removes the variable if there was
  // none, so choosing nothing undoes an earlier choice instead of leaving it in place.
  void Mettre(const std::string& choisi) const {
    if (!choisi.empty())
      setenv(nom, choisi.c_str(), 1);
    else if (valeur)
      setenv(nom, valeur->c_str(), 1);
    else
      unsetenv(nom);
  }
  const char* nom;
  std::optional<std::string> valeur;
};

}  // namespace

// With any server device, only the server's devices are listed, labelled by their descriptions.
// Otherwise each ALSA device goes to capture if it has input channels and to restitution if it has
// output channels, so a duplex device appears in both.
PeripheriquesMenus Lister_peripheriques_menus(const std::vector<PeripheriqueServeur>& serveur,
                                              const std::vector<Description_peripherique>& alsa) {
  PeripheriquesMenus menus;
  menus.serveur = !serveur.empty();
  if (menus.serveur) {
    for (const auto& p : serveur)
      (p.genre == GenrePeripherique::Capture ? menus.capture : menus.restitution)
          .push_back({p.nom, p.description});
    return menus;
  }
  for (const auto& p : alsa) {
    if (p.entrees > 0) menus.capture.push_back({p.nom, p.nom});
    if (p.sorties > 0) menus.restitution.push_back({p.nom, p.nom});
  }
  return menus;
}

// Example: impose.capture is empty and memorise.capture is "USB". If a server source matches,
// source_serveur takes its server name and choix.capture becomes "pulse" (empty when pulse is
// absent). Otherwise, if an ALSA capture device matches, "USB" is passed on as given. Otherwise
// "USB" goes into absents and choix.capture stays empty, which means the default device. An
// imposed name is passed on even when nothing matches it.
ChoixResolu Resoudre_choix(const ChoixPeripheriques& impose, const ChoixPeripheriques& memorise,
                           const std::vector<PeripheriqueServeur>& serveur,
                           const std::vector<Description_peripherique>& alsa) {
  ChoixResolu r;
  r.choix.lister = impose.lister;
  const bool pulse_present = Alsa_trouve(alsa, true, kPortaudio_serveur);
  // The references tie each direction's inputs to its fields in r, so a single loop fills all
  // three directions.
  struct Sens_choix {
    const std::string& impose;
    const std::string& memorise;
    GenrePeripherique genre;
    std::string& portaudio;
    std::string& serveur;
  } sens[] = {
      {impose.capture, memorise.capture, GenrePeripherique::Capture, r.choix.capture,
       r.source_serveur},
      {impose.restitution, memorise.restitution, GenrePeripherique::Restitution,
       r.choix.restitution, r.sortie_serveur},
      {impose.ecoute, memorise.ecoute, GenrePeripherique::Restitution, r.choix.ecoute,
       r.ecoute_serveur},
  };
  for (auto& s : sens) {
    const std::string& nom = s.impose.empty() ? s.memorise : s.impose;
    if (nom.empty()) continue;
    if (const auto* p = Choisir_peripherique_serveur(serveur, s.genre, nom)) {
      s.serveur = p->nom;
      // Without pulse in ALSA's list, an empty PortAudio name leaves the stream on PortAudio's
      // default device while the server name is still set.
      s.portaudio = pulse_present ? kPortaudio_serveur : "";
      // The monitor tone needs a named device to leave the PC speaker.
      if (&s == &sens[2] && s.portaudio.empty()) s.portaudio = "default";
    } else if (!s.impose.empty() || Alsa_trouve(alsa, s.genre == GenrePeripherique::Capture, nom)) {
      // The name is handed to PortAudio unchanged, so it is matched again by
      // Choisir_peripherique_portaudio when the stream opens.
      s.portaudio = nom;
    } else {
      r.absents.push_back(nom);
    }
  }
  return r;
}

// With no name in either set, both lists are skipped and the result has empty choices and no
// absents.
ChoixResolu Resoudre_choix(const ChoixPeripheriques& impose, const ChoixPeripheriques& memorise) {
  bool nomme = false;
  for (const auto* c : {&impose, &memorise})
    nomme |= !c->capture.empty() || !c->restitution.empty() || !c->ecoute.empty();
  if (!nomme) return Resoudre_choix(impose, memorise, {}, {});
  return Resoudre_choix(impose, memorise, Lister_peripheriques_serveur(),
                        Lister_peripheriques_son());
}

void Diriger_flux_serveur(const std::string& source, const std::string& sortie) {
  // Static, so the start values are read on the first call, before this function has changed
  // either variable.
  static const VariableDOrigine variable_source("PULSE_SOURCE");
  static const VariableDOrigine variable_sortie("PULSE_SINK");
  variable_source.Mettre(source);
  variable_sortie.Mettre(sortie);
}

// Without a server monitor device, the choice is opened and compared by PortAudio names. With one,
// both the monitor and the transmitter would open through the same PortAudio device, so they are
// compared by server names instead. The sink variable points at the monitor only while its stream
// opens, then is set back so that the card's later streams go to their own choice.
TonalitePortAudio::Ouverture Ouvrir_ecoute(const ChoixResolu& r) {
  if (r.ecoute_serveur.empty()) return Ouvrir_tonalite_son(r.choix.ecoute, r.choix.restitution);
  std::string sortie = r.sortie_serveur;
  // When no output is chosen, the server's default output is used for the comparison. If none is
  // flagged as default, sortie stays empty and cannot equal the non-empty ecoute_serveur.
  if (sortie.empty())
    for (const auto& p : Lister_peripheriques_serveur())
      if (p.genre == GenrePeripherique::Restitution && p.defaut) sortie = p.nom;
  if (r.ecoute_serveur == sortie) {
    TonalitePortAudio::Ouverture refus;
    refus.refus = true;
    refus.erreur = Message_refus_ecoute(r.ecoute_serveur);
    return refus;
  }
  Diriger_flux_serveur("", r.ecoute_serveur);  // the monitor's stream opens now
  // nullopt skips the PortAudio-level comparison, which would find the same pulse device on both
  // sides.
  auto ouverture = Ouvrir_tonalite_son(r.choix.ecoute, std::nullopt);
  Diriger_flux_serveur(r.source_serveur, r.sortie_serveur);
  return ouverture;
}

ChoixTonalite Choisir_ecoute(const ChoixResolu& r,
                             const std::function<std::unique_ptr<Tonalite>()>& haut_parleur) {
  // Hands Ouvrir_ecoute to Choisir_tonalite as its opener, so the server-aware comparison and
  // routing are used instead of the plain PortAudio ones.
  return Choisir_tonalite(r.choix, false, haut_parleur, [&r] { return Ouvrir_ecoute(r); });
}

std::string Message_peripherique_absent(const std::string& nom) {
  return Utf8_vers_cp1252("Le périphérique son « " + nom +
                          " » est absent : le périphérique par défaut est utilisé.");
}

namespace {
// Gives portaudio_ the starting choice when it is built, so its devices are chosen by name from
// the outset.
Options_portaudio Avec_choix(Options_portaudio options, const ChoixPeripheriques& choix) {
  options.choix = choix;
  return options;
}
}  // namespace

// Members initialise in declaration order: parametres_ is filled first, so portaudio_ and choix_
// read it and not the moved-from argument. Seeding absents_signales_ with the start's absents
// keeps Actualiser from reporting them a second time.
CarteSonSysteme::CarteSonSysteme(Parametres parametres, Rapport& rapport)
    : parametres_(std::move(parametres)),
      rapport_(rapport),
      portaudio_(Avec_choix(parametres_.options, parametres_.initial.choix)),
      choix_(parametres_.initial),
      absents_signales_(choix_.absents.begin(), choix_.absents.end()) {}

CarteSonSysteme::~CarteSonSysteme() {
  // The watches' threads end before the streams they look at.
  for (auto& s : surveillance_) s.reset();
}

// While either direction is open, the last resolution is returned unchanged. Otherwise the steps
// run in this order: reread the list if needed (with the monitor suspended), resolve the names,
// report new absents, direct the server, then choose the devices in PortAudio.
const ChoixResolu& CarteSonSysteme::Actualiser() {
  if (ouvert_[0] || ouvert_[1]) return choix_;
  // PortAudio's list first, so that the names are looked for in the
  // system's devices as they are now.
  const bool relire = portaudio_.Liste_a_relire();
  if (relire && suspendre_) suspendre_(true);
  if (relire) portaudio_.Choisir(choix_.choix);
  const ChoixPeripheriques memorise =
      parametres_.memorise ? parametres_.memorise() : ChoixPeripheriques{};
  // memorise is called on each refresh, so names saved since the last start are used.
  choix_ = Resoudre_choix(parametres_.impose, memorise);
  // A device reported absent is reported again only after it was seen back.
  std::set<std::string> absents(choix_.absents.begin(), choix_.absents.end());
  for (const auto& nom : absents)
    if (absents_signales_.count(nom) == 0) rapport_.Erreur(Message_peripherique_absent(nom));
  absents_signales_ = std::move(absents);
  Diriger_flux_serveur(choix_.source_serveur, choix_.sortie_serveur);
  // Runs even after the reread above, so PortAudio matches against the newly resolved names.
  portaudio_.Choisir(choix_.choix);
  if (relire && suspendre_) suspendre_(false);
  return choix_;
}

uint16_t CarteSonSysteme::Nombre_peripheriques(Sens sens) {
  return portaudio_.Nombre_peripheriques(sens);
}

Code_son CarteSonSysteme::Capacites(Sens sens, uint32_t& formats) {
  return portaudio_.Capacites(sens, formats);
}

// Actualiser first, so each open uses names checked against the devices present now. It does
// nothing if the other direction is already open.
Code_son CarteSonSysteme::Ouvrir(Sens sens, const Format_son& format, std::size_t octets_par_bloc) {
  (void)Actualiser();
  const Code_son code = portaudio_.Ouvrir(sens, format, octets_par_bloc);
  if (code != Code_son::Succes) return code;
  const std::size_t i = Indice(sens);
  ouvert_[i] = true;
  panne_[i] = Code_son::Succes;
  // nom is empty when the server's default is used or there is no server, and such a stream gets
  // no watch.
  const std::string& nom = sens == Sens::Entree ? choix_.source_serveur : choix_.sortie_serveur;
  // A stream left open only to see that the device can be had needs no watch.
  if (!nom.empty() && octets_par_bloc != 0) {
    // The watch's callback holds the address of PortAudio's counter. Fermer and the destructor
    // reset the watch before the stream it reports on is closed.
    Compteur_blocs* compteur = &portaudio_.Blocs_rendus(sens);
    surveillance_[i] = Surveiller_peripherique_serveur(
        sens == Sens::Entree ? GenrePeripherique::Capture : GenrePeripherique::Restitution, nom,
        [compteur] { compteur->Signaler(); });  // a thread waiting for a block looks again
  }
  return code;
}

// The watch is stopped first, so its callback no longer fires for this stream. The fault is
// cleared, so the next Ouvrir starts clean.
Code_son CarteSonSysteme::Fermer(Sens sens) {
  const std::size_t i = Indice(sens);
  surveillance_[i].reset();
  ouvert_[i] = false;
  panne_[i] = Code_son::Succes;
  return portaudio_.Fermer(sens);
}

// A fault, whether already kept or found by Etat now, refuses the start without calling PortAudio.
Code_son CarteSonSysteme::Demarrer(Sens sens) {
  if (const Code_son panne = Etat(sens); panne != Code_son::Succes) return panne;
  return portaudio_.Demarrer(sens);
}

// A failure from PortAudio is returned first; otherwise a kept fault is, so a stop after the
// device went still reports it as absent.
Code_son CarteSonSysteme::Arreter(Sens sens) {
  const Code_son code = portaudio_.Arreter(sens);
  const Code_son panne = panne_[Indice(sens)];
  return code == Code_son::Succes && panne != Code_son::Succes ? panne : code;
}

// Index 0 is the input. Once it has a fault, reads return false without reaching PortAudio.
// Lire_reste is not checked.
bool CarteSonSysteme::Lire_bloc(std::span<uint8_t> bloc) {
  return panne_[0] == Code_son::Succes && portaudio_.Lire_bloc(bloc);
}

std::size_t CarteSonSysteme::Lire_reste(std::span<uint8_t> bloc) {
  return portaudio_.Lire_reste(bloc);
}

// Index 1 is the output.
Code_son CarteSonSysteme::Ecrire_bloc(std::span<const uint8_t> bloc) {
  if (panne_[1] != Code_son::Succes) return panne_[1];
  return portaudio_.Ecrire_bloc(bloc);
}

std::size_t CarteSonSysteme::Blocs_a_jouer() {
  return portaudio_.Blocs_a_jouer();
}

// Checks in this order: kept fault, PortAudio's own state, then the watch. Once found, the absence
// is kept and returned without asking PortAudio until Fermer or Ouvrir clears it.
Code_son CarteSonSysteme::Etat(Sens sens) {
  const std::size_t i = Indice(sens);
  if (panne_[i] != Code_son::Succes) return panne_[i];
  const Code_son code = portaudio_.Etat(sens);
  if (code != Code_son::Succes || !surveillance_[i] || !surveillance_[i]->Disparu()) return code;
  // The server moved the stream off the chosen device: it is not to be
  // heard from (or played to) another one.
  (void)portaudio_.Arreter(sens);
  panne_[i] = Code_son::Peripherique_absent;
  return panne_[i];
}

Compteur_blocs& CarteSonSysteme::Blocs_rendus(Sens sens) {
  return portaudio_.Blocs_rendus(sens);
}

void Afficher_peripheriques_son(std::ostream& sortie, const ChoixPeripheriques& choix) {
  const auto serveur = Lister_peripheriques_serveur();
  const auto alsa = Lister_peripheriques_son();
  const PeripheriquesMenus menus = Lister_peripheriques_menus(serveur, alsa);
  // On a server, the menu name is looked up among the server's devices and their default flag is
  // used. On ALSA, the device with exactly that name gives its default flag for the direction.
  auto defaut = [&](const PeripheriqueMenu& p, bool capture) {
    if (menus.serveur) {
      const auto* s = Choisir_peripherique_serveur(
          serveur, capture ? GenrePeripherique::Capture : GenrePeripherique::Restitution, p.nom);
      return s && s->defaut;
    }
    for (const auto& a : alsa)
      if (a.nom == p.nom) return capture ? a.defaut_entree : a.defaut_sortie;
    return false;
  };
  auto liste = [&](const char* titre, const std::vector<PeripheriqueMenu>& peripheriques,
                   bool capture) {
    sortie << titre << "\n";
    if (peripheriques.empty()) sortie << "    (aucun)\n";
    for (const auto& p : peripheriques) {
      sortie << "  " << (defaut(p, capture) ? '*' : ' ') << ' ' << p.nom;
      // The label is added only when it differs from the name, which happens only for server
      // devices.
      if (p.libelle != p.nom) sortie << "  (" << p.libelle << ")";
      sortie << "\n";
    }
  };
  sortie << (menus.serveur ? "Périphériques son du serveur son"
                           : "Périphériques son (ALSA, sans serveur son)")
         << " (* = par défaut) ;\nchaque nom, ou une partie, vaut pour --capture, --playback, "
            "--monitor\net le menu « Périphériques son ».\n";
  liste("Réception (entrée son, --capture) :", menus.capture, true);
  liste("Émission (sortie son, --playback) :", menus.restitution, false);
  sortie << "Écoute (tonalité et bip, --monitor) : un périphérique d'émission ci-dessus autre "
            "que celui\nrelié à l'émetteur ; sans choix, le haut-parleur du PC.\n";

  // Resolved with no remembered names, so only the names given on the command line count. Its
  // absents are not printed.
  const ChoixResolu r = Resoudre_choix(choix, {}, serveur, alsa);
  // The server name when the choice resolved there. Otherwise, with no motif, the first menu
  // device flagged as default; with a motif, the first device that Nom_correspond accepts; with no
  // match, a text saying so.
  auto choisi = [&](const std::string& motif, const std::string& nom_serveur,
                    const std::vector<PeripheriqueMenu>& peripheriques,
                    bool capture) -> std::string {
    if (!nom_serveur.empty()) return nom_serveur;
    for (const auto& p : peripheriques)
      if (motif.empty() ? defaut(p, capture) : Nom_correspond(p.nom, motif)) return p.nom;
    return motif.empty() ? "par défaut" : "aucun ne correspond à « " + motif + " »";
  };
  sortie << "Capture : " << choisi(choix.capture, r.source_serveur, menus.capture, true) << "\n"
         << "Restitution : "
         << choisi(choix.restitution, r.sortie_serveur, menus.restitution, false) << "\n";
  // The monitor line appears only when a monitor name was given.
  if (!choix.ecoute.empty())
    sortie << "Écoute : " << choisi(choix.ecoute, r.ecoute_serveur, menus.restitution, false)
           << "\n";
}

}  // namespace vestral
