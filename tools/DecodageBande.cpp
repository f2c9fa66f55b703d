/*
 * Runs the band modes of vestral-decode when --all or --spots is asked for, and otherwise hands
 * the command line back. The options are parsed and checked against each other, then the single
 * audio file is read block by block into one band watch. With --spots the spots found are printed
 * after each block and once more at the end; with --all each decoded signal is printed after the
 * watch has finished. Option errors exit with 2, an unreadable file or a failed write with 1.
 */
#include "tools/DecodageBande.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "shell/Cp1252.h"
#include "shell/FormatSon.h"
#include "sound/FichierAudio.h"
#include "station/ServeurSpots.h"
#include "tools/LigneCommande.h"
#include "veille/VeilleBande.h"

namespace vestral {

// Starts with a newline so it stands apart when printed after the main usage; --help in a band
// mode prints it without that newline.
const char kUsage_bande[] =
    "\n"
    "Veille de bande (tous les signaux de 200 à 2700 Hz à la fois) :\n"
    "  --all                  décode chaque signal et écrit à la fin une ligne\n"
    "                         par signal, par fréquence croissante :\n"
    "                         HAUTEUR_HZ<TAB>MPM<TAB>RSB_DB<TAB>TEXTE\n"
    "  --spots                écrit une ligne de spot DX par indicatif entendu\n"
    "                         appeler (CQ) ou répondre (DX), au plus une par\n"
    "                         indicatif et fréquence en 10 minutes\n"
    "  --call INDICATIF       l'indicatif du veilleur (exigé par --spots)\n"
    "  --dial-khz F           fréquence du cadran en kHz, bande latérale\n"
    "                         supérieure : spot = cadran + hauteur ; sans elle,\n"
    "                         la hauteur seule en kHz\n"
    "  --start HH:MM          heure UTC du début de l'enregistrement (00:00 par\n"
    "                         défaut) ; l'heure d'un spot y ajoute sa position\n";

namespace {

constexpr char kNom[] = "vestral-decode";

// Always answers 2, the exit code of an option error, so callers can return it directly.
int Erreur(const std::string& message) {
  std::fprintf(stderr, "%s : %s\n(vestral-decode --help pour l'aide)\n", kNom, message.c_str());
  return 2;
}

// Accepts exactly HH:MM, hours 00 to 23 and minutes 00 to 59, as minutes since midnight: "14:30"
// gives 870, while "24:00" or "9:30" are refused and leave minutes untouched.
bool Heure(const std::string& texte, int& minutes) {
  if (texte.size() != 5 || texte[2] != ':') return false;
  for (const int i : {0, 1, 3, 4})
    if (texte[static_cast<std::size_t>(i)] < '0' || texte[static_cast<std::size_t>(i)] > '9')
      return false;
  const int h = (texte[0] - '0') * 10 + (texte[1] - '0');
  const int m = (texte[3] - '0') * 10 + (texte[4] - '0');
  if (h > 23 || m > 59) return false;
  minutes = h * 60 + m;
  return true;
}

}  // namespace

// The scan stops at "--", so a file named --all after it selects no band mode; without either
// flag, nullopt lets the single-signal decoder run.
std::optional<int> Decoder_bande(int argc, char** argv) {
  bool demande = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    demande = demande || std::strcmp(argv[i], "--all") == 0 || std::strcmp(argv[i], "--spots") == 0;
  }
  if (!demande) return std::nullopt;

  AnalyseurOptions app;
  bool tous = false, spots = false, aide = false;
  std::string indicatif, cadran, debut;
  Ajouter_drapeau(app, "-h,--help", aide);
  Ajouter_drapeau(app, "--all", tous);
  Ajouter_drapeau(app, "--spots", spots);
  app.add_option("--call", indicatif);
  app.add_option("--dial-khz", cadran);
  app.add_option("--start", debut);
  std::vector<std::string> fichiers;
  const Echec_options echec = Analyser_options(app, argc, argv, fichiers);
  using Genre = Echec_options::Genre;
  if (echec.genre == Genre::Inconnue)
    return Erreur("option inconnue ou sans objet avec --all et --spots : " + echec.argument);
  if (echec.genre == Genre::Valeur_manquante)
    return Erreur("l'option " + echec.argument + " attend une valeur");
  if (echec) return Erreur("l'option " + echec.argument + " ne prend pas de valeur");
  if (aide) {
    std::fputs(kUsage_bande + 1, stdout);
    return 0;
  }
  if (tous && spots) return Erreur("--all et --spots ne vont pas ensemble");
  // These only shape spot lines, so beside --all they are refused rather than ignored.
  if (tous && (app.count("--call") || app.count("--dial-khz") || app.count("--start")))
    return Erreur("--call, --dial-khz et --start vont avec --spots");

