// vestral-skim: the headless band skimmer. Decodes every CW signal of the
// receiver's passband at once (the band watch, veille/VeilleBande), prints
// each spot as a DX-cluster spot line and serves the lines to the cluster
// clients connected to its telnet port (station/ServeurSpots).
//
// The samples come from a sound card, chosen by name as in vestral, or from
// a recording played at real time (or as fast as it reads). A sound card
// that fails or vanishes is reopened by name every few seconds; the program
// only ends on SIGINT or SIGTERM (or at the end of the recording).
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/Cp1252.h"
#include "shell/FormatSon.h"
#include "shell/Rapport.h"
#include "sound/ChoixPeripheriques.h"
#include "sound/FichierAudio.h"
#include "sound/linux/PeripheriqueSonPortAudio.h"
#include "station/ControlePoste.h"
#include "station/ServeurSpots.h"
#include "tools/LigneCommande.h"
#include "tools/OptionsPeripheriques.h"
#include "veille/VeilleBande.h"

namespace {

using namespace vestral;
using namespace std::chrono_literals;
using Horloge = std::chrono::steady_clock;

// Printed on stdout by --help and on stderr by Erreur_usage after every usage error, so any change
// to the options or exit codes below has to be mirrored in this text.
constexpr char kUsage[] =
    "Usage : vestral-skim --call INDICATIF (--capture NOM | --file FICHIER) [OPTIONS]\n"
    "Veille de bande sans écran : décode à la fois toutes les stations CW de la bande\n"
    "passante du récepteur, écrit chaque spot sur la sortie standard et le sert aux\n"
    "clients de cluster connectés à son port telnet.\n"
    "\n"
    "  --call INDICATIF          indicatif du veilleur, nommé dans les spots (F4XYZ\n"
    "                            devient F4XYZ-#) ; obligatoire\n"
    "  --capture NOM             carte son (partie du nom, voir --list-devices ; aussi\n"
    "                            VESTRAL_CAPTURE) ; par défaut celle du système\n"
    "  --list-devices            liste les périphériques son\n"
    "  --file FICHIER            un enregistrement au lieu de la carte son, joué en\n"
    "                            temps réel ; le programme s'arrête à sa fin\n"
    "  --fast                    avec --file : aussi vite qu'il se lit\n"
    "  --telnet [ADRESSE:]PORT   port telnet des clients de cluster (127.0.0.1:7300 par\n"
    "                            défaut ; 0.0.0.0:7300 ou [::]:7300 pour le réseau)\n"
    "  --dial-khz F              fréquence affichée du récepteur en kHz (bande latérale\n"
    "                            supérieure : le spot est à F + tonalité / 1000) ;\n"
    "                            sans --rig elle est obligatoire, avec --rig elle ne\n"
    "                            sert que tant que le poste n'a pas répondu\n"
    "  --rig MODELE              poste commandé par hamlib, dont la fréquence est lue\n"
    "                            chaque seconde (2 : rigctld sur le réseau)\n"
    "  --rig-device CHEMIN|HÔTE:PORT  liaison avec le poste\n"
    "  --rig-speed BAUDS         vitesse de la liaison série avec le poste\n"
    "  --help, --version\n"
    "\n"
    "Les clients reçoivent l'invite « Please enter your call: », puis, après leur\n"
    "indicatif, chaque spot ; « bye » ou « quit » les déconnecte.\n"
    "Codes de sortie : 0 arrêt normal (SIGINT, SIGTERM, fin du fichier), 1 fichier\n"
    "illisible ou port telnet indisponible, 2 option incorrecte.\n";

// Seconds between two attempts to reopen a sound card that failed.
constexpr auto kDelai_reouverture = 5s;
// Spots kept while the rig's dial is not known yet; the oldest go beyond.
constexpr std::size_t kSpots_en_attente_max = 1000;
// Longest wait for a capture block before the card is looked at.
constexpr auto kAttente_bloc = 1s;

// Written only by Signal_recu and polled by the read loops between blocks and during their waits,
// so a stop takes effect within one block, one kAttente_bloc wait or one 200 ms sleep, and the
// final Terminer and Diffuser still run.
volatile sig_atomic_t arret_demande = 0;

// Only sets the flag; all the stopping work is left to the loops that poll it.
void Signal_recu(int) {
  arret_demande = 1;
}

// The same handler serves SIGINT and SIGTERM, with no extra signals blocked while it runs and no
// flags set.
void Installer_signaux() {
  struct sigaction action {};
  action.sa_handler = Signal_recu;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM}) sigaction(s, &action, nullptr);
}

