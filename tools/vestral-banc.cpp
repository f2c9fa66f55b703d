// vestral-banc: the test bench of the decoders. `generate` writes a
// recording of a known text under known conditions (noise, fading, static
// crashes, drift, chirp, a hand key, a second station, band noise alone)
// and the text beside it; `decode` decodes a recording with the sensitive
// decoder, through the decoder interface only; `band` writes a band of
// many stations for the skimmer, and the truth of each beside it.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "morse/BancEssai.h"
#include "morse/DecodeurSensible.h"
#include "shell/FONCTIONS_FICHIERS.h"
#include "shell/Rapport.h"
#include "sound/FichierAudio.h"

namespace {

using namespace vestral;

struct OptionsGeneration {
  std::string groupe = "awgn";
  std::string genre = "phrases";
  double snr = 0;
  // Set by the --snr callback in main, so an explicit 0 dB is told apart from no --snr, which
  // leaves each group its own default.
  bool snr_donne = false;
  double wpm = 20;
  double frequence = 0;  // 0: drawn from the seed
  int caracteres = 100;
  double duree = 60;  // noise alone
  uint32_t graine = 1;
  double etalement = 0;  // Hz
  bool oscillateur_manipule = false;
  std::string sortie;
};

// Any name other than the three listed, a misspelling included, falls back to Phrases.
GenreTexte Genre(const std::string& nom) {
  if (nom == "calls") return GenreTexte::Indicatifs;
  if (nom == "contest") return GenreTexte::Concours;
  if (nom == "groups") return GenreTexte::Groupes;
  return GenreTexte::Phrases;
}

// The conditions of each group; the seed draws what is left free.
ParametresBanc Parametres_groupe(const OptionsGeneration& o, double& frequence_voulue) {
  // Seeded from --seed alone, so a seed always yields the same conditions and text; every Tirer
  // call below consumes draws, so adding, removing or reordering one changes all later values for
  // that seed.
  std::mt19937 g(o.graine * 7919u + 17u);
  auto Tirer = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(g); };
  ParametresBanc p;
  p.graine = o.graine;
  StationBanc s;
  s.mots_par_minute = o.wpm;
  // The pitch is drawn only when --frequency is not given, so giving it changes the generator
  // state and therefore the text drawn next, even with the same seed.
  s.frequence = o.frequence > 0 ? o.frequence : std::round(Tirer(400, 1000));
  s.texte = Texte_banc(Genre(o.genre), o.caracteres, g);
  auto Snr = [&](double defaut) { return o.snr_donne ? o.snr : defaut; };
  // Twenty dB is what clean keeps; the other groups overwrite it with their own default unless
  // --snr was given.
  s.rapport_signal_bruit_db = Snr(20);
  const std::string& x = o.groupe;
  if (x == "clean") {
    p.bruit = false;
  } else if (x == "awgn") {
    s.rapport_signal_bruit_db = Snr(0);
  } else if (x == "fading") {
    s.rapport_signal_bruit_db = Snr(3);
    s.fading_db = Tirer(10, 20);
  } else if (x == "crashes") {
    s.rapport_signal_bruit_db = Snr(6);
    p.crepitements_par_seconde = Tirer(2, 5);
  } else if (x == "drift") {
    s.rapport_signal_bruit_db = Snr(6);
    // Drift of 20 to 40 Hz per minute, its sign drawn separately: a draw below 0.5 makes it
    // negative.
    s.derive_hz_par_minute = Tirer(20, 40) * (Tirer(0, 1) < 0.5 ? -1 : 1);
  } else if (x == "chirp") {
    s.rapport_signal_bruit_db = Snr(6);
    s.chirp_hz = Tirer(10, 30);
    s.montee_ms = 1;  // key clicks
  } else if (x == "hand") {
    s.rapport_signal_bruit_db = Snr(10);
    s.gigue = Tirer(0.15, 0.25);
    // A hand key: timing jitter drawn from 0.15 to 0.25, a dash-to-dot ratio from 2.5 to 4, and a
    // fixed speed variation.
    s.rapport_trait_point = Tirer(2.5, 4);
    s.variation_vitesse = 0.15;
  } else if (x == "second") {
    // Returns early with the wanted station first, because Generer and the printed frequency take
    // station 0 as the one whose text is the truth.
    s.rapport_signal_bruit_db = Snr(6);
    StationBanc autre;
    autre.texte = Texte_banc(Genre(o.genre), o.caracteres + 40, g);
    autre.mots_par_minute = std::round(Tirer(15, 30));
    // The second station sits 80 to 250 Hz either side of the wanted one: a wanted pitch of 700 Hz
    // with draws 120 and below 0.5 puts it at 580 Hz. It is 0 to 6 dB stronger, starts up to one
    // second later and sends 40 more characters.
    autre.frequence = s.frequence + Tirer(80, 250) * (Tirer(0, 1) < 0.5 ? -1 : 1);
    autre.rapport_signal_bruit_db = s.rapport_signal_bruit_db + Tirer(0, 6);
    autre.debut = Tirer(0, 1);
    p.stations.push_back(s);
    p.stations.push_back(autre);
    frequence_voulue = s.frequence;
    return p;
  } else if (x == "noise") {
    // Only this group uses --duration; no station is pushed, so the recording holds noise and
    // crashes alone and the wanted frequency is 0.
    p.duree = o.duree;
    p.crepitements_par_seconde = Tirer(1, 4);
    frequence_voulue = 0;
    s.texte.clear();
    return p;
  } else {
    // Thrown after parsing, so it is caught in main and reported like any other option error.
    throw CLI::ValidationError("--group", "groupe inconnu : " + x);
  }
  p.stations.push_back(s);
  frequence_voulue = s.frequence;
  return p;
}

