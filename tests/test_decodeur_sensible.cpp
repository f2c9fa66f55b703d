// The sensitive decoder whole, on recordings of the test bench at fixed
// seeds. The bounds are generous: these catch regressions, the figures of
// each group come from scripts/score-reception.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "morse/BancEssai.h"
#include "morse/DecodeurSensible.h"
#include "morse/TRADUCTION_MORSE.h"
#include "morse/TableMorse.h"

namespace vestral {
namespace {

std::string Sans_espaces_doubles(const std::string& texte) {
  std::string r;
  for (char c : texte) {
    if (c == ' ' && (r.empty() || r.back() == ' ')) continue;
    r += c;
  }
  while (!r.empty() && r.back() == ' ') r.pop_back();
  return r;
}

double Taux_erreur(const std::string& attendu, const std::string& obtenu) {
  const std::string a = Sans_espaces_doubles(attendu), b = Sans_espaces_doubles(obtenu);
  std::vector<std::size_t> ligne(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) ligne[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonale = ligne[0];
    ligne[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t haut = ligne[j];
      ligne[j] = std::min({ligne[j] + 1, ligne[j - 1] + 1, diagonale + (a[i - 1] != b[j - 1])});
      diagonale = haut;
    }
  }
  return static_cast<double>(ligne[b.size()]) / std::max<std::size_t>(1, a.size());
}

// Decodes through the interface, pushed in pieces of the given sizes (cycled).
std::string Decoder(DecodeurMorse& decodeur, const std::vector<uint8_t>& echantillons,
                    const std::vector<std::size_t>& morceaux,
                    std::vector<EvenementDecodeur>* tous = nullptr) {
  std::string texte;
  std::vector<EvenementDecodeur> evenements;
  auto Prendre = [&] {
    evenements.clear();
    decodeur.Prendre_evenements(evenements);
    for (const auto& e : evenements) {
      if (e.type == TypeEvenement::Caractere) texte += static_cast<char>(e.valeur);
      if (tous) tous->push_back(e);
    }
  };
  std::size_t i = 0, k = 0;
  while (i < echantillons.size()) {
    const std::size_t n = std::min(morceaux[k++ % morceaux.size()], echantillons.size() - i);
    decodeur.Pousser(std::span<const uint8_t>(echantillons).subspan(i, n));
    i += n;
    Prendre();
  }
  decodeur.Terminer();
  Prendre();
  return texte;
}

struct Enregistrement {
  std::vector<uint8_t> echantillons;
  std::string texte;
  double frequence;
};

Enregistrement Station_seule(double snr, double mots_par_minute, uint32_t graine, GenreTexte genre,
                             bool bruit = true) {
  std::mt19937 g(graine);
  StationBanc s;
  s.texte = Texte_banc(genre, 60, g);
  s.mots_par_minute = mots_par_minute;
  s.frequence = 500 + graine % 400;
  s.rapport_signal_bruit_db = snr;
  ParametresBanc p;
  p.bruit = bruit;
  p.graine = graine;
  p.stations.push_back(s);
  return {Generer_banc(p), s.texte, s.frequence};
}

// One station of phrases, searched for and decoded: the text sent and the
// text decoded.
std::pair<std::string, std::string> Decoder_station(StationBanc s, uint32_t graine) {
  std::mt19937 g(graine);
  s.texte = Texte_banc(GenreTexte::Phrases, 80, g);
  ParametresBanc p;
  p.graine = graine;
  p.stations.push_back(s);
  DecodeurSensible d({.frequence = 0});
  return {s.texte, Decoder(d, Generer_banc(p), {3675})};
}

TEST(DecodeurSensible, NomEtInterface) {
  DecodeurSensible d;
  EXPECT_EQ(d.Nom(),
            "D\xE9"
            "codeur sensible");
  const std::vector<uint8_t> silence(5000, 128);
  d.Pousser(silence);
  EXPECT_EQ(d.Echantillons_pousses(), 5000);
  d.Reinitialiser();
  EXPECT_EQ(d.Echantillons_pousses(), 0);
}

TEST(DecodeurSensible, GroupesAGraineFixe) {
  struct Cas {
    const char* nom;
    double snr;
    double mots_par_minute;
    GenreTexte genre;
    bool bruit;
    double borne;
  } cas[] = {
      {"sans bruit 25", 0, 25, GenreTexte::Phrases, false, 0.05},
      {"sans bruit 12", 0, 12, GenreTexte::Phrases, false, 0.05},
      {"+3 dB 18", 3, 18, GenreTexte::Indicatifs, true, 0.08},
      {"-3 dB 22", -3, 22, GenreTexte::Groupes, true, 0.15},
      {"-6 dB 28", -6, 28, GenreTexte::Concours, true, 0.25},
  };
  uint32_t graine = 11;
  for (const Cas& c : cas) {
    const Enregistrement e = Station_seule(c.snr, c.mots_par_minute, graine++, c.genre, c.bruit);
    DecodeurSensible d({.frequence = 0});
    const std::string texte = Decoder(d, e.echantillons, {3675});
    EXPECT_LT(Taux_erreur(e.texte, texte), c.borne) << c.nom << "\n" << e.texte << "\n" << texte;
    EXPECT_NEAR(d.Hauteur(), e.frequence, 5) << c.nom;
    EXPECT_NEAR(d.Mots_par_minute(), c.mots_par_minute, 0.2 * c.mots_par_minute) << c.nom;
  }
}

TEST(DecodeurSensible, LaPhaseDeLaPorteuseAideSansEtreExigee) {
  // At -11 dB: a carrier whose oscillator runs on while the key is up is
  // heard in phase, half the noise left out (some 38 % of this text was
  // wrong by its power alone); one keyed with the key (a phase of its own
  // at each key-down), or a path that spreads the phase, is still heard by
  // its power.
  struct Cas {
    const char* nom;
    bool oscillateur_manipule;
    double etalement_hz;
    double borne;
    double ecart_hauteur;  // Hz: the carrier's line tells the pitch far better
  } cas[] = {{"porteuse continue", false, 0, 0.25, 0.5},
             {"oscillateur manipule", true, 0, 0.55, 5},
             {"Doppler 3 Hz", false, 3, 0.55, 5}};
  for (const Cas& c : cas) {
    std::mt19937 g(31);
    StationBanc s;
    s.texte = Texte_banc(GenreTexte::Indicatifs, 80, g);
    s.mots_par_minute = 22;
    s.frequence = 640;
    s.rapport_signal_bruit_db = -11;
    s.oscillateur_manipule = c.oscillateur_manipule;
    s.etalement_hz = c.etalement_hz;
    ParametresBanc p;
    p.graine = 31;
    p.stations.push_back(s);
    DecodeurSensible d({.frequence = 0});
    const std::string texte = Decoder(d, Generer_banc(p), {3675});
    EXPECT_LT(Taux_erreur(s.texte, texte), c.borne) << c.nom << "\n" << s.texte << "\n" << texte;
    EXPECT_NEAR(d.Hauteur(), s.frequence, c.ecart_hauteur) << c.nom;
  }
}

TEST(DecodeurSensible, UnFadingProfondEstSuivi) {
  // A slow fade 18 dB deep, +3 dB on average: the level followed mark by
  // mark (a level taken over a second and a half broke the marks in every
  // fade, even with no noise to speak of). One recording in noise, one
  // almost clean.
  for (const double snr : {3.0, 30.0}) {
    StationBanc s;
    s.mots_par_minute = 16;
    s.frequence = 720;
    s.rapport_signal_bruit_db = snr;
    s.fading_db = 18;
    const auto [envoye, lu] = Decoder_station(s, 31);
    EXPECT_LT(Taux_erreur(envoye, lu), 0.08) << snr << "\n" << envoye << "\n" << lu;
  }
}

TEST(DecodeurSensible, UnPoignetALaMainEstLu) {
  // A hand at 18 words per minute: each element and gap off by 20 %,
  // dashes of 3.5 dots, the speed wandering by 15 %, +10 dB.
  StationBanc s;
  s.mots_par_minute = 18;
  s.frequence = 610;
  s.rapport_signal_bruit_db = 10;
  s.gigue = 0.2;
  s.rapport_trait_point = 3.5;
  s.variation_vitesse = 0.15;
  const auto [envoye, lu] = Decoder_station(s, 41);
  EXPECT_LT(Taux_erreur(envoye, lu), 0.15) << envoye << "\n" << lu;
}

TEST(DecodeurSensible, CrepitementsEtSecondSignal) {
  std::mt19937 g(21);
  StationBanc voulue;
  voulue.texte = Texte_banc(GenreTexte::Phrases, 60, g);
  voulue.mots_par_minute = 20;
  voulue.frequence = 650;
  voulue.rapport_signal_bruit_db = 6;
  {
    ParametresBanc p;
    p.graine = 21;
    p.crepitements_par_seconde = 4;
    p.stations.push_back(voulue);
    DecodeurSensible d({.frequence = 0});
    const std::string texte = Decoder(d, Generer_banc(p), {3675});
    EXPECT_LT(Taux_erreur(voulue.texte, texte), 0.15) << voulue.texte << "\n" << texte;
  }
  {
    // A stronger station 120 Hz away; the wanted one is given by frequency.
    StationBanc autre = voulue;
    autre.texte = Texte_banc(GenreTexte::Indicatifs, 80, g);
    autre.frequence = 770;
    autre.rapport_signal_bruit_db = 12;
    autre.mots_par_minute = 26;
    ParametresBanc p;
    p.graine = 22;
    p.stations = {voulue, autre};
    DecodeurSensible d({.frequence = 650});
    const std::string texte = Decoder(d, Generer_banc(p), {3675});
    EXPECT_LT(Taux_erreur(voulue.texte, texte), 0.15) << voulue.texte << "\n" << texte;
  }
}

TEST(DecodeurSensible, UneStationLointaineNEstPasUnCrepitement) {
  // A station 3.5 dB stronger, 400 Hz and more away, keyed at its own
  // speed: its marks lift the power outside the tone as a crash would, but
  // in one place of the band, not all over it. Clean and in noise.
  std::mt19937 g(51);
  StationBanc voulue;
  voulue.texte = Texte_banc(GenreTexte::Phrases, 60, g);
  voulue.mots_par_minute = 20;
  voulue.frequence = 1000;
  voulue.rapport_signal_bruit_db = 6;
  for (const double ecart : {400.0, 700.0, -500.0}) {
    for (const bool bruit : {false, true}) {
      StationBanc autre = voulue;
      autre.texte = Texte_banc(GenreTexte::Indicatifs, 50, g);  // ends first
      autre.frequence = 1000 + ecart;
      autre.rapport_signal_bruit_db = 9.5;
      autre.mots_par_minute = 24;
      ParametresBanc p;
      p.graine = 52;
      p.bruit = bruit;
      p.stations = {voulue, autre};
      DecodeurSensible d({.frequence = 1000});
      const std::string texte = Decoder(d, Generer_banc(p), {3675});
      EXPECT_LT(Taux_erreur(voulue.texte, texte), 0.05) << ecart << " Hz, bruit " << bruit << "\n"
                                                        << voulue.texte << "\n"
                                                        << texte;
    }
  }
}

TEST(DecodeurSensible, PresenceToutesLes440Echantillons) {
  // The window's signal indicator takes one slot of its history from each
  // presence event: one every 440 samples pushed, whatever the blocks, 0 in
  // the noise before the station, 1 while it sends.
  StationBanc s;
  s.texte = "VVV TEST DE F4ABC";
  s.frequence = 800;
  s.rapport_signal_bruit_db = 6;
  s.debut = 3;
  ParametresBanc p;
  p.stations.push_back(s);
  const std::vector<uint8_t> echantillons = Generer_banc(p);
  DecodeurSensible d({.frequence = 0});
  std::vector<EvenementDecodeur> tous;
  Decoder(d, echantillons, {1000, 37, 4410}, &tous);
  std::vector<int> presences;
  for (const EvenementDecodeur& e : tous) {
    if (e.type != TypeEvenement::Presence) continue;
    EXPECT_EQ(e.position % kEchantillons_presence, 0);
    presences.push_back(e.valeur);
  }
  ASSERT_EQ(presences.size(), echantillons.size() / kEchantillons_presence);
  const auto Case = [](double secondes) {
    return static_cast<std::size_t>(secondes * 11025 / kEchantillons_presence);
  };
  EXPECT_EQ(std::count(presences.begin(), presences.begin() + Case(2.5), 1), 0);
  EXPECT_EQ(std::count(presences.begin() + Case(5), presences.begin() + Case(7), 0), 0);
}

TEST(DecodeurSensible, LaPremiereLettreApresUnSilence) {
  // Pauses of 1 to 3 s between the words: the first letter of each, after
  // the silence, is copied as well as the others. Clean and at +3 dB.
  const std::string texte = "VVV TEST CQ CQ DE F4ABC K TU 73 ES GL";
  for (const double snr : {30.0, 3.0}) {
    for (const double mots_par_minute : {20.0, 28.0}) {
      StationBanc s;
      s.texte = texte;
      s.mots_par_minute = mots_par_minute;
      s.frequence = 740;
      s.rapport_signal_bruit_db = snr;
      s.debut = 1;
      const double durees[] = {1.0, 2.0, 3.0, 1.5, 2.5};
      int k = 0;
      for (std::size_t i = 0; i < texte.size(); ++i) {
        if (texte[i] == ' ') s.pauses.push_back({i, durees[k++ % 5]});
      }
      ParametresBanc p;
      p.graine = 61;
      p.stations.push_back(s);
      DecodeurSensible d({.frequence = 0});
      const std::string lu = " " + Sans_espaces_doubles(Decoder(d, Generer_banc(p), {3675}));
      // Every word after a pause starts as sent, the first one too (read
      // again once the fist is learned).
      for (std::size_t i = 0; i != std::string::npos; i = texte.find(' ', i + 1)) {
        const std::string mot = (i == 0 ? " " : "") + texte.substr(i, texte.find(' ', i + 1) - i);
        EXPECT_NE(lu.find(mot), std::string::npos)
            << snr << " dB, " << mots_par_minute << " mots/min:" << mot << "\n"
            << lu;
      }
    }
  }
}

TEST(DecodeurSensible, LeBruitSeulNeDonnePresqueRien) {
  ParametresBanc p;
  p.graine = 5;
  p.duree = 60;
  p.crepitements_par_seconde = 2;
  const std::vector<uint8_t> bruit = Generer_banc(p);
  for (int32_t frequence : {0, 800}) {
    DecodeurSensible d({.frequence = frequence});
    const std::string texte = Decoder(d, bruit, {3675});
    EXPECT_LE(std::count_if(texte.begin(), texte.end(), [](char c) { return c != ' '; }), 2)
        << frequence << ": " << texte;
  }
}

TEST(DecodeurSensible, MorceauxDeTaillesQuelconquesCommeUnSeul) {
  const Enregistrement e = Station_seule(0, 24, 31, GenreTexte::Concours);
  DecodeurSensible d({.frequence = 0});
  const std::string entier = Decoder(d, e.echantillons, {e.echantillons.size()});
  std::mt19937 g(4);
  std::vector<std::size_t> tailles;
  for (int i = 0; i < 50; ++i)
    tailles.push_back(std::uniform_int_distribution<std::size_t>(1, 9000)(g));
  d.Reinitialiser();
  std::vector<EvenementDecodeur> evenements;
  EXPECT_EQ(Decoder(d, e.echantillons, tailles, &evenements), entier);
  EXPECT_GT(entier.size(), 40u);
  // Positions never go back, and stay within what was pushed.
  for (std::size_t i = 1; i < evenements.size(); ++i) {
    EXPECT_GE(evenements[i].position, evenements[i - 1].position);
  }
  EXPECT_LE(evenements.back().position, static_cast<int64_t>(e.echantillons.size()));
}

TEST(DecodeurSensible, UnCaractereSortMoinsDUneSecondeApresSonDernierElement) {
  // "E" alone, then silence: the E comes out within a second of its end,
  // from the slowest speed believed to a fast one (the look-ahead grows
  // with the dot, up to a bound).
  for (const double mots_par_minute : {5.0, 15.0, 40.0}) {
    StationBanc s;
    s.texte = "PARIS PARIS E";
    s.mots_par_minute = mots_par_minute;
    s.rapport_signal_bruit_db = 10;
    ParametresBanc p;
    p.stations.push_back(s);
    p.duree = 4 + 150 * 1.2 / mots_par_minute;
    const std::vector<uint8_t> echantillons = Generer_banc(p);
    std::mt19937 graines(p.graine);
    std::mt19937 gs(graines());
    const auto intervalles = Manipulation_station(s, gs);
    const auto fin_e = static_cast<int64_t>(intervalles.back().fin * 11025);
    DecodeurSensible d({.frequence = 700});
    std::vector<EvenementDecodeur> evenements;
    Decoder(d, echantillons, {256}, &evenements);
    int64_t position_e = -1;
    for (const auto& e : evenements) {
      if (e.type == TypeEvenement::Caractere && e.valeur == 'E') position_e = e.position;
    }
    ASSERT_GE(position_e, fin_e) << mots_par_minute;
    EXPECT_LT(position_e - fin_e, 11025) << mots_par_minute;
  }
}

TEST(BancEssai, LeRapportSignalBruitEstCeluiDemande) {
  // Key down over the noise in 2500 Hz: a long dash train at 0 dB, the noise
  // measured before the first key-down, the tone in the middle of dashes.
  StationBanc s;
  s.texte = "TTTTTTTTTTTTTTTTTTTT";
  s.mots_par_minute = 8;
  s.debut = 3;
  s.rapport_signal_bruit_db = 0;
  ParametresBanc p;
  p.stations.push_back(s);
  const std::vector<uint8_t> x = Generer_banc(p);
  auto Puissance = [&](double debut, double fin) {
    double somme = 0;
    int n = 0;
    for (auto k = static_cast<std::size_t>(debut * 11025); k < fin * 11025; ++k, ++n) {
      somme += (x[k] - 128.0) * (x[k] - 128.0);
    }
    return somme / n;
  };
  const double bruit = Puissance(0.1, 2.9);
  std::mt19937 graines(p.graine);
  std::mt19937 g(graines());
  const auto intervalles = Manipulation_station(s, g);
  double tonalite = 0;
  for (const auto& iv : intervalles) tonalite += Puissance(iv.debut + 0.05, iv.fin - 0.05) - bruit;
  tonalite /= intervalles.size();
  const double bruit_2500 = bruit * 2500 / (11025 / 2.0);
  EXPECT_NEAR(10 * std::log10(tonalite / bruit_2500), 0.0, 0.5);
}

TEST(BancEssai, TextesFaitsDeCaracteresMorse) {
  std::mt19937 g(9);
  for (GenreTexte genre :
       {GenreTexte::Indicatifs, GenreTexte::Concours, GenreTexte::Phrases, GenreTexte::Groupes}) {
    const std::string t = Texte_banc(genre, 200, g);
    EXPECT_GE(t.size(), 200u);
    for (char c : t) {
      EXPECT_TRUE(c == ' ' || !Motif_morse(static_cast<uint8_t>(c)).empty()) << t;
    }
  }
}

}  // namespace
}  // namespace vestral
