// vestral-decode: decodes the Morse of a recording with a decoder of the
// transceiver (the classic chain by default, or the sensitive decoder), and
// prints the text.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "morse/ChaineReception.h"
#include "morse/ChoixDecodeur.h"
#include "shell/Cp1252.h"
#include "sound/FichierAudio.h"
#include "tools/DecodageBande.h"
#include "tools/LigneCommande.h"

namespace {

// The exit codes it lists are the ones main and the band modes return: 2 through Erreur_usage, 1
// for an unreadable file or a failed flush.
constexpr char kUsage[] =
    "Usage : vestral-decode [OPTIONS] FICHIER\n"
    "Décode le Morse d'un enregistrement et écrit le texte sur la sortie standard.\n"
    "\n"
    "  --decoder classic|sensitive\n"
    "                         décodeur : classique (par défaut), ou sensible pour\n"
    "                         les signaux faibles, le fading et les manipulations\n"
    "                         à la main (il trouve lui-même la hauteur et la\n"
    "                         vitesse)\n"
    "  --frequency HZ         fréquence de la tonalité, 200 à 2700 Hz ; par défaut\n"
    "                         elle est trouvée dans l'enregistrement : le spectre\n"
    "                         entier de chaque bloc d'un tiers de seconde (de 512\n"
    "                         blocs répartis sur un enregistrement plus long) est\n"
    "                         cumulé, la raie la plus forte entre 200 et 2700 Hz est\n"
    "                         retenue et affinée par le barycentre de neuf raies,\n"
    "                         comme un clic d'accord sur le spectre ; le décodeur\n"
    "                         sensible, sans --frequency, cherche lui-même le signal\n"
    "                         manipulé le plus fort entre 200 et 2700 Hz\n"
    "  --speed auto|WPM       vitesse de réception : automatique (par défaut) ou\n"
    "                         10 à 54 mots par minute ; pour le décodeur sensible,\n"
    "                         5 à 60, une indication d'où partir (la vitesse est\n"
    "                         ensuite apprise du signal)\n"
    "  --threshold auto|N     seuil de détection : automatique (par défaut) ou une\n"
    "                         valeur de 1 à 65535 (1600, 800, 400, 200, 100, 50, 16\n"
    "                         pour les boutons 100 à 1 de la fenêtre) ; sans effet\n"
    "                         sur le décodeur sensible\n"
    "  --band narrow|wide     largeur du filtre : étroite ±60 Hz (par défaut) ou\n"
    "                         large ±300 Hz ; pour le décodeur sensible, jusqu'où\n"
    "                         chercher autour de --frequency (±30 ou ±300 Hz)\n"
    "  --times                un caractère par ligne, précédé de son instant en\n"
    "                         secondes dans l'enregistrement\n"
    "  --help, --version\n"
    "\n"
    "Formats lus : ceux de libsndfile (WAV, FLAC, OGG...), 8/16/24 bits ou\n"
    "flottants, mono ou plusieurs voies mélangées, à toute fréquence\n"
    "d'échantillonnage (convertie en 11025 Hz).\n"
    "Codes de sortie : 0 succès, 1 fichier illisible, 2 option incorrecte.\n";

// Never returns: prints the message and the full usage on standard error and exits with 2, so the
// checks below need no else branches.
[[noreturn]] void Erreur_usage(const std::string& message) {
  std::fprintf(stderr, "vestral-decode : %s\n\n%s", message.c_str(), kUsage);
  std::exit(2);
}

// Takes plain decimal digits only, no sign or spaces, at most nine of them so the value cannot
// overflow even a 32-bit long; "0450" with 200 to 2700 gives 450, while "-5", "+450" and "3000"
// are refused and leave valeur untouched.
bool Entier(std::string_view texte, long minimum, long maximum, long& valeur) {
  if (texte.empty() || texte.size() > 9) return false;
  long v = 0;
  for (char c : texte) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < minimum || v > maximum) return false;
  valeur = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The band modes get the command line first; when they answer a code, it is the exit code and
  // nothing below runs.
  if (const auto code = vestral::Decoder_bande(argc, argv)) return *code;
  vestral::ParametresReception parametres;
  bool frequence_donnee = false;
  bool instants = false;