// The phase of every station's carrier, whatever the group.
ParametresBanc Parametres_generation(const OptionsGeneration& o, double& frequence_voulue) {
  // Doppler spread and keyed oscillator are applied after the group has built its stations, so
  // they reach both stations of the second group.
  ParametresBanc p = Parametres_groupe(o, frequence_voulue);
  for (StationBanc& s : p.stations) {
    s.etalement_hz = o.etalement;
    s.oscillateur_manipule = o.oscillateur_manipule;
  }
  return p;
}

// Writes the WAV, then the wanted station's text beside it under the same stem, "runs/a.wav"
// giving "runs/a.txt", and prints the path, wanted pitch and SNR on one tab-separated line.
int Generer(const OptionsGeneration& o) {
  double frequence = 0;
  const ParametresBanc p = Parametres_generation(o, frequence);
  const std::vector<uint8_t> echantillons = Generer_banc(p);
  const std::string erreur = Ecrire_wav(o.sortie, echantillons);
  if (!erreur.empty()) {
    std::fprintf(stderr, "vestral-banc : %s\n", erreur.c_str());
    return 1;
  }
  // The truth beside the recording: the text of the wanted station.
  RapportConsole rapport;
  std::filesystem::path chemin(o.sortie);
  FichiersTexte fichiers(rapport, chemin.has_parent_path() ? chemin.parent_path() : ".");
  // With no station, as in the noise group, the truth is an empty line and the printed SNR 0.0.
  const std::string texte = p.stations.empty() ? std::string() : p.stations[0].texte;
  const std::string nom = chemin.stem().string() + ".txt";
  if (fichiers.Ecriture_fichier_texte(nom, texte + "\n")) return 1;
  std::printf("%s\t%.0f\t%.1f\n", o.sortie.c_str(), frequence,
              p.stations.empty() ? 0.0 : p.stations[0].rapport_signal_bruit_db);
  return 0;
}

struct OptionsBande {
  int stations = 16;
  double duree = 120;
  uint32_t graine = 1;
  std::string sortie;
};