// Exit code 2 is the one the usage text gives for a wrong option; the message comes first, then
// the whole usage.
[[noreturn]] void Erreur_usage(const std::string& message) {
  std::fprintf(stderr, "vestral-skim : %s\n\n%s", message.c_str(), kUsage);
  std::exit(2);
}

// Accepts plain decimal digits only, so signs, spaces and decimals are refused; at most nine
// digits keeps std::stol within range. valeur is written even when the range check then fails,
// e.g. "5000000" against 1..4000000.
bool Entier(const std::string& texte, long minimum, long maximum, long& valeur) {
  if (texte.empty() || texte.size() > 9 ||
      texte.find_first_not_of("0123456789") != std::string::npos)
    return false;
  valeur = std::stol(texte);
  return valeur >= minimum && valeur <= maximum;
}

// The dial in kHz: digits with at most three decimals, up to 300 GHz.
std::optional<double> Cadran_khz(const std::string& texte) {
  // One dot at most, and not at either end: "7010.5" gives 7010.5, while ".5", "7010." and "1.2.3"
  // are refused before std::stod runs.
  if (texte.empty() || texte.size() > 16 ||
      texte.find_first_not_of("0123456789.") != std::string::npos ||
      std::count(texte.begin(), texte.end(), '.') > 1 || texte.front() == '.' ||
      texte.back() == '.')
    return std::nullopt;
  const double v = std::stod(texte);
  // Zero is refused; 300e6 kHz is the 300 GHz ceiling.
  if (v <= 0 || v > 300e6) return std::nullopt;
  return v;
}

// Minutes since UTC midnight, as Ligne_spot takes them: 14:07 UTC gives 14 * 60 + 7 = 847.
int Minutes_utc(std::time_t instant) {
  std::tm tm{};
  gmtime_r(&instant, &tm);
  return tm.tm_hour * 60 + tm.tm_min;
}

// Where the spots go: standard output and the telnet clients; the dial, from
// the rig when it answers, else the one given.
class Diffusion {
 public:
  // cadran is the --dial-khz value and may be empty; poste is null when no --rig was given.
  Diffusion(std::string veilleur, std::optional<double> cadran, ControlePoste* poste,
            ServeurSpots& serveur, Rapport& rapport)
      : veilleur_(std::move(veilleur)),
        cadran_(cadran),
        poste_(poste),
        serveur_(serveur),
        rapport_(rapport) {}

  // The spots the band watch has found; `instant`: the UTC time of each
  // one's sample position.
  template <typename Instant>
  void Diffuser(VeilleBande& veille, Instant instant) {
    // spots_ is only a scratch list: each call takes just the spots found since the previous call.
    spots_.clear();
    veille.Prendre_spots(spots_);
    if (poste_) poste_->Signaler(rapport_);
    // A dial read from the rig wins over --dial-khz; the rig gives Hz, so 7010000 becomes 7010.0
    // kHz.
    std::optional<double> cadran = cadran_;
    if (poste_)
      if (const auto hz = poste_->Frequence_hz()) cadran = static_cast<double>(*hz) / 1000;
    if (!cadran) {
      // No dial yet (the rig has not answered): the spots wait for it.
      if (!sans_cadran_signale_ && !spots_.empty())
        rapport_.Panneau(
            "La fréquence du poste n'est pas encore connue : les spots attendent sa "
            "première lecture."_cp);
      // Once set, the flag is never cleared, so the panel message appears once per run, at the
      // first non-empty batch with no dial.
      sans_cadran_signale_ = sans_cadran_signale_ || !spots_.empty();
      Garder(instant);
      // Only the newest kSpots_en_attente_max survive: with 1003 waiting, the first 3 are erased.
      if (en_attente_.size() > kSpots_en_attente_max)
        en_attente_.erase(en_attente_.begin(),
                          en_attente_.end() - static_cast<std::ptrdiff_t>(kSpots_en_attente_max));
      return;
    }
    // New spots are queued behind the waiting ones, so spots held while the dial was unknown go
    // out first, in the order they were found.
    Garder(instant);
    // The spot's frequency is an offset added to the dial: 0.7 over a 7010.0 kHz dial is announced
    // at 7010.7. Each line carries the time kept with its spot, not the time of publishing.
    for (auto& [spot, quand] : en_attente_) {
      spot.frequence_khz += *cadran;
      const std::string ligne = Ligne_spot(spot, veilleur_, Minutes_utc(quand));
      // The line is built in CP1252; stdout gets it converted to UTF-8, while the clients get the
      // CP1252 line as it is.
      std::printf("%s\n", Cp1252_vers_utf8(ligne).c_str());
      serveur_.Publier(ligne);
    }
    // Flushed only when something was printed, so piped output sees each spot at once.
    if (!en_attente_.empty()) std::fflush(stdout);
    en_attente_.clear();
  }

