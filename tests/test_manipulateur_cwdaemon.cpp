// The transceiver keyed by a logger: requests through the keying server
// (simulated socket) drive the transceiver on the simulated sound card, and
// what it played decodes back to the logger's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "EmetteurRecepteurFactice.h"
#include "morse/ChaineReception.h"
#include "station/Cwdaemon.h"
#include "station/Station.h"
#include "transceiver/EnvironnementStation.h"
#include "transceiver/ManipulateurCwdaemon.h"

namespace vestral {
namespace {

using test::Banc;

struct BancManipulateur {
  BancManipulateur() {
    b.er.A_l_activation_de_la_fiche();
    Oublier_joues();
  }
  // What is played from now on is what Decode and Joues see.
  void Oublier_joues() { debut_joues = b.carte.Echantillons_joues().size(); }
  std::vector<uint8_t> Joues() const {
    const auto tout = b.carte.Echantillons_joues();
    return {tout.begin() + static_cast<long>(std::min(debut_joues, tout.size())), tout.end()};
  }
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      b.Tick();
      ++ticks;
      // Datagrams are served when they arrive, then the window's tick.
      if (!canal.entrants.empty()) manipulateur.Recevoir(serveur);
      manipulateur.Tick(serveur, ManipulateurCwdaemon::Horloge::time_point{} +
                                     ticks * std::chrono::milliseconds(10));
    }
  }
  bool Tick_jusqu_a(const std::function<bool()>& condition, int maximum = 5000) {
    for (int i = 0; i < maximum; ++i) {
      if (condition()) return true;
      Tick();
    }
    return condition();
  }
  void Datagramme(const std::string& octets) { canal.entrants.push_back({octets, "logger"}); }
  std::string Decode() {
    std::vector<uint8_t> joue = Joues();
    joue.insert(joue.begin(), 11025, kEchantillon_silence);
    joue.insert(joue.end(), 2 * 11025, kEchantillon_silence);
    ParametresReception p;
    p.vitesse = 0;
    std::string texte;
    for (const auto& c : Decoder_echantillons(joue, p)) texte += static_cast<char>(c.caractere);
    while (!texte.empty() && texte.back() == ' ') texte.pop_back();
    while (!texte.empty() && texte.front() == ' ') texte.erase(texte.begin());
    return texte;
  }
  // What was played from its first sound to its last; and the same for a
  // text at a speed and tone, as the synthesis makes it.
  std::vector<uint8_t> Son_joue() const { return Sans_silences(Joues()); }
  static std::vector<uint8_t> Son_attendu(const std::string& texte, int vitesse, int frequence) {
    return Sans_silences(Echantillons_du_texte(texte, vitesse, frequence));
  }
  static std::vector<uint8_t> Sans_silences(std::vector<uint8_t> son) {
    const auto Sonore = [](uint8_t e) { return e != kEchantillon_silence; };
    son.erase(std::find_if(son.rbegin(), son.rend(), Sonore).base(), son.end());
    son.erase(son.begin(), std::find_if(son.begin(), son.end(), Sonore));
    return son;
  }
  // Index of the first played sample that is not silence; -1 if none.
  long Premier_son() const {
    const auto joue = Joues();
    const auto it =
        std::find_if(joue.begin(), joue.end(), [](uint8_t e) { return e != kEchantillon_silence; });
    return it == joue.end() ? -1 : static_cast<long>(it - joue.begin());
  }

  Banc b;
  std::size_t debut_joues = 0;
  CanalUdpSimule canal;
  ServeurCwdaemon serveur{canal};
  int ticks = 0;
  // The transmitter counts as keyed from this tick on (a slow rig).
  int tick_confirmation = 0;
  ManipulateurCwdaemon manipulateur{b.er, b.environnement,
                                    [this](uint8_t c) {
                                      if (const uint8_t montre = b.er.Appui_touche(c))
                                        b.vue.Inserer_memo(Controle::Memo2, montre);
                                    },
                                    [this] { return ticks >= tick_confirmation; }};
};

TEST(ManipulateurCwdaemon, TextFromReceptionIsSentEchoedAndReceptionResumes) {
  BancManipulateur m;
  ASSERT_TRUE(m.b.er.Reception_en_cours());
  m.Datagramme(
      "\x1B"
      "220");
  m.Datagramme(
      "\x1B"
      "h1");
  m.Datagramme("cq de f6abc");
  m.Tick();
  EXPECT_TRUE(m.b.er.Transmission_en_cours());
  EXPECT_EQ(m.b.vue.memo2, "CQ DE F6ABC");  // through the keys' filter
  EXPECT_TRUE(m.b.environnement.ptt);
  EXPECT_TRUE(m.canal.sortants.empty());
  ASSERT_TRUE(m.Tick_jusqu_a([&] { return m.b.er.Reception_en_cours(); }));
  ASSERT_EQ(m.canal.sortants.size(), 1u);
  EXPECT_EQ(m.canal.sortants[0].octets, "h1\r\n");
  EXPECT_FALSE(m.b.environnement.ptt);
  EXPECT_EQ(m.b.environnement.lignes_ptt, "BHB");
  EXPECT_EQ(m.Decode(), "CQ DE F6ABC");
  EXPECT_TRUE(m.b.rapport.Evenements().empty());
}