// The truth, one line per station: pitch (Hz, at the start), speed, SNR,
// callsign, CQ or QSO, start and end (s), drift (Hz/min), fading depth (dB),
// the text sent.
int Generer_bande(const OptionsBande& o) {
  const BandeBanc bande = Bande_banc(o.stations, o.duree, o.graine);
  const std::vector<uint8_t> echantillons = Generer_banc(bande.parametres);
  const std::string erreur = Ecrire_wav(o.sortie, echantillons);
  if (!erreur.empty()) {
    std::fprintf(stderr, "vestral-banc : %s\n", erreur.c_str());
    return 1;
  }
  std::string verite =
      "# "
      "hauteur_hz\tmpm\trsb_db\tindicatif\tgenre\tdebut_s\tfin_s\tderive_hz_min\tfading_"
      "db\ttexte\n";
  // Station i and truth i are read together, so the two lists must describe the same stations in
  // the same order.
  for (std::size_t i = 0; i < bande.verites.size(); ++i) {
    const StationBanc& s = bande.parametres.stations[i];
    const VeriteStation& v = bande.verites[i];
    // Only the fixed fields go through the 160-byte buffer; the sent text is appended afterwards,
    // so its length is not bound by it.
    char ligne[160];
    std::snprintf(ligne, sizeof ligne, "%.1f\t%.0f\t%.0f\t%s\t%s\t%.2f\t%.2f\t%.1f\t%.1f\t",
                  s.frequence, s.mots_par_minute, s.rapport_signal_bruit_db, v.indicatif.c_str(),
                  v.appel ? "CQ" : "QSO", s.debut, v.fin, s.derive_hz_par_minute, s.fading_db);
    verite += ligne + s.texte + "\n";
  }
  RapportConsole rapport;
  std::filesystem::path chemin(o.sortie);
  FichiersTexte fichiers(rapport, chemin.has_parent_path() ? chemin.parent_path() : ".");
  if (fichiers.Ecriture_fichier_texte(chemin.stem().string() + ".truth", verite)) return 1;
  std::printf("%s\t%zu stations\n", o.sortie.c_str(), bande.verites.size());
  return 0;
}

struct OptionsDecodage {
  std::string fichier;
  int frequence = 0;
  int vitesse = 0;
  std::string bande = "narrow";
  bool mesure = false;
  int repetitions = 1;
};