  vestral::AnalyseurOptions app;
  bool aide = false, version = false;
  std::string frequence, vitesse, seuil, bande, decodeur = "classic";
  vestral::Ajouter_drapeau(app, "-h,--help", aide);
  vestral::Ajouter_drapeau(app, "--version", version);
  vestral::Ajouter_drapeau(app, "--times", instants);
  app.add_option("--frequency", frequence);
  app.add_option("--speed", vitesse);
  app.add_option("--threshold", seuil);
  app.add_option("--band", bande);
  app.add_option("--decoder", decodeur);
  std::vector<std::string> fichiers;
  const vestral::Echec_options echec = vestral::Analyser_options(app, argc, argv, fichiers);
  using Genre = vestral::Echec_options::Genre;
  if (echec.genre == Genre::Inconnue) Erreur_usage("option inconnue : " + echec.argument);
  if (echec.genre == Genre::Valeur_manquante)
    Erreur_usage("l'option " + echec.argument + " attend une valeur");
  if (echec) Erreur_usage("l'option --times ne prend pas de valeur");
  // The help shows the single-signal usage followed by the band modes' part.
  if (aide) {
    std::fputs(kUsage, stdout);
    std::fputs(vestral::kUsage_bande, stdout);
    return 0;
  }
  if (version) {
    std::puts("vestral-decode " VESTRAL_VERSION);
    return 0;
  }
  // The decoder is settled first because the accepted speed range below depends on it.
  const auto type = vestral::Decodeur_depuis_option(decodeur);
  if (!type) Erreur_usage("décodeur incorrect : " + decodeur + " (classic ou sensitive)");
  const bool sensible = *type == vestral::TypeDecodeur::Sensible;
  long n = 0;
  if (app.count("--frequency")) {
    if (!Entier(frequence, 200, 2700, n))
      Erreur_usage("fréquence incorrecte : " + frequence + " (200 à 2700 Hz)");
    parametres.frequence = static_cast<int>(n);
    frequence_donnee = true;
  }
  if (app.count("--speed")) {
    // "auto" maps to 0; otherwise the bounds come from the chosen decoder, matching the ranges
    // named in the error message.
    if (vitesse == "auto")
      parametres.vitesse = 0;
    else if (Entier(vitesse, sensible ? vestral::kVitesse_min_sensible : vestral::kVitesse_min,
                    sensible ? vestral::kVitesse_max_sensible : vestral::kVitesse_max, n))
      parametres.vitesse = static_cast<int>(n);
    else
      Erreur_usage("vitesse incorrecte : " + vitesse +
                   (sensible ? " (auto, ou 5 à 60 mots par minute)"
                             : " (auto, ou 10 à 54 mots par minute)"));
  }
  if (app.count("--threshold")) {
    if (seuil == "auto")
      parametres.seuil = 0;
    else if (Entier(seuil, 1, 65535, n))
      parametres.seuil = static_cast<int>(n);
    else
      Erreur_usage("seuil incorrect : " + seuil + " (auto, ou 1 à 65535)");
  }
  // Only narrow and wide are accepted; without --band the parameters keep the value
  // ParametresReception starts with.
  if (app.count("--band")) {
    if (bande == "narrow")
      parametres.bande_etroite = true;
    else if (bande == "wide")
      parametres.bande_etroite = false;
    else
      Erreur_usage("bande incorrecte : " + bande + " (narrow ou wide)");
  }
  // Several files or none are option errors, exit 2, before any file is opened.
  if (fichiers.size() > 1) Erreur_usage("un seul fichier à la fois");
  if (fichiers.empty()) Erreur_usage("aucun fichier à décoder");
  // Points into the vector, which lives until main returns, so the pointer stays valid for the
  // error message below.
  const char* fichier = fichiers.front().c_str();

  vestral::LecteurAudio lecteur;
  const std::string erreur = lecteur.Ouvrir(fichier);
  if (!erreur.empty()) {
    std::fprintf(stderr, "vestral-decode : %s : %s\n", fichier, erreur.c_str());
    return 1;
  }
  // Reads the file sequentially from its current position; the decoders pull their samples through
  // it.
  const vestral::SourceEchantillons source = [&](std::span<uint8_t> destination) {
    return lecteur.Lire(destination);
  };
  // Without --frequency the sensitive decoder gets 0 and searches the band itself, while the
  // classic chain needs a pitch found first.
  if (sensible && !frequence_donnee) {
    parametres.frequence = 0;  // the decoder searches the band
  } else if (!frequence_donnee) {
    // The search reads at positions of its choosing across the whole length, so the reader is
    // rewound afterwards and the sequential source starts again from the first sample.
    const double trouvee = vestral::Trouver_frequence(
        [&](int64_t debut, std::span<uint8_t> destination) {
          return lecteur.Lire_a(debut, destination);
        },
        lecteur.Nombre_echantillons());
    // Rounded to the nearest hertz: a pitch found at 702.6 Hz tunes the chain to 703.
    parametres.frequence = static_cast<int>(std::lround(trouvee));
    lecteur.Rembobiner();
  }

  // The sensitive decoder is built from the same parameters and fed the same source as the classic
  // chain.
  const auto caracteres = sensible ? vestral::Decoder_echantillons(
                                         *vestral::Creer_decodeur_sensible(parametres), source)
                                   : vestral::Decoder_echantillons(source, parametres);
  std::string texte;
  for (const auto& c : caracteres) {
    // Each character is converted from CP1252 to UTF-8 on its own, so a byte above 127 may become
    // several bytes of output.
    const std::string lettre =
        vestral::Cp1252_vers_utf8(std::string(1, static_cast<char>(c.caractere)));
    if (instants) {
      // The position is a sample count, so dividing by the input rate gives seconds, printed to
      // the millisecond.
      std::printf("%.3f %s\n",
                  static_cast<double>(c.position) / vestral::kFrequence_echantillonnage_entree,
                  lettre.c_str());
    } else {
      texte += lettre;
    }
  }
  // Without --times the whole text is printed at once, on one line.
  if (!instants) std::printf("%s\n", texte.c_str());
  // A failed flush of standard output turns into exit 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}
