// The band skimmer: its filter bank, the signals it finds on a small known
// band, the callsigns it recognises, the spots it lets out and their line,
// and vestral-decode's band modes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "morse/BancEssai.h"
#include "sound/FichierAudio.h"
#include "veille/Canaliseur.h"
#include "veille/IndicatifsEntendus.h"
#include "veille/VeilleBande.h"

namespace vestral {
namespace {

// The power of each bin for a steady sine of amplitude `a` at `frequence`.
std::vector<float> Reponse(double frequence, double a) {
  Canaliseur canaliseur(200, 2700);
  for (int i = 0; i < 4 * Canaliseur::kTaille; ++i)
    (void)canaliseur.Pousser(
        static_cast<float>(a * std::sin(2 * std::numbers::pi * frequence * i / 11025.0)));
  const auto p = canaliseur.Puissances();
  return {p.begin(), p.end()};
}

TEST(Canaliseur, UneTonaliteDansSaCaseEtSesVoisines) {
  Canaliseur reference(200, 2700);
  const int k = reference.Case_de(1000);
  const double centre = reference.Frequence_case(k);
  EXPECT_NEAR(centre, 1000, Canaliseur::Largeur_case() / 2);
  // On a bin: its own mean power there, a quarter (-6 dB) in each
  // neighbour (the Hann window), nothing two bins off and beyond.
  const std::vector<float> p = Reponse(centre, 0.5);
  const auto i = static_cast<std::size_t>(k);
  EXPECT_NEAR(p[i], 0.125, 0.125 * 0.01);
  EXPECT_NEAR(p[i - 1], 0.125 / 4, 0.125 * 0.01);
  EXPECT_NEAR(p[i + 1], 0.125 / 4, 0.125 * 0.01);
  for (std::size_t j = 0; j < p.size(); ++j) {
    if (j + 2 <= i || j >= i + 2) {
      EXPECT_LT(p[j], 0.125 * 1e-4) << "case " << j;
    }
  }
  // Halfway between two bins: both alike, 1.4 dB down.
  const std::vector<float> m = Reponse(centre + Canaliseur::Largeur_case() / 2, 0.5);
  EXPECT_NEAR(m[i], m[i + 1], m[i] * 0.01);
  EXPECT_NEAR(10 * std::log10(m[i] / 0.125), -1.42, 0.1);
  // The band's edges: 200 to 2700 Hz held.
  EXPECT_LE(reference.Frequence_case(0), 200);
  EXPECT_GE(reference.Frequence_case(reference.Nombre_cases() - 1), 2700);
}

// A small known band: A calls CQ, pauses 15 s and calls again on the same
// pitch; B starts late; C stops early, long before the end.
ParametresBanc Petite_bande() {
  ParametresBanc p;
  p.graine = 5;
  p.duree = 52;
  p.echelle_efficace = true;
  StationBanc a;
  a.texte = "CQ CQ DE F5ABC F5ABC K CQ CQ DE F5ABC F5ABC K";
  a.frequence = 620;
  a.mots_par_minute = 22;
  a.rapport_signal_bruit_db = 10;
  a.debut = 1;
  a.pauses.push_back({a.texte.find(" K") + 2, 15.0});
  StationBanc b;
  b.texte = "F5ABC DE DL1XYZ DL1XYZ UR RST 579 579 NAME IS HANS F5ABC DE DL1XYZ KN";
  b.frequence = 1180;
  b.mots_par_minute = 25;
  b.rapport_signal_bruit_db = 6;
  b.debut = 12;
  StationBanc c;
  c.texte = "CQ TEST OK1RR OK1RR CQ TEST OK1RR";
  c.frequence = 1900;
  c.mots_par_minute = 28;
  c.rapport_signal_bruit_db = 12;
  c.debut = 2;
  p.stations = {a, b, c};
  return p;
}

TEST(VeilleBande, TrouveLesSignauxGardeUneStationQuiSeTaitEtFermeLesMorts) {
  const std::vector<uint8_t> bande = Generer_banc(Petite_bande());
  ReglagesVeille reglages;
  reglages.indicatif_veilleur = "F4XYZ";
  reglages.cadran_khz = 7010.0;
  VeilleBande veille(reglages);
  // Pushed in uneven pieces, as any source would.
  std::size_t i = 0;
  for (std::size_t n = 1; i < bande.size(); n = n * 3 % 5000 + 7) {
    const std::size_t m = std::min(n, bande.size() - i);
    veille.Pousser(std::span<const uint8_t>(bande).subspan(i, m));
    i += m;
  }
  EXPECT_EQ(veille.Echantillons_pousses(), static_cast<int64_t>(bande.size()));
  std::vector<SignalVeille> signaux = veille.Signaux();
  ASSERT_EQ(signaux.size(), 3u);
  const std::array<double, 3> hauteurs = {620, 1180, 1900};
  for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(signaux[k].hauteur, hauteurs[k], 8) << k;
  // A paused between its two calls and stayed one signal with both calls.
  EXPECT_EQ(signaux[0].indicatif, "F5ABC");
  EXPECT_NE(signaux[0].texte.find("DE F5ABC F5ABC K"), std::string::npos) << signaux[0].texte;
  EXPECT_NE(signaux[0].texte.rfind("DE F5ABC F5ABC K"), signaux[0].texte.find("DE F5ABC F5ABC K"))
      << signaux[0].texte;
  EXPECT_EQ(signaux[1].indicatif, "DL1XYZ");
  EXPECT_GT(signaux[1].debut, 10 * 11025);
  // B was found late: what its decoder read of the noise before it started
  // printed nothing; its text starts with its first call, read again once
  // the decoder knew the fist.
  EXPECT_EQ(signaux[1].texte.rfind("F5ABC DE DL1XYZ", 0), 0u) << signaux[1].texte;
  // C went silent some 40 s before the end: closed, its text kept.
  EXPECT_TRUE(signaux[0].vivant);
  EXPECT_FALSE(signaux[2].vivant);
  EXPECT_NE(signaux[2].texte.find("OK1RR"), std::string::npos) << signaux[2].texte;
  for (const SignalVeille& s : signaux) {
    EXPECT_NEAR(s.rapport_signal_bruit_db,
                s.hauteur < 700    ? 10
                : s.hauteur < 1500 ? 6
                                   : 12,
                4)
        << s.hauteur;
    EXPECT_GT(s.mots_par_minute, 18);
  }
  // Identifiers differ and stay.
  EXPECT_NE(signaux[0].identifiant, signaux[1].identifiant);

  veille.Terminer();
  std::vector<SpotVeille> spots;
  veille.Prendre_spots(spots);
  ASSERT_EQ(spots.size(), 3u);
  for (const SpotVeille& s : spots) {
    if (s.indicatif == "F5ABC") {
      EXPECT_EQ(s.genre, GenreSpot::Appel);
      EXPECT_NEAR(s.frequence_khz, 7010.6, 0.051);
    } else if (s.indicatif == "DL1XYZ") {
      EXPECT_EQ(s.genre, GenreSpot::Reponse);
      EXPECT_NEAR(s.frequence_khz, 7011.2, 0.051);
    } else {
      EXPECT_EQ(s.indicatif, "OK1RR");
      EXPECT_EQ(s.genre, GenreSpot::Appel);
    }
  }
  // Taken once.
  spots.clear();
  veille.Prendre_spots(spots);
  EXPECT_TRUE(spots.empty());
  std::vector<LigneSpectreVeille> lignes;
  veille.Prendre_spectre(lignes);
  EXPECT_FALSE(lignes.empty());
  EXPECT_EQ(lignes.back().puissances_db.size(), static_cast<std::size_t>(veille.Nombre_cases()));
}

TEST(VeilleBande, LeBruitSeulNeDonneRien) {
  ParametresBanc p;
  p.duree = 60;
  p.graine = 3;
  p.stations.push_back({});  // a station with nothing to send sets the scale
  const std::vector<uint8_t> bruit = Generer_banc(p);
  VeilleBande veille(ReglagesVeille{});
  veille.Pousser(bruit);
  veille.Terminer();
  std::size_t caracteres = 0;
  for (const SignalVeille& s : veille.Signaux()) {
    caracteres += static_cast<std::size_t>(
        std::count_if(s.texte.begin(), s.texte.end(), [](char c) { return c != ' '; }));
  }
  EXPECT_LE(caracteres, 2u);
  std::vector<SpotVeille> spots;
  veille.Prendre_spots(spots);
  EXPECT_TRUE(spots.empty());
}

TEST(IndicatifsEntendus, Forme) {
  const std::vector<std::pair<const char*, bool>> cas = {
      {"F5ABC", true},      {"DL1XYZ", true},  {"W1AW", true},       {"9A2B", true},
      {"4X4XX", true},      {"2E0ABC", true},  {"EA8/DL1XYZ", true}, {"F5ABC/P", true},
      {"DL1XYZ/QRP", true}, {"OK1RR/M", true}, {"VK2/G3ABC", true},  {"3DA0XYZ", true},
      {"5NN", false},       {"599", false},    {"TU", false},        {"73", false},
      {"CQ", false},        {"QRZ", false},    {"TEST", false},      {"DE", false},
      {"579", false},       {"100W", false},   {"DEF5ABC", false},   {"CQDL1XY", false},
      {"TU5NN", false},     {"QRP5A", false},  {"F5ABC/", false},    {"//F5", false}};
  for (const auto& [mot, attendu] : cas) EXPECT_EQ(Indicatif_vraisemblable(mot), attendu) << mot;
}

TEST(IndicatifsEntendus, AppelsEtReponses) {
  struct Cas {
    const char* texte;
    std::vector<std::pair<std::string, GenreSpot>> attendus;
  };
  const auto A = GenreSpot::Appel;
  const auto R = GenreSpot::Reponse;
  const std::vector<Cas> cas = {
      {"CQ CQ DE F5ABC K", {{"F5ABC", A}}},
      {"CQ F5ABC", {{"F5ABC", A}}},
      {"CQ TEST OK1RR", {{"OK1RR", A}}},
      {"QRZ DE DL1XYZ", {{"DL1XYZ", A}}},
      {"F5ABC CQ", {{"F5ABC", A}}},
      {"CQ CQ DE F5ABC F5ABC K", {{"F5ABC", A}, {"F5ABC", A}}},
      {"F5ABC DE DL1XYZ DL1XYZ UR 599", {{"DL1XYZ", R}, {"DL1XYZ", R}}},
      // Heard once without a call: nobody is spotted.
      {"F5ABC DE DL1XYZ UR RST 579 579", {}},
      {"UR 5NN TU 599 73", {}},
      // A call ends with K: the next transmission starts afresh.
      {"CQ DE F5ABC K DL1XYZ DE G3ABC", {{"F5ABC", A}}},
  };
  for (const Cas& c : cas) {
    const auto entendus = Indicatifs_entendus(c.texte);
    ASSERT_EQ(entendus.size(), c.attendus.size()) << c.texte;
    for (std::size_t i = 0; i < entendus.size(); ++i) {
      EXPECT_EQ(entendus[i].indicatif, c.attendus[i].first) << c.texte;
      EXPECT_EQ(entendus[i].genre, c.attendus[i].second) << c.texte;
    }
  }
}

TEST(FiltreSpots, UnParIndicatifEtFrequenceEnDixMinutes) {
  FiltreSpots filtre;
  auto Spot = [](const char* indicatif, double khz, double minutes) {
    SpotVeille s;
    s.indicatif = indicatif;
    s.frequence_khz = khz;
    s.position = static_cast<int64_t>(minutes * 60 * 11025);
    return s;
  };
  EXPECT_TRUE(filtre.Accepter(Spot("F5ABC", 7010.6, 0)));
  EXPECT_FALSE(filtre.Accepter(Spot("F5ABC", 7010.6, 9.9)));
  EXPECT_FALSE(filtre.Accepter(Spot("F5ABC", 7010.7, 5)));  // 0.1 kHz: the same place
  EXPECT_TRUE(filtre.Accepter(Spot("F5ABC", 7010.9, 5)));   // elsewhere
  EXPECT_TRUE(filtre.Accepter(Spot("DL1XYZ", 7010.6, 5)));  // another call
  EXPECT_TRUE(filtre.Accepter(Spot("F5ABC", 7010.6, 10)));  // ten minutes on
}

TEST(LigneSpot, DisposeCommeLesAmasDX) {
  SpotVeille s;
  s.indicatif = "RW1M";
  s.frequence_khz = 7018.3;
  s.rapport_signal_bruit_db = 19;
  s.mots_par_minute = 18;
  s.genre = GenreSpot::Appel;
  EXPECT_EQ(Ligne_spot(s, "F4XYZ", 22 * 60 + 59),
            "DX de F4XYZ-#:     7018.3  RW1M           CW    19 dB  18 WPM  CQ      2259Z");
  s.indicatif = "EA8/DL1XYZ/P";
  s.frequence_khz = 14025.07;
  s.rapport_signal_bruit_db = -2.6;
  s.mots_par_minute = 32.4;
  s.genre = GenreSpot::Reponse;
  EXPECT_EQ(Ligne_spot(s, "F4XYZ-2", 5),
            "DX de F4XYZ-2:    14025.1  EA8/DL1XYZ/P   CW    -3 dB  32 WPM  DX      0005Z");
  // A frequency too wide for its field pushes the rest along, never into it.
  s.frequence_khz = 10368100.0;
  const std::string longue = Ligne_spot(s, "F4XYZ", 0);
  EXPECT_NE(longue.find(": 10368100.0  EA8/DL1XYZ/P"), std::string::npos) << longue;
}

// vestral-decode's band modes on a short generated band.
class DecodageBande : public ::testing::Test {
 protected:
  void SetUp() override {
    wav_ = std::filesystem::temp_directory_path() /
           ("vestral-veille-" + std::to_string(::getpid()) + ".wav");
    ASSERT_EQ(Ecrire_wav(wav_.string(), Generer_banc(Petite_bande())), "");
  }
  void TearDown() override { std::filesystem::remove(wav_); }
  // Standard output and exit code (standard error thrown away).
  std::pair<std::string, int> Lancer(const std::string& arguments) const {
    const std::string commande =
        std::string(VESTRAL_BIN_DIR) + "/vestral-decode " + arguments + " 2>/dev/null";
    std::string sortie;
    FILE* tube = ::popen(commande.c_str(), "r");
    std::array<char, 4096> tampon{};
    while (const std::size_t n = std::fread(tampon.data(), 1, tampon.size(), tube))
      sortie.append(tampon.data(), n);
    const int statut = ::pclose(tube);
    return {sortie, WIFEXITED(statut) ? WEXITSTATUS(statut) : -1};
  }
  std::filesystem::path wav_;
};

TEST_F(DecodageBande, ToutesLesStationsParFrequence) {
  const auto [sortie, code] = Lancer("--all " + wav_.string());
  ASSERT_EQ(code, 0);
  std::vector<std::string> lignes;
  for (std::size_t debut = 0, fin; (fin = sortie.find('\n', debut)) != std::string::npos;
       debut = fin + 1)
    lignes.push_back(sortie.substr(debut, fin - debut));
  ASSERT_EQ(lignes.size(), 3u) << sortie;
  const std::array<double, 3> hauteurs = {620, 1180, 1900};
  for (std::size_t i = 0; i < 3; ++i) {
    // FREQ<TAB>WPM<TAB>SNR<TAB>TEXT, the pitch with one decimal.
    double hauteur = 0;
    int mpm = 0, rsb = 0, lus = 0;
    ASSERT_EQ(std::sscanf(lignes[i].c_str(), "%lf\t%d\t%d\t%n", &hauteur, &mpm, &rsb, &lus), 3)
        << lignes[i];
    EXPECT_NEAR(hauteur, hauteurs[i], 8) << lignes[i];
    EXPECT_EQ(lignes[i][lignes[i].find('\t') - 2], '.') << lignes[i];
    EXPECT_GT(lignes[i].size(), static_cast<std::size_t>(lus) + 10);
  }
  EXPECT_NE(lignes[1].find("DL1XYZ"), std::string::npos) << lignes[1];
}

TEST_F(DecodageBande, SpotsAvecCadranEtHeure) {
  const auto [sortie, code] =
      Lancer("--spots --call f4xyz --dial-khz 7010 --start 22:59 " + wav_.string());
  ASSERT_EQ(code, 0);
  EXPECT_NE(sortie.find("DX de F4XYZ-#:     7010.6  F5ABC          CW"), std::string::npos)
      << sortie;
  EXPECT_NE(sortie.find("7011.2  DL1XYZ"), std::string::npos) << sortie;
  // 22:59 plus the position: the hour turns within the 52 s.
  EXPECT_TRUE(sortie.find("2259Z\n") != std::string::npos ||
              sortie.find("2300Z\n") != std::string::npos)
      << sortie;
}

TEST_F(DecodageBande, OptionsIncorrectes) {
  for (const std::string& arguments :
       {std::string("--spots ") + wav_.string(),
        "--spots --call F4XYZ --start 25:00 " + wav_.string(),
        "--spots --call F4XYZ --dial-khz sept " + wav_.string(),
        "--spots --call F4-X#/Y --dial-khz 7010 " + wav_.string(),
        "--all --call F4XYZ " + wav_.string(), "--all --spots " + wav_.string(),
        "--all --frequency 700 " + wav_.string(), std::string("--all")})
    EXPECT_EQ(Lancer(arguments).second, 2) << arguments;
  EXPECT_EQ(Lancer("--all /nonexistent/bande.wav").second, 1);
}

}  // namespace
}  // namespace vestral