 private:
  // Stamps each new spot with the UTC time of its sample position and moves it into the waiting
  // list; spots_ is cleared on the next Diffuser.
  template <typename Instant>
  void Garder(Instant instant) {
    for (auto& spot : spots_) {
      const std::time_t quand = instant(spot.position);
      en_attente_.emplace_back(std::move(spot), quand);
    }
  }

  const std::string veilleur_;
  const std::optional<double> cadran_;
  ControlePoste* poste_;
  ServeurSpots& serveur_;
  Rapport& rapport_;
  std::vector<SpotVeille> spots_;
  // Spots with their UTC time, waiting for a dial; emptied on every call that has one.
  std::vector<std::pair<SpotVeille, std::time_t>> en_attente_;
  bool sans_cadran_signale_ = false;
};

// A recording, at real time or as fast as it reads. False when unreadable.
bool Lire_fichier(const std::string& chemin, bool vite, VeilleBande& veille, Diffusion& diffusion) {
  LecteurAudio lecteur;
  if (const std::string erreur = lecteur.Ouvrir(chemin); !erreur.empty()) {
    std::fprintf(stderr, "vestral-skim : %s : %s\n", chemin.c_str(), erreur.c_str());
    return false;
  }
  // Recording times are counted as if the recording began when the program started.
  const std::time_t debut_utc = std::time(nullptr);
  // Sample position over the sample rate gives whole seconds, truncated: position 3 × rate gives
  // debut_utc + 3.
  const auto instant = [debut_utc](int64_t position) {
    return debut_utc + static_cast<std::time_t>(position / kFrequence_echantillonnage_entree);
  };
  const auto debut = Horloge::now();
  // The last read may be shorter than a block, hence the span of n bytes rather than the whole
  // vector.
  std::vector<uint8_t> bloc(kTaille_bloc_reception);
  int64_t lus = 0;
  while (!arret_demande) {
    const std::size_t n = lecteur.Lire(bloc);
    // A read of zero bytes ends the recording.
    if (n == 0) break;
    veille.Pousser(std::span(bloc.data(), n));
    lus += static_cast<int64_t>(n);
    diffusion.Diffuser(veille, instant);
    // The pace counts one sample per byte and sleeps to an absolute deadline from the start, so
    // delays do not add up: after 2 × rate bytes, the wait ends at debut + 2 s.
    if (!vite)
      std::this_thread::sleep_until(
          debut + std::chrono::microseconds(lus * 1'000'000 / kFrequence_echantillonnage_entree));
  }
  // Terminer hands over what the band watch still holds, and one last Diffuser publishes it; this
  // also runs when a stop signal cut the recording short.
  veille.Terminer();
  diffusion.Diffuser(veille, instant);
  return true;
}