TEST(ManipulateurCwdaemon, AbortDropsWhatIsNotSentAndReturnsToReception) {
  BancManipulateur m;
  m.Datagramme(
      "\x1B"
      "h9");
  m.Datagramme("TEST TEST TEST TEST TEST TEST TEST TEST");
  m.Tick(60);  // a few characters out
  m.Datagramme(
      "\x1B"
      "4");
  ASSERT_TRUE(m.Tick_jusqu_a([&] { return m.b.er.Reception_en_cours(); }));
  EXPECT_TRUE(m.canal.sortants.empty());  // the echo went with the text
  EXPECT_FALSE(m.b.environnement.ptt);
  const std::string decode = m.Decode();
  EXPECT_TRUE(decode.starts_with("TEST"));
  EXPECT_LT(decode.size(), 20u) << decode;
}

// An abort while the text waits for the keying (the logger's delay, or a
// rig not yet confirming): nothing is sent and reception comes back, as
// after a text.
TEST(ManipulateurCwdaemon, AbortDuringTheKeyingDelayReturnsToReception) {
  struct Cas {
    int delai_ms;
    int confirmation;  // ticks after the text arrives
  };
  for (const Cas cas : {Cas{50, 0}, Cas{0, 1000}}) {
    SCOPED_TRACE(std::to_string(cas.delai_ms) + " ms, " + std::to_string(cas.confirmation) +
                 " ticks");
    BancManipulateur m;
    m.Datagramme(
        "\x1B"
        "d" +
        std::to_string(cas.delai_ms));
    m.Datagramme(
        "\x1B"
        "h3");
    m.Datagramme("CQ TEST");
    m.tick_confirmation = cas.confirmation;
    m.Tick();
    ASSERT_TRUE(m.b.er.Transmission_en_cours());
    ASSERT_EQ(m.b.vue.memo2, "");  // held
    m.Datagramme(
        "\x1B"
        "4");
    m.Tick();
    EXPECT_TRUE(m.b.er.Reception_en_cours());
    EXPECT_FALSE(m.b.environnement.ptt);
    m.Tick(100);
    EXPECT_TRUE(m.b.er.Reception_en_cours());
    EXPECT_EQ(m.b.vue.memo2, "");
    EXPECT_EQ(m.Premier_son(), -1);
    EXPECT_TRUE(m.canal.sortants.empty());  // the echo went with the text
  }
}

TEST(ManipulateurCwdaemon, NearestSpeedTuneAndKeying) {
  BancManipulateur m;
  const std::pair<int, int> vitesses[] = {{4, 10},  {11, 10}, {12, 13}, {22, 20},
                                          {23, 20}, {24, 26}, {28, 26}, {30, 33},
                                          {38, 33}, {39, 43}, {60, 54}};
  for (const auto& [demande, attendu] : vitesses)
    EXPECT_EQ(Vitesse_emission_proche(demande), attendu) << demande;

  // PTT on and off while receiving: the line follows.
  m.Datagramme(
      "\x1B"
      "a1");
  m.Tick();
  EXPECT_TRUE(m.b.environnement.ptt);
  m.Datagramme(
      "\x1B"
      "a0");
  m.Tick();
  EXPECT_FALSE(m.b.environnement.ptt);
  // Keyed by the logger when the window closes: released.
  m.Datagramme(
      "\x1B"
      "a1");
  m.Tick();
  m.manipulateur.Fin();
  EXPECT_FALSE(m.b.environnement.ptt);

  // Tune for one second: continuous tone, then reception again.
  m.Oublier_joues();
  m.Datagramme(
      "\x1B"
      "c1");
  m.Tick();
  EXPECT_TRUE(m.b.er.Transmission_en_cours());
  EXPECT_TRUE(m.b.er.Emission().Emission_continue());
  m.Tick(kTicks_par_seconde);
  EXPECT_FALSE(m.b.er.Emission().Emission_continue());
  ASSERT_TRUE(m.Tick_jusqu_a([&] { return m.b.er.Reception_en_cours(); }));
  const auto joue = m.Joues();
  const auto forts = std::count_if(joue.begin(), joue.end(), [](uint8_t e) {
    return e > kEchantillon_silence + 20 || e < kEchantillon_silence - 20;
  });
  EXPECT_GT(forts, 11025 / 4);  // a good part of the second carries tone
}