  ReglagesVeille reglages;
  reglages.garder_signaux_eteints = true;
  int minutes_debut = 0;
  if (spots) {
    if (!app.count("--call")) return Erreur("--spots demande l'indicatif du veilleur (--call)");
    // The spotter's call as the spot server takes one at login.
    for (char& c : indicatif)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!Indicatif_connexion_valide(indicatif))
      return Erreur("indicatif incorrect : " + indicatif + " (F4XYZ, F4XYZ-2, EA8/F4XYZ...)");
    reglages.indicatif_veilleur = indicatif;
    if (app.count("--dial-khz")) {
      char* fin = nullptr;
      const double khz = std::strtod(cadran.c_str(), &fin);
      // The empty check and the trailing-character check catch what strtod lets through; the
      // negated range test also refuses NaN, which fails every comparison: "7018.0" passes,
      // "7018k" and "nan" do not.
      if (cadran.empty() || *fin != '\0' || !(khz >= 0 && khz <= 1e8))
        return Erreur("fréquence de cadran incorrecte : " + cadran + " (kHz, par exemple 7018.0)");
      reglages.cadran_khz = khz;
    }
    if (app.count("--start") && !Heure(debut, minutes_debut))
      return Erreur("heure incorrecte : " + debut + " (HH:MM, UTC)");
  }
  if (fichiers.size() > 1) return Erreur("un seul fichier à la fois");
  if (fichiers.empty()) return Erreur("aucun fichier à décoder");

  LecteurAudio lecteur;
  const std::string erreur = lecteur.Ouvrir(fichiers.front());
  if (!erreur.empty()) {
    std::fprintf(stderr, "%s : %s : %s\n", kNom, fichiers.front().c_str(), erreur.c_str());
    return 1;
  }
  VeilleBande veille(reglages);
  std::vector<uint8_t> bloc(static_cast<std::size_t>(kTaille_bloc_reception));
  std::vector<SpotVeille> trouves;
  // A spot's minute is the start time plus its sample position in whole minutes: with --start
  // 14:30, a spot 150 s into the file gets 870 + 2 = 872. Clearing afterwards keeps spots from
  // being printed twice.
  auto Ecrire_spots = [&] {
    veille.Prendre_spots(trouves);
    for (const SpotVeille& s : trouves) {
      const int minutes =
          minutes_debut + static_cast<int>(s.position / (60 * kFrequence_echantillonnage_entree));
      std::printf("%s\n", Ligne_spot(s, reglages.indicatif_veilleur, minutes).c_str());
    }
    trouves.clear();
  };
  for (;;) {
    const std::size_t lus = lecteur.Lire(bloc);
    if (lus == 0) break;
    veille.Pousser(std::span<const uint8_t>(bloc.data(), lus));
    if (spots) Ecrire_spots();
  }
  veille.Terminer();
  if (spots) Ecrire_spots();
  if (tous) {
    for (const SignalVeille& s : veille.Signaux()) {
      // Text that is empty or only spaces is skipped; the rest is trimmed of spaces at both ends
      // and converted from CP1252 to UTF-8.
      std::string texte = s.texte;
      while (!texte.empty() && texte.back() == ' ') texte.pop_back();
      const std::size_t premier = texte.find_first_not_of(' ');
      if (premier == std::string::npos) continue;
      std::printf("%.1f\t%ld\t%ld\t%s\n", s.hauteur, std::lround(s.mots_par_minute),
                  std::lround(s.rapport_signal_bruit_db),
                  Cp1252_vers_utf8(texte.substr(premier)).c_str());
    }
  }
  // A failed flush of standard output turns into exit 1 rather than a silent success.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace vestral