// The sound card, reopened by name when it fails or vanishes, until a stop
// signal.
void Capturer(const ChoixPeripheriques& choix, VeilleBande& veille, Diffusion& diffusion,
              Rapport& rapport) {
  PeripheriqueSonPortAudio carte({.choix = choix});
  // Unsigned 8-bit mono PCM at the input rate: one byte per sample, so bytes per second equals
  // samples per second.
  Format_son format;
  format.format = 1;  // PCM
  format.canaux = 1;
  format.echantillons_par_seconde = kFrequence_echantillonnage_entree;
  format.octets_par_seconde = kFrequence_echantillonnage_entree;
  format.alignement = 1;
  format.bits = 8;
  const std::string nom = choix.capture.empty() ? "par défaut"_cp : choix.capture;
  // Live spots are stamped with the wall clock at publishing; the sample position is ignored.
  const auto instant = [](int64_t) { return std::time(nullptr); };
  std::vector<uint8_t> bloc(kTaille_bloc_reception);
  bool en_panne = false;
  while (!arret_demande) {
    // The device is chosen again by name on every pass, so a card that came back under a new index
    // is found.
    carte.Choisir(choix);
    Code_son code = carte.Ouvrir(Sens::Entree, format, bloc.size());
    if (code == Code_son::Succes) code = carte.Demarrer(Sens::Entree);
    // On failure the card is closed and the outage is reported only once. Each retry then waits 5
    // s in 200 ms steps, so a stop signal ends the wait within 200 ms.
    if (code != Code_son::Succes) {
      (void)carte.Fermer(Sens::Entree);
      if (!en_panne)
        rapport.Erreur("Carte son de capture « "_cp + nom + " » absente ou refusée (code "_cp +
                       Numero(code) + ") : nouvel essai toutes les 5 secondes."_cp);
      en_panne = true;
      for (auto fin = Horloge::now() + kDelai_reouverture; !arret_demande && Horloge::now() < fin;)
        std::this_thread::sleep_for(200ms);
      continue;
    }
    if (en_panne)
      rapport.Panneau("Carte son de capture « "_cp + nom + " » retrouvée : "_cp +
                      Utf8_vers_cp1252(carte.Nom_peripherique(Sens::Entree)) + ".");
    else
      rapport.Panneau("Capture : "_cp + Utf8_vers_cp1252(carte.Nom_peripherique(Sens::Entree)));
    en_panne = false;
    // The count of blocks handed back so far, the baseline Attendre_au_dela waits beyond.
    uint64_t vu = carte.Blocs_rendus(Sens::Entree).Valeur();
    while (!arret_demande) {
      // Blocks are drained as long as any is ready; waiting only starts when none is left.
      if (carte.Lire_bloc(bloc)) {
        veille.Pousser(bloc);
        diffusion.Diffuser(veille, instant);
        continue;
      }
      // With no block ready, a failed device state leaves the inner loop: the card is stopped,
      // closed and then reopened by the outer loop.
      if (const Code_son etat = carte.Etat(Sens::Entree); etat != Code_son::Succes) {
        rapport.Erreur("Carte son de capture « "_cp + nom + " » perdue (code "_cp + Numero(etat) +
                       ") : nouvel essai toutes les 5 secondes."_cp);
        en_panne = true;
        break;
      }
      // Waits at most kAttente_bloc for the count to pass vu and takes the new count; after a
      // timeout the loop checks the stop flag and the card state again.
      vu = carte.Blocs_rendus(Sens::Entree).Attendre_au_dela(vu, kAttente_bloc);
    }
    (void)carte.Arreter(Sens::Entree);
    (void)carte.Fermer(Sens::Entree);
  }
  veille.Terminer();
  diffusion.Diffuser(veille, instant);
}

}  // namespace