// The keyer's speed and tone are its own: they make what it sends, the
// operator's transmissions keep the settings' speed and the tuned frequency,
// and the receiver's tuning is never touched. Tone 0 keys the transmitter
// and times the text in silence. Reset gives the operator's back.
TEST(ManipulateurCwdaemon, TheKeyersSpeedAndToneAreForItsOwnText) {
  BancManipulateur m;
  const auto Synthese = [&]() -> const SyntheseMorse& { return m.b.er.Emission().Synthese(); };
  auto Envoyer = [&](const std::string& texte) {
    m.Oublier_joues();
    m.Datagramme(texte);
    m.Tick();
    EXPECT_TRUE(m.b.er.Transmission_en_cours()) << texte;
    const std::pair<int, int> parametres{Synthese().Duree_point_emission(),
                                         Synthese().Frequence_emission()};
    EXPECT_TRUE(m.Tick_jusqu_a([&] { return m.b.er.Reception_en_cours(); })) << texte;
    return parametres;
  };
  m.Datagramme(
      "\x1B"
      "235");  // 33 words per minute
  m.Datagramme(
      "\x1B"
      "31200");
  EXPECT_EQ(Envoyer("PARIS"), std::make_pair(Duree_point(33), 1200));
  EXPECT_EQ(m.Son_joue(), m.Son_attendu("PARIS", 33, 1200));
  EXPECT_EQ(m.b.reception.Frequence_reception.load(), 800);
  EXPECT_EQ(m.b.operateur.Vitesse_emission, 20);
  EXPECT_EQ(m.manipulateur.Vitesse(), 33);
  EXPECT_EQ(m.manipulateur.Tonalite(), 1200);

  // The operator's own transmission, the keyer's text inside it, then the
  // operator's speed and tone again.
  m.b.er.L_edition();
  EXPECT_EQ(Synthese().Frequence_emission(), 800);
  EXPECT_EQ(Synthese().Duree_point_emission(), Duree_point(20));
  m.Oublier_joues();
  m.Datagramme("TEST");
  m.Tick();
  EXPECT_EQ(Synthese().Frequence_emission(), 1200);
  ASSERT_TRUE(m.Tick_jusqu_a([&] { return !m.manipulateur.Texte_en_cours(); }));
  EXPECT_TRUE(m.b.er.Transmission_en_cours());  // it was the operator's
  EXPECT_EQ(Synthese().Frequence_emission(), 800);
  EXPECT_EQ(Synthese().Duree_point_emission(), Duree_point(20));
  EXPECT_EQ(m.Son_joue(), m.Son_attendu("TEST", 33, 1200));
  m.b.er.La_traduction();
  ASSERT_TRUE(m.b.er.Reception_en_cours());

  // Tone 0: keyed and timed, silent.
  m.Datagramme(
      "\x1B"
      "30");
  EXPECT_EQ(Envoyer("TEST").second, 0);
  EXPECT_EQ(m.Premier_son(), -1);
  EXPECT_GT(m.Joues().size(), 11025u / 2);
  EXPECT_EQ(m.b.environnement.lignes_ptt.back(), 'B');
  EXPECT_NE(m.b.environnement.lignes_ptt.find('H'), std::string::npos);

  // Reset: the operator's speed and tone, no keying delay.
  m.Datagramme(
      "\x1B"
      "d20");
  m.Datagramme(
      "\x1B"
      "0");
  EXPECT_EQ(Envoyer("E"), std::make_pair(Duree_point(20), 800));
  EXPECT_EQ(m.Son_joue(), m.Son_attendu("E", 20, 800));
  EXPECT_EQ(m.manipulateur.Vitesse(), std::nullopt);
  EXPECT_EQ(m.manipulateur.Tonalite(), std::nullopt);
  EXPECT_EQ(m.manipulateur.Delai_ptt_ms(), 0);
}

// The keying delay counts from the moment the transmitter is keyed: the
// serial line at once, a rig once it has confirmed. The text reaches the
// editor only then, so that the first element never sounds earlier.
TEST(ManipulateurCwdaemon, TheKeyingDelayCountsFromTheConfirmedKeying) {
  struct Cas {
    int confirmation;  // ticks after the text arrives
    int delai_ms;
  };
  for (const Cas cas : {Cas{0, 50}, Cas{80, 0}, Cas{80, 50}}) {
    SCOPED_TRACE(std::to_string(cas.confirmation) + " ticks, " + std::to_string(cas.delai_ms) +
                 " ms");
    BancManipulateur m;
    m.Datagramme(
        "\x1B"
        "d" +
        std::to_string(cas.delai_ms));
    m.Tick();
    m.Oublier_joues();
    m.tick_confirmation = m.ticks + 1 + cas.confirmation;
    m.Datagramme("E");
    m.Tick();
    ASSERT_TRUE(m.b.er.Transmission_en_cours());
    EXPECT_TRUE(m.b.environnement.ptt);
    const int attente = cas.confirmation + cas.delai_ms / 10;  // ticks
    m.Tick(attente - 1);
    EXPECT_EQ(m.b.vue.memo2, "") << "held while the keying is short";
    m.Tick();
    EXPECT_EQ(m.b.vue.memo2, "E");
    ASSERT_TRUE(m.Tick_jusqu_a([&] { return m.b.er.Reception_en_cours(); }));
    EXPECT_EQ(m.Son_joue(), m.Son_attendu("E", 20, 800));
    // Playback started on the tick the text came; the keying counted from
    // the confirming tick.
    const long minimum = (cas.confirmation * 10 + cas.delai_ms) * 11025L / 1000;
    EXPECT_GE(m.Premier_son(), std::max(minimum, 11025L / 2));
  }
}