int Decoder(const OptionsDecodage& o) {
  const LectureAudio lecture = Lire_fichier_audio(o.fichier);
  if (!lecture.erreur.empty()) {
    std::fprintf(stderr, "vestral-banc : %s\n", lecture.erreur.c_str());
    return 1;
  }
  ParametresDecodeur p;
  p.frequence = o.frequence;
  p.vitesse = o.vitesse;
  // Anything but wide means the narrow band; the option check in main limits it to those two
  // words.
  p.bande_etroite = o.bande != "wide";
  DecodeurSensible sensible(p);
  DecodeurMorse& decodeur = sensible;
  std::string texte;
  std::vector<EvenementDecodeur> evenements;
  const auto debut = std::chrono::steady_clock::now();
  for (int r = 0; r < o.repetitions; ++r) {
    // Each repetition starts from a reset decoder and empty text, so only the last repetition's
    // text is printed.
    decodeur.Reinitialiser();
    texte.clear();
    // Pushed a capture block at a time, as the transceiver does.
    const std::span<const uint8_t> tout(lecture.echantillons);
    // 3675 samples is a third of a second at the 11025 per second the timing below uses; the last
    // block takes whatever is left.
    for (std::size_t i = 0; i < tout.size(); i += 3675) {
      decodeur.Pousser(tout.subspan(i, std::min<std::size_t>(3675, tout.size() - i)));
      // Events are cleared before each take so only this block's are scanned; only character
      // events are kept, their value as one byte of text.
      evenements.clear();
      decodeur.Prendre_evenements(evenements);
      for (const auto& e : evenements)
        if (e.type == TypeEvenement::Caractere) texte += static_cast<char>(e.valeur);
    }
    decodeur.Terminer();
    evenements.clear();
    decodeur.Prendre_evenements(evenements);
    for (const auto& e : evenements)
      if (e.type == TypeEvenement::Caractere) texte += static_cast<char>(e.valeur);
  }
  const double secondes =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
  std::printf("%s\n", texte.c_str());
  if (o.mesure) {
    // Recording seconds are repetitions times samples over 11025: a 60 s file with --repeat 10 is
    // 600 s, and decoded in 2 s that prints 300 times real time.
    const double audio = o.repetitions * lecture.echantillons.size() / 11025.0;
    std::fprintf(stderr, "%.1f s d'enregistrement en %.3f s : %.0f fois le temps réel\n", audio,
                 secondes, audio / secondes);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Banc d'essai des décodeurs : enregistrements de test et décodage sensible."};
  app.require_subcommand(1);

  OptionsGeneration g;
  CLI::App* generer =
      app.add_subcommand("generate", "écrit un enregistrement de test et son texte (.txt)");
  generer
      ->add_option("--group", g.groupe,
                   "clean, awgn, fading, crashes, drift, chirp, hand, second, noise")
      ->capture_default_str();
  generer->add_option("--text", g.genre, "calls, contest, phrases, groups")->capture_default_str();
  generer->add_option("--snr", g.snr, "rapport signal/bruit en dB (ton sur bruit dans 2500 Hz)")
      ->each([&](const std::string&) { g.snr_donne = true; });
  generer->add_option("--wpm", g.wpm, "vitesse en mots par minute")
      ->check(CLI::Range(5, 60))
      ->capture_default_str();
  generer->add_option("--frequency", g.frequence, "hauteur en Hz (par défaut tirée de la graine)");
  generer->add_option("--chars", g.caracteres, "longueur du texte")
      ->check(CLI::Range(1, 100000))
      ->capture_default_str();
  generer->add_option("--duration", g.duree, "durée du bruit seul, en secondes")
      ->check(CLI::Range(1, 3600))
      ->capture_default_str();
  generer->add_option("--seed", g.graine, "graine")->capture_default_str();
  generer
      ->add_option("--doppler", g.etalement,
                   "étalement Doppler du trajet en Hz : la phase de la porteuse erre (0 : aucun)")
      ->check(CLI::Range(0.0, 20.0))
      ->capture_default_str();
  generer->add_flag("--keyed-oscillator", g.oscillateur_manipule,
                    "oscillateur manipulé : chaque appui part d'une phase tirée au hasard");
  generer->add_option("-o,--output", g.sortie, "fichier WAV écrit")->required();

  OptionsDecodage d;
  CLI::App* decoder =
      app.add_subcommand("decode", "décode un enregistrement avec le décodeur sensible");
  decoder->add_option("file", d.fichier, "enregistrement")->required();
  decoder->add_option("--frequency", d.frequence, "fréquence accordée en Hz (0 : cherchée)")
      ->check(CLI::Range(0, 2700));
  decoder->add_option("--speed", d.vitesse, "vitesse de départ en mots par minute (0 : apprise)")
      ->check(CLI::Range(0, 60));
  decoder->add_option("--band", d.bande, "narrow (±30 Hz) ou wide (±300 Hz)")
      ->check(CLI::IsMember({"narrow", "wide"}));
  decoder->add_flag("--bench", d.mesure, "mesure le temps de calcul (sur la sortie d'erreur)");
  decoder->add_option("--repeat", d.repetitions, "décode autant de fois (pour la mesure)")
      ->check(CLI::Range(1, 1000));

  OptionsBande b;
  CLI::App* bande = app.add_subcommand(
      "band", "écrit l'enregistrement d'une bande de plusieurs stations et leur vérité (.truth)");
  bande->add_option("--stations", b.stations, "nombre de stations")
      ->check(CLI::Range(1, 30))
      ->capture_default_str();
  bande->add_option("--duration", b.duree, "durée en secondes")
      ->check(CLI::Range(10, 3600))
      ->capture_default_str();
  bande->add_option("--seed", b.graine, "graine")->capture_default_str();
  bande->add_option("-o,--output", b.sortie, "fichier WAV écrit")->required();

  // Parse errors, --help and a missing subcommand end here with CLI11's own exit code.
  CLI11_PARSE(app, argc, argv);
  // Catches the unknown-group error thrown while building the parameters, after parsing is over.
  try {
    if (generer->parsed()) return Generer(g);
    if (bande->parsed()) return Generer_bande(b);
    // With exactly one subcommand required, reaching here means decode was chosen.
    return Decoder(d);
  } catch (const CLI::Error& e) {
    return app.exit(e);
  }
}