int main(int argc, char** argv) {
  // Device choices come from the environment first; the command-line options declared below
  // override them.
  ChoixPeripheriques choix = Choix_depuis_environnement();
  AnalyseurOptions app;
  bool aide = false, version = false, vite = false;
  std::string fichier, telnet, indicatif, cadran, rig, rig_device, rig_speed;
  Ajouter_drapeau(app, "-h,--help", aide);
  Ajouter_drapeau(app, "--version", version);
  Ajouter_drapeau(app, "--fast", vite);
  app.add_option("--file", fichier);
  app.add_option("--telnet", telnet);
  app.add_option("--call", indicatif);
  app.add_option("--dial-khz", cadran);
  app.add_option("--rig", rig);
  app.add_option("--rig-device", rig_device);
  app.add_option("--rig-speed", rig_speed);
  Declarer_choix_peripheriques(app, choix);
  std::vector<std::string> operandes;
  const Echec_options echec = Analyser_options(app, argc, argv, operandes);
  using Genre = Echec_options::Genre;
  // Errors in the device options are reported before the other parse failures; any failure left
  // after the three named kinds is a value given to a flag.
  if (!Verifier_choix_peripheriques(echec, choix).empty()) Erreur_usage(choix.erreur);
  if (echec.genre == Genre::Inconnue) Erreur_usage("option inconnue : " + echec.argument);
  if (echec.genre == Genre::Valeur_manquante)
    Erreur_usage("l'option " + echec.argument + " attend une valeur");
  if (echec) Erreur_usage("l'option " + echec.argument + " ne prend pas de valeur");
  if (!operandes.empty()) Erreur_usage("argument inconnu : " + operandes.front());
  // Help, version and the device list come before the checks on required options, so they work
  // without --call.
  if (aide) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (version) {
    std::puts("vestral-skim " VESTRAL_VERSION);
    return 0;
  }
  if (choix.lister) {
    Afficher_peripheriques_son(std::cout, choix);
    return 0;
  }

  if (indicatif.empty()) Erreur_usage("--call est obligatoire (l'indicatif du veilleur)");
  if (!Indicatif_connexion_valide(indicatif))
    Erreur_usage("indicatif incorrect : " + indicatif + " (F4XYZ, F4XYZ-2, EA8/F4XYZ...)");
  // The callsign is uppercased before it reaches the server, the band watch and the spot lines.
  std::transform(indicatif.begin(), indicatif.end(), indicatif.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // --file takes the card's place (a capture device named in the environment
  // is then left aside); both on the command line are refused.
  if (!fichier.empty() && app.count("--capture")) Erreur_usage("--file et --capture s'excluent");
  if (vite && fichier.empty()) Erreur_usage("--fast ne vaut qu'avec --file");
  AdresseEcoute adresse;
  if (app.count("--telnet")) {
    std::string erreur;
    const auto a = Analyser_adresse_ecoute(telnet, erreur);
    if (!a) Erreur_usage(Cp1252_vers_utf8(erreur));
    adresse = *a;
  }
  std::optional<double> cadran_khz;
  if (app.count("--dial-khz")) {
    cadran_khz = Cadran_khz(cadran);
    if (!cadran_khz) Erreur_usage("fréquence incorrecte : " + cadran + " (en kHz, 7010.5)");
  }
  ReglagesPoste poste;
  long n = 0;
  if (!rig.empty()) {
    // "0" passes here but leaves modele at 0, which the checks below and the rig creation treat as
    // no rig.
    if (!Entier(rig, 0, 999999, n)) Erreur_usage("--rig attend un numéro de modèle hamlib");
    poste.modele = static_cast<int>(n);
  }
  if (!rig_device.empty()) poste.peripherique = rig_device;
  if (!rig_speed.empty()) {
    if (!Entier(rig_speed, 1, 4000000, n)) Erreur_usage("--rig-speed attend une vitesse en bauds");
    poste.vitesse = static_cast<int>(n);
  }
  // modele is still 0 only when --rig was absent or 0, so device and speed without a model are
  // refused.
  if (poste.modele == 0 && (!rig_device.empty() || !rig_speed.empty()))
    Erreur_usage("--rig-device et --rig-speed vont avec --rig");
  if (poste.modele == 0 && !cadran_khz)
    Erreur_usage("--dial-khz est obligatoire sans --rig (la fréquence du récepteur)");

  // Signals are only caught once every option has been accepted.
  Installer_signaux();
  RapportConsole rapport;
  ServeurSpots::Options options;
  options.adresse = adresse;
  // The server's station name: F4XYZ becomes F4XYZ-#, while F4XYZ-2 is kept as it is.
  options.station = indicatif.find('-') == std::string::npos ? indicatif + "-#" : indicatif;
  auto serveur = ServeurSpots::Ouvrir(options, rapport);
  // An empty result means the telnet port could not be opened; exit code 1, as the usage text
  // states.
  if (!serveur) return 1;
  std::fprintf(stderr, "vestral-skim : clients de cluster sur %s\n",
               Texte_adresse_ecoute({adresse.adresse, serveur->Port()}).c_str());
  std::unique_ptr<ControlePoste> controle;
  if (poste.modele != 0) controle = std::make_unique<ControlePoste>(Creer_poste_hamlib(), poste);

  ReglagesVeille reglages;
  reglages.indicatif_veilleur = indicatif;
  VeilleBande veille(reglages);
  // diffusion is declared after the server and the rig controller, so it is destroyed before the
  // objects it points to; controle.get() is null without --rig.
  Diffusion diffusion(indicatif, cadran_khz, controle.get(), *serveur, rapport);
  bool lu = true;
  if (!fichier.empty())
    lu = Lire_fichier(fichier, vite, veille, diffusion);
  else
    Capturer(choix, veille, diffusion, rapport);
  // The clients get every spot before the end.
  serveur->Arreter();
  // A capture run always ends with 0; only an unreadable recording gives 1.
  return lu ? 0 : 1;
}
