// The blocks of the sensitive decoder, each against values known in advance.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/BouclePhase.h"
#include "dsp/ConversionBande.h"
#include "dsp/DecisionDurees.h"
#include "dsp/EtalementBande.h"
#include "dsp/FiltreAdapte.h"
#include "dsp/QuantileGlissant.h"
#include "dsp/RaieCarrier.h"
#include "dsp/RechercheHauteur.h"
#include "morse/ModeleTemps.h"

namespace vestral {
namespace {

constexpr double kFe = 11025.0;

TEST(ConversionBande, UneTonaliteALaHauteurDonneSonAmplitudeEtRienAutour) {
  ConversionBande conversion(kFe);
  const double a = 0.4;
  TrameBande trame;
  int trames = 0;
  for (int frequence : {200, 700, 751, 1500, 2600}) {
    conversion.Regler_frequence(frequence);
    conversion.Vider();
    for (int n = 0; n < 22 * 50; ++n) {
      const double x = a * std::cos(2 * std::numbers::pi * frequence * n / kFe + 0.3);
      if (conversion.Pousser(static_cast<float>(x), trame) && ++trames % 50 > 5) {
        // Half the peak whatever the pitch (no image at twice the pitch),
        // the power of the whole band, little outside the tone (the frame's
        // mean of x^2 itself ripples with the image).
        EXPECT_NEAR(std::abs(trame.amplitude), a / 2, 0.01) << frequence;
        EXPECT_NEAR(trame.puissance_large, a * a / 2, 0.25 * a * a / 2) << frequence;
        EXPECT_LT(trame.Puissance_hors_tonalite(), 0.3 * trame.Puissance_tonalite()) << frequence;
      }
    }
  }
  EXPECT_EQ(trames, 250);
}

TEST(ConversionBande, UneTonaliteEloigneeResteHorsDeLaTonalite) {
  ConversionBande conversion(kFe);
  conversion.Regler_frequence(700);
  TrameBande trame;
  double hors = 0, dans = 0;
  for (int n = 0; n < 22 * 100; ++n) {
    const double x = 0.4 * std::cos(2 * std::numbers::pi * 1700 * n / kFe);
    if (conversion.Pousser(static_cast<float>(x), trame)) {
      hors += trame.Puissance_hors_tonalite();
      dans += trame.Puissance_tonalite();
    }
  }
  EXPECT_GT(hors, 20 * dans);
}

TEST(FiltreAdapte, GainUnitePourLaTonaliteEtBruitEnUnSurL) {
  for (int longueur : {4, 16, 30, 100}) {
    FiltreAdapte filtre;
    filtre.Regler_longueur(longueur);
    EXPECT_EQ(filtre.Longueur(), longueur);
    // A Hann window of L taps lets 1.5/L of white noise through.
    EXPECT_NEAR(filtre.Gain_bruit(), 1.5 / longueur, 1e-4) << longueur;
    std::complex<float> y;
    for (int k = 0; k < longueur; ++k) y = filtre.Filtrer({0.5f, -0.25f});
    EXPECT_NEAR(y.real(), 0.5f, 1e-5) << longueur;
    EXPECT_NEAR(y.imag(), -0.25f, 1e-5) << longueur;
  }
}

TEST(FiltreAdapte, ReponseEnFrequenceDeLaFenetre) {
  // A complex tone f hertz from the pitch, at the 501 Hz frame rate: the
  // steady output is |sum h_k e^{-j 2 pi f k T}|; a Hann window of L frames
  // has its first zero at 2/(L T) and stays below -30 dB beyond 2.5/(L T).
  const double t = 22 / kFe;
  const int longueur = 24;
  struct Cas {
    double frequence, minimum, maximum;
  } cas[] = {{0, 0.999, 1.001},
             {10, 0.80, 0.87},
             {2 / (longueur * t), 0, 0.002},
             {2.6 / (longueur * t), 0, 0.032},
             {100, 0, 0.01}};
  for (const Cas& c : cas) {
    FiltreAdapte filtre;
    filtre.Regler_longueur(longueur);
    std::complex<float> y;
    for (int k = 0; k < 200; ++k) {
      const double phase = 2 * std::numbers::pi * c.frequence * k * t;
      y = filtre.Filtrer(
          {static_cast<float>(std::cos(phase)), static_cast<float>(std::sin(phase))});
    }
    EXPECT_GE(std::abs(y), c.minimum) << c.frequence;
    EXPECT_LE(std::abs(y), c.maximum) << c.frequence;
  }
}

TEST(QuantileGlissant, ValeursConnuesEtAnneau) {
  QuantileGlissant q(5);
  EXPECT_EQ(q.Quantile(0.5f), 0.0f);
  for (float v : {5.0f, 1.0f, 4.0f}) q.Pousser(v);
  EXPECT_EQ(q.Quantile(0.0f), 1.0f);
  EXPECT_EQ(q.Quantile(0.5f), 4.0f);
  EXPECT_EQ(q.Quantile(1.0f), 5.0f);
  // The ring keeps the last five.
  for (float v : {10.0f, 11.0f, 12.0f, 13.0f, 14.0f}) q.Pousser(v);
  EXPECT_EQ(q.Nombre(), 5);
  EXPECT_EQ(q.Quantile(0.0f), 10.0f);
  q.Echelonner(2);
  EXPECT_EQ(q.Quantile(1.0f), 28.0f);
}

TEST(QuantileGlissant, LePlancherDeBruitIgnoreLesCrepitements) {
  // Frame powers of noise (exponential, mean 1), a tenth of them static
  // crashes a hundred times stronger: the low quantile still gives the
  // noise's mean, where the mean of the values is off tenfold.
  std::mt19937 g(7);
  std::exponential_distribution<float> bruit(1.0f);
  std::uniform_real_distribution<float> u(0, 1);
  QuantileGlissant q(2000);
  double somme = 0;
  for (int i = 0; i < 2000; ++i) {
    const float v = bruit(g) * (u(g) < 0.1f ? 100.0f : 1.0f);
    q.Pousser(v);
    somme += v;
  }
  const double plancher = q.Quantile(0.25f) / -std::log(0.75);
  EXPECT_NEAR(plancher, 1.0, 0.15);
  EXPECT_GT(somme / 2000, 8.0);
}

// A decision whose marks and spaces are at least `duree_min` frames, each
// change costing 2.
void Regler_minimale(DecisionDurees& d, int duree_min) {
  DecisionDurees::Loi marques, espaces;
  DecisionDurees::Loi_minimale(marques, duree_min, 2.0f);
  DecisionDurees::Loi_minimale(espaces, duree_min, 2.0f);
  d.Regler_lois(marques, espaces);
}

// The laws of a known fist: dots of `point` frames and dashes of three,
// gaps of one, three and seven dots, each spread by `dispersion`.
void Regler_poignet(DecisionDurees& d, double point, double dispersion) {
  DecisionDurees::Loi marques, espaces;
  const std::array<double, 2> points_traits = {point, 3 * point}, moitie = {0.5, 0.5};
  const std::array<double, 3> ecarts = {point, 3 * point, 7 * point}, poids = {0.55, 0.3, 0.15};
  DecisionDurees::Loi_melange(marques, points_traits, moitie, dispersion, 1.8, -0.5f);
  DecisionDurees::Loi_melange(espaces, ecarts, poids, dispersion, 1.3, -0.02f);
  d.Regler_lois(marques, espaces);
}

std::vector<int> Decider(DecisionDurees& d, const std::vector<float>& preuves) {
  std::vector<int> sortie;
  for (const float p : preuves) {
    const int s = d.Pousser(p);
    if (s >= 0) sortie.push_back(s);
  }
  return sortie;
}

TEST(DecisionDurees, MarquesNettesRetrouveesApresLeRetardEtBlipIgnore) {
  DecisionDurees d;
  Regler_minimale(d, 5);
  d.Regler_retard(30);
  d.Vider();
  // 40 frames up, a 2-frame blip, 40 up, 30 down, 60 up, 20 down, 100 up.
  std::vector<int> verite;
  auto Ajouter = [&](int etat, int n) { verite.insert(verite.end(), n, etat); };
  Ajouter(0, 40);
  std::vector<int> entree = verite;
  entree.insert(entree.end(), 2, 1);
  verite.insert(verite.end(), 2, 0);
  for (auto [etat, n] : {std::pair{0, 40}, {1, 30}, {0, 60}, {1, 20}, {0, 100}}) {
    entree.insert(entree.end(), n, etat);
    Ajouter(etat, n);
  }
  std::vector<float> preuves;
  for (int e : entree) preuves.push_back(e ? 1.0f : -1.0f);
  const std::vector<int> sortie = Decider(d, preuves);
  // Nothing is decided before the look-ahead, then frame k comes out 30
  // frames late, exactly.
  ASSERT_EQ(sortie.size() + 30, entree.size());
  for (std::size_t k = 0; k < sortie.size(); ++k) EXPECT_EQ(sortie[k], verite[k]) << k;
}

TEST(DecisionDurees, ChangerDeLoisOuDeRetardGardeChaqueDecisionUneFois) {
  // The shortest element goes from 4 to 8 frames, then to a law of dots
  // and dashes; the look-ahead grows from 20 to 45 frames, then is asked to
  // shrink to 10: every frame still comes out once, in order, with its
  // state (a frame decided twice would lengthen a mark, or make one more).
  DecisionDurees d;
  Regler_minimale(d, 4);
  d.Regler_retard(20);
  d.Vider();
  std::vector<int> sortie;
  for (int k = 0; k < 800; ++k) {
    if (k == 150) Regler_minimale(d, 8);
    if (k == 200) d.Regler_retard(45);
    if (k == 300) Regler_poignet(d, 50, 0.2);
    if (k == 400) d.Regler_retard(10);
    const bool marque = (k / 50) % 2 == 1;
    const int s = d.Pousser(marque ? 2.0f : -2.0f);
    if (s >= 0) sortie.push_back(s);
  }
  EXPECT_EQ(d.Retard(), 45);
  ASSERT_EQ(sortie.size(), 800u - 45);
  for (std::size_t k = 0; k < sortie.size(); ++k) {
    EXPECT_EQ(sortie[k], (k / 50) % 2 == 1 ? 1 : 0) << k;
  }
  // After Vider, a shorter look-ahead is taken.
  d.Vider();
  d.Regler_retard(10);
  EXPECT_EQ(d.Retard(), 10);
}

TEST(DecisionDurees, LaLoiDUnMelangeDonneSesDureesLesPlusProbables) {
  // The probability of lasting exactly d frames, from the chain: lasting
  // d - 1 times, then ending. It sums to one, peaks at each centre, and a
  // length far between the two is far less likely than either.
  DecisionDurees::Loi loi;
  const std::array<double, 2> centres = {20, 60}, poids = {0.5, 0.5};
  DecisionDurees::Loi_melange(loi, centres, poids, 0.15, 1.8, -0.5f);
  EXPECT_EQ(loi.longueur, 108);
  std::vector<double> p;
  double reste = 0, total = 0;
  for (int i = 0; i < loi.longueur - 1; ++i) {
    p.push_back(std::exp(reste + loi.fin[i]));
    total += p.back();
    reste += loi.reste[i];
  }
  EXPECT_NEAR(total, 1.0, 0.01);
  const auto pic = [&](int de, int a) {
    return static_cast<int>(std::max_element(p.begin() + de, p.begin() + a) - p.begin()) + 1;
  };
  EXPECT_NEAR(pic(0, 40), 20, 1);
  EXPECT_NEAR(pic(40, 100), 60, 2);
  EXPECT_LT(p[35 - 1], 0.02 * p[20 - 1]);
  EXPECT_LT(p[5 - 1], 1e-6);
}

TEST(DecisionDurees, UnTraitAuMilieuAffaibliResteUnTraitQuandLesDureesSontConnues) {
  // Dots of 10 frames, dashes of 30: a dash whose 6 middle frames lean to
  // key up. With only a shortest element it is cut into two dots; with the
  // fist's durations a 6-frame gap between two 12-frame marks is far less
  // likely than one dash, and the dash stays whole.
  std::vector<float> preuves(80, -1.0f);
  for (int k = 0; k < 30; ++k) preuves.push_back(k >= 12 && k < 18 ? -1.0f : 1.0f);
  preuves.insert(preuves.end(), 80, -1.0f);
  const auto Marques = [](const std::vector<int>& etats) {
    int n = 0;
    for (std::size_t k = 1; k < etats.size(); ++k) n += etats[k] == 1 && etats[k - 1] == 0;
    return n;
  };
  DecisionDurees minimale;
  Regler_minimale(minimale, 5);
  minimale.Regler_retard(40);
  minimale.Vider();
  EXPECT_EQ(Marques(Decider(minimale, preuves)), 2);

  DecisionDurees durees;
  Regler_poignet(durees, 10, 0.15);
  durees.Regler_retard(40);
  durees.Vider();
  const std::vector<int> etats = Decider(durees, preuves);
  EXPECT_EQ(Marques(etats), 1);
  EXPECT_EQ(std::count(etats.begin(), etats.end(), 1), 30);
}

// Frames of 2 ms of a keyed tone mixed down `ecart_hz` off its pitch: 60 ms
// marks and spaces in turn (a pause of `pause` frames after the first
// three seconds), the carrier's phase running on while the key is up unless each
// key-down draws its own; complex noise of power `bruit`.
struct TramesManipulees {
  std::vector<std::complex<float>> trames;
  std::vector<bool> marques;
  std::vector<double> phases;  // the carrier's
};

TramesManipulees Trames_manipulees(int nombre, double ecart_hz, double bruit, uint32_t graine,
                                   bool phase_par_appui = false, int pause = 0) {
  std::mt19937 g(graine);
  std::normal_distribution<double> n(0.0, std::sqrt(bruit / 2));
  std::uniform_real_distribution<double> u(0, 2 * std::numbers::pi);
  TramesManipulees t;
  double phase = 0.7;
  for (int k = 0; k < nombre; ++k) {
    const int instant = k < 1500 ? k : std::max(0, k - pause);
    const bool marque = (k < 1500 || k >= 1500 + pause) && (instant / 30) % 2 == 0;
    if (phase_par_appui && marque && (k == 0 || !t.marques.back())) phase = u(g);
    phase += 2 * std::numbers::pi * ecart_hz * 0.002;
    const std::complex<double> z =
        (marque ? std::polar(1.0, phase) : 0.0) + std::complex<double>(n(g), n(g));
    t.trames.emplace_back(static_cast<float>(z.real()), static_cast<float>(z.imag()));
    t.marques.push_back(marque);
    t.phases.push_back(phase);
  }
  return t;
}

TEST(BouclePhase, LaPhaseDeLaPorteuseEstTenueAuTraversDesEspaces) {
  // 0.3 Hz off (what is left once the carrier's line has set the pitch),
  // 10 dB over the noise of a frame: the loop learns the offset on the
  // marks, and through a second of key up the phase runs on with it, so
  // the first mark after the pause is still heard in phase.
  const TramesManipulees t = Trames_manipulees(3500, 0.3, 0.1, 3, false, 500);
  BouclePhase boucle(2.0, 0.002);
  double somme_cos = 0;
  int marques = 0;
  for (std::size_t k = 0; k < t.trames.size(); ++k) {
    const double erreur = std::arg(std::polar(1.0, t.phases[k]) *
                                   std::conj(std::complex<double>(boucle.Reference())));
    if (k >= 2000 && k < 2030) {
      ASSERT_TRUE(t.marques[k]);
      EXPECT_LT(std::abs(erreur), 0.6) << k;  // the first mark after the pause
    }
    if (k >= 500 && t.marques[k]) {
      somme_cos += std::cos(erreur);
      ++marques;
    }
    boucle.Pousser(t.trames[k], 1.0f);
  }
  EXPECT_NEAR(boucle.Ecart_hz(), 0.3, 0.1);
  EXPECT_GT(somme_cos / marques, 0.9);
  // The mixing moves 1 Hz up: the frames turn 1 Hz slower, as the loop
  // expects.
  boucle.Decaler(1.0);
  EXPECT_NEAR(boucle.Ecart_hz(), -0.7, 0.1);
}

TEST(RaieCarrier, LaRaieDitLaHauteurQuandLaPhaseCourtSousLesEspaces) {
  // 3.7 Hz off, 8 dB under the noise of a frame (about -12 dB in 2500 Hz):
  // the keying's own spectrum is tens of hertz wide, its line a fraction.
  RaieCarrier raie(0.002);
  for (const auto& z : Trames_manipulees(1280, 3.7, 6.3, 5).trames) raie.Pousser(z);
  ASSERT_TRUE(raie.Plein());
  const RaieTrouvee trouvee = raie.Chercher(12);
  EXPECT_NEAR(trouvee.ecart_hz, 3.7, 0.15);
  EXPECT_GT(trouvee.contraste, 20);
  EXPECT_GT(trouvee.manipulation, 0.5);  // marks and spaces alike: about 1
  // The mixing moved 2 Hz up: what was watched is turned as if mixed there.
  raie.Decaler(2.0);
  EXPECT_NEAR(raie.Chercher(12).ecart_hz, 1.7, 0.15);

  // Noise alone, or an oscillator keyed with the key (no line: each mark has
  // its own phase), stand well under the 25 the decoder asks.
  double pire = 0;
  for (uint32_t graine = 10; graine < 30; ++graine) {
    RaieCarrier bruit(0.002), manipule(0.002);
    const TramesManipulees b = Trames_manipulees(1280, 0, 6.3, graine);
    const TramesManipulees m = Trames_manipulees(1280, 0, 6.3, graine, true);
    for (std::size_t k = 0; k < b.trames.size(); ++k) {
      bruit.Pousser(b.trames[k] -
                    (b.marques[k] ? std::polar(1.0f, static_cast<float>(b.phases[k])) : 0.0f));
      manipule.Pousser(m.trames[k]);
    }
    pire = std::max({pire, bruit.Chercher(12).contraste, manipule.Chercher(12).contraste});
  }
  EXPECT_LT(pire, 12);

  // A steady carrier 5 Hz off, beside the keyed one and as strong: its
  // line is the strongest, and it is no keyed carrier's.
  RaieCarrier double_porteuse(0.002);
  const TramesManipulees t = Trames_manipulees(1280, 0, 6.3, 7);
  for (std::size_t k = 0; k < t.trames.size(); ++k) {
    double_porteuse.Pousser(
        t.trames[k] + std::polar(1.0f, static_cast<float>(2 * std::numbers::pi * 5 * 0.002 * k)));
  }
  const RaieTrouvee fixe = double_porteuse.Chercher(12);
  EXPECT_NEAR(fixe.ecart_hz, 5, 0.15);
  EXPECT_LT(fixe.manipulation, 0.2);  // the decoder asks 0.2
}

TEST(EtalementBande, UneStationSeTientEnUnEndroitUnCrepitementPartout) {
  // A tone anywhere in the band (a station's key-down, raised edges
  // included) holds its power in three bins; white noise (a crash) spreads
  // it; a crash 12 dB over a tone still spreads it.
  std::mt19937 g(5);
  std::normal_distribution<float> normale;
  for (const double hertz : {300.0, 1000.0, 1437.0, 2600.0}) {
    EtalementBande e;
    for (int n = 0; n < 200; ++n) {
      const double montee = std::min(1.0, n / 55.0);  // a 5 ms edge
      e.Pousser(
          static_cast<float>(0.5 * montee * std::sin(2 * std::numbers::pi * hertz * n / 11025)));
      if (n >= 40) {
        EXPECT_GT(e.Fraction_concentree(), 0.8f) << hertz << " Hz, " << n;
      }
    }
  }
  EtalementBande bruit, bruit_sur_tonalite;
  for (int n = 0; n < 64 * 20; ++n) {
    const float x = 0.3f * normale(g);
    bruit.Pousser(x);
    bruit_sur_tonalite.Pousser(
        x + 0.1f * static_cast<float>(std::sin(2 * std::numbers::pi * 900 * n / 11025)));
    if (n % 64 == 63) {
      EXPECT_LT(bruit.Fraction_concentree(), 0.4f) << n;
      EXPECT_LT(bruit_sur_tonalite.Fraction_concentree(), 0.5f) << n;
    }
  }
  EXPECT_EQ(EtalementBande().Fraction_concentree(), 1.0f);  // silence: nothing spread
}

TEST(ModeleTemps, UnPoignetConnuEstAppris) {
  // A hand at 15 words per minute (40-frame dot), dashes 3.5 dots, gaps
  // with a spread of 20 %: the model starts from 24 words per minute and
  // learns the fist.
  struct Cas {
    double rapport_trait;
    double gigue;
  } cas[] = {{3.0, 0.0}, {3.5, 0.2}, {2.5, 0.15}, {4.0, 0.2}};
  for (const Cas& c : cas) {
    ModeleTemps modele(25, 10, 120);
    std::mt19937 g(3);
    std::normal_distribution<double> n(0, c.gigue);
    auto Duree = [&](double unites) { return 40 * unites * std::max(0.4, 1 + n(g)); };
    for (int i = 0; i < 60; ++i) {
      modele.Apprendre_marque(Duree(i % 3 == 0 ? c.rapport_trait : 1));
      modele.Apprendre_espace(Duree(i % 4 == 0 ? 3 : 1));
      if (i % 9 == 0) modele.Apprendre_espace(Duree(7));
    }
    EXPECT_NEAR(modele.Point(), 40, 6) << c.rapport_trait;
    EXPECT_NEAR(modele.Trait(), 40 * c.rapport_trait, 15) << c.rapport_trait;
    EXPECT_FALSE(modele.Est_trait(52)) << c.rapport_trait;
    EXPECT_TRUE(modele.Est_trait(40 * c.rapport_trait * 0.8)) << c.rapport_trait;
    EXPECT_EQ(modele.Classer_espace(40), GenreEspace::Element) << c.rapport_trait;
    EXPECT_EQ(modele.Classer_espace(120), GenreEspace::Caractere) << c.rapport_trait;
    EXPECT_EQ(modele.Classer_espace(300), GenreEspace::Mot) << c.rapport_trait;
    // The mean of a dot, a dash and the two short gaps, over 8.
    EXPECT_NEAR(modele.Unite(), 40 * (5 + c.rapport_trait) / 8, 6) << c.rapport_trait;
    // The spread of the durations about their kind's length (logarithm).
    EXPECT_NEAR(modele.Dispersion(), c.gigue, 0.06) << c.rapport_trait;
  }
}

TEST(ModeleTemps, DesPointsSeulsGardentLeRapportEtUnBlipNeFaitPasDeClasse) {
  ModeleTemps modele(30, 10, 120);
  for (int i = 0; i < 10; ++i) modele.Apprendre_marque(30);  // E E E ...
  EXPECT_NEAR(modele.Point(), 30, 1);
  EXPECT_NEAR(modele.Trait(), 90, 1);
  for (int i = 0; i < 20; ++i) {
    modele.Apprendre_marque(i % 2 ? 30 : 90);
    modele.Apprendre_espace(30);
  }
  modele.Apprendre_espace(9);  // one stray blip of silence
  EXPECT_EQ(modele.Classer_espace(30), GenreEspace::Element);
  EXPECT_EQ(modele.Classer_espace(90), GenreEspace::Caractere);
}

TEST(ModeleTemps, DesBlipsOuDesElementsSoudesNeFontNiLePointNiLeTrait) {
  // Lengths more than five times apart are no dot and dash. A slow fist
  // (dots of 120 frames) learned from a detector set for a faster one,
  // noise blips of 15 frames among its marks; a fast one (dots of 10) whose
  // elements the noise ran together now and then.
  struct Cas {
    std::vector<double> marques;
    double point, trait;
  } cas[] = {
      {{16, 362, 115, 15, 360, 17, 122, 123, 15, 359}, 120, 360},
      {{10, 30, 11, 31, 125, 9, 29, 130, 10, 30, 120, 31, 135, 10}, 10, 30},
  };
  for (const Cas& c : cas) {
    ModeleTemps modele(25, 10, 120);
    for (const double m : c.marques) modele.Apprendre_marque(m);
    EXPECT_NEAR(modele.Point(), c.point, 0.1 * c.point) << c.point;
    EXPECT_NEAR(modele.Trait(), c.trait, 0.1 * c.trait) << c.point;
  }
}

TEST(ModeleTemps, UnSeulGenreDEspaceSeJugeSurLesMarquesApprises) {
  // "73" at 12 words per minute (a 50-frame dot) to a model started at 24:
  // ten marks of both kinds, gaps inside the characters only. They are
  // gaps of a dot, not of a dash, though the model began nearer to that.
  ModeleTemps modele(25, 10, 120);
  for (const char* c : {"__...", "...__"}) {
    for (const char* e = c; *e; ++e) {
      modele.Apprendre_marque(*e == '_' ? 150 : 50);
      if (e[1]) modele.Apprendre_espace(50);
    }
  }
  EXPECT_NEAR(modele.Point(), 50, 2);
  EXPECT_NEAR(modele.Espace_element(), 50, 2);
  EXPECT_EQ(modele.Classer_espace(50), GenreEspace::Element);
}

TEST(RechercheHauteur, LaPorteuseManipuleeGagneSurUnePorteuseFixePlusForte) {
  // Noise, a steady carrier at 700 Hz ten times stronger than a keyed one
  // at 1234 Hz: the search finds the keyed one.
  RechercheHauteur recherche(kFe);
  std::mt19937 g(5);
  std::normal_distribution<double> bruit(0, 0.05);
  for (int n = 0; n < static_cast<int>(3 * kFe); ++n) {
    const double t = n / kFe;
    const bool cle = std::fmod(t, 0.24) < 0.12;
    const double x = 0.3 * std::sin(2 * std::numbers::pi * 700 * t) +
                     (cle ? 0.1 * std::sin(2 * std::numbers::pi * 1234 * t) : 0) + bruit(g);
    recherche.Pousser(static_cast<float>(x));
  }
  const HauteurTrouvee h = recherche.Meilleure();
  ASSERT_TRUE(h.trouvee);
  EXPECT_NEAR(h.frequence, 1234, 6);
  EXPECT_GT(h.Contraste(), 10);
  EXPECT_LT(recherche.Score_a(700), 0.5 * h.score);
}

}  // namespace
}  // namespace vestral
