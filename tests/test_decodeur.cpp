#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dsp/FenetreEchantillons.h"
#include "morse/ChaineReception.h"
#include "morse/TableMorse.h"
#include "shell/FormatSon.h"
#include "shell/JournalQSO.h"
#include "tests/AccesDecodeur.h"
#include "tests/SignalTest.h"
#include "transceiver/TRADUCTION_CARACTERES.h"

namespace vestral {
namespace {

constexpr double kPoint = 62;  // ms, 20 words per minute

std::string Decoder(const test::SignalTest& signal, int vitesse = 20, int seuil = 400) {
  ParametresReception p;
  p.vitesse = vitesse;
  p.seuil = seuil;
  std::string texte;
  for (const auto& c : Decoder_echantillons(signal.Echantillons(), p))
    texte += static_cast<char>(c.caractere);
  return texte;
}

TEST(Decodeur, CasDeManipulation) {
  struct Cas {
    const char* nom;
    test::SignalTest signal;
    std::string attendu;
  };
  auto S = [] { return std::move(test::SignalTest().Silence(300)); };
  Cas cas[] = {
      {"A puis espace de mot", S().Motif("._", kPoint).Silence(7 * kPoint), "A "},
      {"E, espace de caractere, E",
       S().Motif(".", kPoint).Silence(3 * kPoint).Motif(".", kPoint).Silence(8 * kPoint), "EE "},
      {"E, espace de mot, E",
       S().Motif(".", kPoint).Silence(7 * kPoint).Motif(".", kPoint).Silence(8 * kPoint), "E E "},
      {"pourcent",
       S().Motif("._.._", kPoint).Silence(3 * kPoint).Motif("_", kPoint).Silence(8 * kPoint),
       "%T "},
      {"noeud sans caractere ni suite",
       S().Motif(".._._", kPoint).Silence(3 * kPoint).Motif(".", kPoint).Silence(8 * kPoint), "E "},
      {"sept points", S().Motif(".......", kPoint).Silence(8 * kPoint), "* "},
      {"huit points", S().Motif("........", kPoint).Silence(8 * kPoint), "* "},
      {"neuf points", S().Motif(".........", kPoint).Silence(8 * kPoint), "* "},
      {"dix points",
       S().Motif("..........", kPoint).Silence(3 * kPoint).Motif(".", kPoint).Silence(8 * kPoint),
       "E "},
      {"point d'interrogation en deux",
       S().Motif("..__.", kPoint).Silence(3 * kPoint).Motif(".", kPoint).Silence(8 * kPoint), "? "},
      {"ton long puis silence court",
       S().Ton(6 * kPoint)
           .Silence(kPoint)
           .Motif(".", kPoint)
           .Silence(3 * kPoint)
           .Motif("._", kPoint)
           .Silence(8 * kPoint),
       "A "},
      {"ton long puis silence de 3 points",
       S().Ton(6 * kPoint).Silence(3 * kPoint).Motif(".", kPoint).Silence(8 * kPoint), "E "},
      // The filters lengthen a short burst: 0.2 dot of tone is measured under half a dot.
      {"impulsion sous le demi-point",
       S().Motif(".", kPoint)
           .Silence(2 * kPoint)
           .Ton(0.2 * kPoint)
           .Silence(3 * kPoint)
           .Motif("_.", kPoint)
           .Silence(8 * kPoint),
       "N "},
  };
  for (const auto& c : cas) EXPECT_EQ(Decoder(c.signal), c.attendu) << c.nom;
}

TEST(Decodeur, LeDernierCaractereSortALaFin) {
  // The recording ends right after the last dash: the stop request lets the
  // space measurement run to its end.
  test::SignalTest signal;
  signal.Silence(300).Motif("._", kPoint);
  EXPECT_EQ(Decoder(signal), "A ");
}

TEST(Decodeur, PositionsEnEchantillons) {
  test::SignalTest signal;
  signal.Silence(1000).Motif("_", kPoint).Silence(3 * kPoint).Motif("_", kPoint).Silence(800);
  ParametresReception p;
  p.vitesse = 20;
  p.seuil = 400;
  const auto c = Decoder_echantillons(signal.Echantillons(), p);
  ASSERT_EQ(c.size(), 3u);
  // The first T comes out once its character gap has been measured.
  const double t = static_cast<double>(c[0].position) / kFrequence_echantillonnage_entree;
  EXPECT_GT(t, 1.0 + 4 * kPoint / 1000);
  EXPECT_LT(t, 1.0 + 6 * kPoint / 1000 + 0.08);  // plus the filters' delay
  EXPECT_LT(c[0].position, c[1].position);
}

TEST(Decodeur, PhraseEnVitesseAutomatique) {
  test::SignalTest signal;
  signal.Silence(500).Texte("CQ CQ DE F5ABC F5ABC K", 1250.0 / 26).Silence(1000);
  // The estimate starts from 20 and settles within the first words.
  const std::string texte = Decoder(signal, 0, 0);
  EXPECT_NE(texte.find("DE F5ABC F5ABC K"), std::string::npos) << texte;
}

// A recording pushed in pieces of any size gives the same characters at the
// same positions as pushed whole; Terminer brings out the last character.
TEST(Decodeur, PousseParMorceauxCommeEnEntier) {
  test::SignalTest signal;
  signal.Silence(300).Texte("CQ DE F5ABC K", kPoint).Silence(500).Texte("TEST 73", 1250.0 / 26);
  signal.Silence(200).Motif("._", kPoint);  // ends right after the dash
  const auto& e = signal.Echantillons();

  const auto Decoder_par = [&](auto taille_suivante) {
    ReglagesReception reglages;
    ChaineReception chaine(reglages);
    ParametresDecodeur p;
    chaine.Regler(p);
    chaine.Preparer_filtres();
    DecodeurMorse& d = chaine;
    d.Reinitialiser();
    std::vector<EvenementDecodeur> evenements;
    std::vector<std::pair<int32_t, int64_t>> caracteres;
    const auto Recueillir = [&] {
      evenements.clear();
      d.Prendre_evenements(evenements);
      for (const auto& ev : evenements)
        if (ev.type == TypeEvenement::Caractere) caracteres.emplace_back(ev.valeur, ev.position);
    };
    std::size_t fait = 0;
    while (fait < e.size()) {
      const std::size_t n = std::min(taille_suivante(), e.size() - fait);
      d.Pousser(std::span(e).subspan(fait, n));
      fait += n;
      Recueillir();
    }
    EXPECT_EQ(d.Echantillons_pousses(), static_cast<int64_t>(e.size()));
    const std::size_t avant_fin = caracteres.size();
    d.Terminer();
    Recueillir();
    // The last A and its word space come out only at the end.
    EXPECT_EQ(caracteres.size(), avant_fin + 2);
    return caracteres;
  };
  const auto entier = Decoder_par([&] { return e.size(); });
  std::string texte;
  for (const auto& [c, position] : entier) texte += static_cast<char>(c);
  EXPECT_NE(texte.find("CQ DE F5ABC K"), std::string::npos) << texte;
  EXPECT_EQ(texte.substr(texte.size() - 2), "A ");

  std::mt19937 aleatoire(12);
  for (const int plus_grand : {1, 7, 500, 20000}) {
    std::uniform_int_distribution<std::size_t> taille(0, static_cast<std::size_t>(plus_grand));
    EXPECT_EQ(Decoder_par([&] { return taille(aleatoire); }), entier) << plus_grand;
  }
  // And as the file path pushes it: whole blocks.
  const auto par_blocs = Decoder_echantillons(e, ParametresReception{});
  ASSERT_EQ(par_blocs.size(), entier.size());
  for (std::size_t i = 0; i < entier.size(); ++i) {
    EXPECT_EQ(par_blocs[i].caractere, entier[i].first);
    EXPECT_EQ(par_blocs[i].position, entier[i].second);
  }
}

// The decoder thread, fed block by block by a producer as the capture pump
// does, delivers the same text as the file path, to its output and the log.
class Memoire : public SortieDecodeur {
 public:
  void Caractere(uint8_t c) override { texte += static_cast<char>(c); }
  void Signal(bool) override { ++signaux; }
  void Vitesse(const std::string& v) override { vitesse = v; }
  void Niveau_entree(int32_t n) override { niveau = n; }
  std::string texte;
  int signaux = 0;
  std::string vitesse;
  int32_t niveau = -1;
};

TEST(Decodeur, FilDuDecodeurNourriParBlocs) {
  test::SignalTest signal;
  signal.Silence(300).Texte("VVV TEST 73", kPoint).Silence(1000);

  JournalQSO journal;
  Memoire memoire;
  ReglagesReception reglages;
  ChaineReception chaine(reglages);
  ParametresDecodeur p;
  p.vitesse = 20;
  p.seuil = 400;
  chaine.Regler(p);
  chaine.Preparer_filtres();
  chaine.Reinitialiser();
  FenetreEchantillons fenetre(kTaille_bloc_reception);
  AppelsSynchronises appels;
  std::atomic<uint8_t> active{0};
  auto fil =
      std::make_unique<TRADUCTION_CARACTERES>(chaine, fenetre, journal, memoire, appels, active);
  const auto& e = signal.Echantillons();
  for (std::size_t debut = 0; debut + kTaille_bloc_reception <= e.size();
       debut += kTaille_bloc_reception) {
    fenetre.Ajout_bloc_recu(std::span(e).subspan(debut, kTaille_bloc_reception));
    // Faster than real time, but never more than a block ahead.
    while (fenetre.Nombre_echantillons() - fenetre.Position_lecture() > kTaille_bloc_reception)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  while (fenetre.Position_lecture() <= fenetre.Nombre_echantillons())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  fil->Terminer();
  EXPECT_EQ(active.load(), 1);

  std::string attendu;
  const std::size_t entier = e.size() / kTaille_bloc_reception * kTaille_bloc_reception;
  for (const auto& c : Decoder_echantillons(std::span(e).first(entier), p))
    attendu += static_cast<char>(c.caractere);
  EXPECT_EQ(memoire.texte, attendu);
  EXPECT_EQ(memoire.texte.substr(0, 11), "VVV TEST 73");
  EXPECT_EQ(journal.Texte(), memoire.texte);
  EXPECT_EQ(memoire.vitesse, "20");
  EXPECT_GE(memoire.niveau, 0);
}

TEST(Decodeur, RelanceEntreDeuxPas) {
  ReglagesReception reglages;
  ChaineReception chaine(reglages);
  ParametresDecodeur p;
  p.vitesse = 20;
  p.seuil = 400;
  chaine.Regler(p);
  chaine.Preparer_filtres();
  chaine.Reinitialiser();
  test::SignalTest signal;
  signal.Silence(100).Motif("...", kPoint).Silence(600);
  const auto& e = signal.Echantillons();
  // The first block: the first dot is known, the walk measures the second.
  chaine.Pousser(std::span(e).first(kTaille_bloc_reception));
  ASSERT_EQ(detail::AccesDecodeur::Etat_decodeur(chaine.decodeur), 3);
  chaine.Relancer();
  EXPECT_EQ(detail::AccesDecodeur::Etat_decodeur(chaine.decodeur),
            3);  // not in the middle of a step
  chaine.Pousser(std::span(e).subspan(kTaille_bloc_reception));
  chaine.Terminer();
  // The step under way ends with the second dot, then the walk starts
  // again from idle: the S is lost, the third dot alone is an E.
  std::vector<EvenementDecodeur> evenements;
  chaine.Prendre_evenements(evenements);
  std::string texte;
  for (const auto& ev : evenements)
    if (ev.type == TypeEvenement::Caractere) texte += static_cast<char>(ev.valeur);
  EXPECT_EQ(texte, "E ");
  EXPECT_EQ(chaine.Nom(),
            "D\xE9"
            "codeur classique");
}

// Over a long recording the tone is looked for in blocks spread evenly over
// it: here every third block carries 700 Hz, the others a stronger 1500 Hz.
TEST(TrouverFrequence, BlocsRepartisSurUnLongEnregistrement) {
  const int blocs = 2 * kBlocs_frequence_max + 1;  // one in three analysed
  std::vector<uint8_t> e(static_cast<std::size_t>(blocs) * kTaille_bloc_reception);
  for (std::size_t i = 0; i < e.size(); ++i) {
    const bool garde = (i / kTaille_bloc_reception) % 3 == 0;
    const double f = garde ? 700 : 1500, a = garde ? 60 : 120;
    e[i] = static_cast<uint8_t>(
        std::lround(128 + a * std::sin(2 * M_PI * f * i / kFrequence_echantillonnage_entree)));
  }
  EXPECT_NEAR(Trouver_frequence(e), 700, 3);
  // Up to kBlocs_frequence_max blocks, every one counts.
  const std::size_t court = std::size_t{kBlocs_frequence_max} * kTaille_bloc_reception;
  EXPECT_NEAR(Trouver_frequence(std::span(e).first(court)), 1500, 3);
}

}  // namespace
}  // namespace vestral