TEST(ManipulateurCwdaemon, KeyingGoesThroughTheRigWhenTheStationSaysSo) {
  auto etat = std::make_shared<EtatPosteSimule>();
  RapportMemoire rapport;
  Station station([&] { return std::make_unique<PosteSimule>(etat); },
                  [](const std::string&, uint16_t, Rapport&) { return nullptr; }, rapport);
  ReglagesStation r;
  r.poste = {1, "", 0};
  r.ptt = ModePTT::Cat;
  station.Appliquer(r);
  test::EnvironnementFactice serie;
  EnvironnementStation environnement(serie, station);
  auto Attendre = [&](bool ptt) {
    for (int i = 0; i < 5000 && station.Controle_poste()->PTT_actif() != ptt; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return station.Controle_poste()->PTT_actif() == ptt;
  };
  for (int i = 0; i < 5000 && station.Controle_poste()->Etat_poste() != ControlePoste::Etat::Pret;
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  environnement.Activer_PTT();
  EXPECT_TRUE(Attendre(true));
  EXPECT_TRUE(station.Emission_confirmee());
  environnement.Relacher_PTT();
  EXPECT_TRUE(Attendre(false));
  EXPECT_FALSE(station.Emission_confirmee());  // the rig's keying is what counts
  EXPECT_EQ(serie.lignes_ptt, "B");            // the serial line is never raised, only released
  // Serial keying: the rig is not keyed.
  r.ptt = ModePTT::Serie;
  station.Appliquer(r);
  EXPECT_TRUE(station.Emission_confirmee());
  environnement.Activer_PTT();
  environnement.Relacher_PTT();
  EXPECT_EQ(serie.lignes_ptt, "BHB");
  // None: nothing keyed, everything released.
  r.ptt = ModePTT::Aucun;
  station.Appliquer(r);
  environnement.Activer_PTT();
  EXPECT_FALSE(serie.ptt);
  EXPECT_EQ(station.Texte_frequence(), "7 030,0 kHz");
  EXPECT_EQ(Texte_kilohertz(145'512'349), "145 512,3 kHz");
  EXPECT_EQ(Texte_kilohertz(1'838'050), "1 838,1 kHz");
  EXPECT_EQ(etat->Historique(), "ER");

  // A rig that could not be opened keys nothing: nothing waits for it.
  etat->ouvrable = false;
  r.poste = {1, "/dev/absent", 0};
  r.ptt = ModePTT::Cat;
  station.Appliquer(r);
  for (int i = 0;
       i < 5000 && station.Controle_poste()->Etat_poste() == ControlePoste::Etat::Ouverture; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(station.Controle_poste()->Etat_poste(), ControlePoste::Etat::Echec_ouverture);
  EXPECT_TRUE(station.Emission_confirmee());
}

TEST(ManipulateurCwdaemon, QsoLogMarkersCarryTheDialFrequencyOnlyWithARig) {
  auto etat = std::make_shared<EtatPosteSimule>();
  RapportMemoire rapport;
  Station station([&] { return std::make_unique<PosteSimule>(etat); },
                  [](const std::string&, uint16_t, Rapport&) { return nullptr; }, rapport);
  station.Appliquer({});
  JournalQSO journal;
  journal.Note_des_marqueurs([&] { return station.Texte_frequence(); });
  journal.Ajout_marqueur(kMarque_reception);
  EXPECT_EQ(journal.Texte(), "\r\n\r\n\xC5 \r\n");  // no rig: the 8 bytes
  ReglagesStation r;
  r.poste = {1, "", 0};
  station.Appliquer(r);
  for (int i = 0; i < 5000 && !station.Frequence_hz(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  journal.Ajout_marqueur(kMarque_emission);
  EXPECT_EQ(journal.Texte(), "\r\n\r\n\xC5 \r\n\r\n\r\n\xC9 7 030,0 kHz\r\n");
}

}  // namespace
}  // namespace vestral
