// The transceiver on the simulated sound card: opening, the three modes and
// their captions, requests made while tone is still going out, Escape, the
// operator's radio buttons, the capture pump's level and gain step, live
// decoding through the decoder thread, and what the transmit pump plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "EmetteurRecepteurFactice.h"
#include "morse/ChaineReception.h"
#include "morse/SignalSimule.h"
#include "shell/Cp1252.h"
#include "shell/FormatSon.h"

namespace vestral {
namespace {

using test::Banc;

// Captions of the three mode buttons while receiving, in the order transmission, stop, reception:
// the running mode reads "en cours" and, in both active modes, the button of the other mode names
// Escape. The _cp literals give the accented text in the code page of shell/Cp1252.h, so they
// compare byte for byte with what the view holds.
const std::array<std::string, 3> kLibelles_reception = {"Transmission (ou <Echap>)", "Arrêt"_cp,
                                                        "Réception en cours"_cp};
// Same three buttons while transmitting: Escape now leads back to reception.
const std::array<std::string, 3> kLibelles_transmission = {"Transmission en cours", "Arrêt"_cp,
                                                           "Réception (ou <Echap>)"_cp};
// Stopped: no caption names Escape, matching ToucheEchap, where Escape does nothing at the stop.
const std::array<std::string, 3> kLibelles_arret = {"Transmission", "Arrêt en cours"_cp,
                                                    "Réception"_cp};

// Ferme is the state after Retour_au_menu, with the window closed; there Verifier_mode expects the
// clock off and one close of the view.
enum class Mode { Reception, Transmission, Arret, Ferme };

// Gives the mode's name for the failure traces; the last return is reached only by a value outside
// the four enumerators.
const char* Nom(Mode m) {
  switch (m) {
    case Mode::Reception:
      return "réception";
    case Mode::Transmission:
      return "transmission";
    case Mode::Arret:
      return "arrêt";
    case Mode::Ferme:
      return "fermé";
  }
  return "";
}

// Everything a mode implies: flags, captions, streams, key line, thread.
void Verifier_mode(Banc& b, Mode mode, const std::string& cas) {
  // Each failure below carries the case and the expected mode, since the same checks run for every
  // step of every case.
  SCOPED_TRACE(cas + " -> " + Nom(mode));
  const bool reception = mode == Mode::Reception;
  const bool transmission = mode == Mode::Transmission;
  EXPECT_EQ(b.er.Reception_en_cours(), reception);
  EXPECT_EQ(b.er.Transmission_en_cours(), transmission);
  // The capture stream is open only while receiving and the playback stream only while
  // transmitting; the PTT line and the decoder thread follow the same two modes.
  EXPECT_EQ(b.carte.Ouvert(Sens::Entree), reception);
  EXPECT_EQ(b.carte.Ouvert(Sens::Sortie), transmission);
  EXPECT_EQ(b.environnement.ptt, transmission);
  EXPECT_EQ(b.er.Fil_de_traduction(), reception);
  // The clock stays active in every mode but the closed one, and the view counts exactly one close
  // after Retour_au_menu.
  EXPECT_EQ(b.horloge_active, mode == Mode::Ferme ? 0 : 1);
  EXPECT_EQ(b.vue.fermetures, mode == Mode::Ferme ? 1 : 0);
  // Captions are left unchecked once the window is closed.
  if (mode != Mode::Ferme) {
    EXPECT_EQ(b.vue.libelles, reception      ? kLibelles_reception
                              : transmission ? kLibelles_transmission
                                             : kLibelles_arret);
  }
  // Every transition must happen without any error or event being reported.
  EXPECT_TRUE(b.rapport.Evenements().empty());
}

TEST(EmetteurRecepteur, OuvertureEnReception) {
  Banc b;
  // Gain 60 in the operator's record gives the FOIS_0_6 button and the mixer pair {0, 60}, the
  // right line input putting the gain in the second slot. Speed 26 gives the Label5 text and a
  // transmit dot of 48 ms.
  b.operateur.Gain_entree = 60;
  b.operateur.Entree_gauche = 0;  // line-in right
  b.operateur.Vitesse_emission = 26;
  b.vue.visibles[Controle::Label3] = true;
  b.er.A_l_activation_de_la_fiche();

  Verifier_mode(b, Mode::Reception, "ouverture");
  EXPECT_EQ(b.vue.selection[GroupeRadio::Vitesse], "Vi_Auto");
  EXPECT_EQ(b.vue.selection[GroupeRadio::Seuil], "Sauto");
  EXPECT_EQ(b.vue.selection[GroupeRadio::Gain], "FOIS_0_6");
  EXPECT_EQ(b.vue.selection[GroupeRadio::Bande], "Etroit");
  EXPECT_EQ(b.vue.selection[GroupeRadio::Emission_continue], "RadioButton10");
  EXPECT_EQ(b.vue.selection[GroupeRadio::Presence_son], "Son_hors");
  EXPECT_FALSE(b.vue.Visible(Controle::Label3));
  EXPECT_FALSE(b.vue.Visible(Controle::Image_spectre));
  EXPECT_TRUE(b.vue.Visible(Controle::Memo2));
  EXPECT_EQ(b.vue.focus, Controle::Memo1);
  EXPECT_EQ(b.vue.textes[Etiquette::Label5], "26");
  // The dot lengths here and in VitessesDeReception agree with 1250 divided by the speed,
  // truncated. For example, 1250 / 26 = 48.1 gives 48, and the 20 words per minute of the reset
  // estimate give 62.
  EXPECT_EQ(b.er.Duree_point_emission(), 48);
  EXPECT_EQ(b.vue.textes[Etiquette::F_reception], " 800.0 Hz");
  EXPECT_EQ(b.reception.Duree_point_reception, 62);
  EXPECT_EQ(b.er.Filtre().Vitesse_estimee(), 20);
  EXPECT_EQ(b.environnement.mixer.back(), (std::pair<int32_t, int32_t>{0, 60}));
  EXPECT_EQ(b.er.Gain_CAG(), 60);
  // The journal gets the reception marker byte on a line of its own;
  // MarqueursEtLigneDeManipulation shows that the transmission marker is a different byte.
  EXPECT_EQ(b.journal.Texte(), "\r\n\r\n\xC5 \r\n");
  // No block has been received yet, so capture is not primed; it is primed from the second block
  // on, as PremierSpectreAuTroisiemeBloc shows.
  EXPECT_FALSE(b.er.Capture_amorcee());
  EXPECT_FALSE(b.er.Presence_son());

  // A manual speed and threshold chosen earlier are shown again.
  b.er.Retour_au_menu();
  // Changed while the window is closed, through the reception settings. Threshold 50 is the value
  // of the S3 button in SeuilsDeFiltrage, and 1250 / 33 = 37.9 gives the dot of 37.
  b.reception.Choisir_vitesse(33);
  b.reception.Choisir_seuil(50);
  b.operateur.CAG_active = 1;
  b.er.A_l_activation_de_la_fiche();
  EXPECT_EQ(b.vue.selection[GroupeRadio::Vitesse], "V33");
  EXPECT_EQ(b.vue.selection[GroupeRadio::Seuil], "S3");
  EXPECT_EQ(b.vue.selection[GroupeRadio::Gain], "AGC");
  EXPECT_EQ(b.reception.Duree_point_reception, 37);
}

// Each case gets a fresh bench, opened and ticked three times, so no state carries over from one
// case to the next.
TEST(EmetteurRecepteur, PassagesEntreLesModes) {
  struct Cas {
    const char* nom;
    std::function<void(Banc&)> actions;
    Mode mode;
  };
  const std::vector<Cas> cas = {
      {"Transmission depuis la réception", [](Banc& b) { b.er.L_edition(); }, Mode::Transmission},
      {"Arrêt en réception", [](Banc& b) { b.er.Arret_sans_retour_au_menu(); }, Mode::Arret},
      {"Réception en réception", [](Banc& b) { b.er.La_traduction(); }, Mode::Reception},
      {"Réception depuis une transmission muette",
       [](Banc& b) {
         // Sixty ticks with nothing typed leave no tone to wait for, so reception is taken at
         // once.
         b.er.L_edition();
         b.Tick(60);
         b.er.La_traduction();
       },
       Mode::Reception},
      {"Arrêt avec du texte pas encore codé",
       [](Banc& b) {
         b.er.L_edition();
         b.er.Appui_touche('A');  // looks at the samples only: the text is dropped
         b.er.Arret_sans_retour_au_menu();
       },
       Mode::Arret},
      {"Arrêt d'une transmission muette",
       [](Banc& b) {
         b.er.L_edition();
         b.er.Arret_sans_retour_au_menu();
       },
       Mode::Arret},
      {"Transmission depuis l'arrêt",
       [](Banc& b) {
         b.er.Arret_sans_retour_au_menu();
         b.er.L_edition();
       },
       Mode::Transmission},
      {"Réception depuis l'arrêt",
       [](Banc& b) {
         b.er.Arret_sans_retour_au_menu();
         b.er.La_traduction();
       },
       Mode::Reception},
      {"Retour au menu en réception", [](Banc& b) { b.er.Retour_au_menu(); }, Mode::Ferme},
      {"Retour au menu à l'arrêt",
       [](Banc& b) {
         b.er.Arret_sans_retour_au_menu();
         b.er.Retour_au_menu();
       },
       Mode::Ferme},
      {"Retour au menu en transmission muette",
       [](Banc& b) {
         // Closing is accepted from a transmission that has nothing to play.
         b.er.L_edition();
         b.Tick(5);
         b.er.Retour_au_menu();
       },
       Mode::Ferme},
  };
  for (const Cas& c : cas) {
    Banc b;
    b.er.A_l_activation_de_la_fiche();
    b.Tick(3);
    c.actions(b);
    Verifier_mode(b, c.mode, c.nom);
  }
}

TEST(EmetteurRecepteur, MarqueursEtLigneDeManipulation) {
  Banc b;
  b.er.A_l_activation_de_la_fiche();
  b.er.L_edition();
  EXPECT_FALSE(b.vue.Visible(Controle::Image_spectre));
  EXPECT_TRUE(b.vue.Visible(Controle::Memo2));
  EXPECT_EQ(b.vue.focus, Controle::Memo2);
  b.er.La_traduction();
  // Three markers follow the order of the modes: reception at opening, then transmission, then
  // reception again, each one framed by blank lines.
  EXPECT_EQ(b.journal.Texte(), "\r\n\r\n\xC5 \r\n\r\n\r\n\xC9 \r\n\r\n\r\n\xC5 \r\n");
  // Released at opening, raised once for the transmission, released when
  // reception starts again.
  EXPECT_EQ(b.environnement.lignes_ptt, "BHB");
}

// Plays until both playback blocks have been refilled with silence.
void Jusqu_au_silence(Banc& b) {
  // Bounded at 3000 ticks, so a pump that never falls silent fails instead of hanging. Both
  // playback blocks must be muted, not only the queue and the synthesis emptied.
  ASSERT_TRUE(b.Tick_jusqu_a(
      [&] {
        return b.er.Emission().File().Est_vide() &&
               b.er.Emission().Synthese().Echantillons_a_emettre().empty() &&
               b.er.Emission().Sortie_1_muette() && b.er.Emission().Sortie_2_muette();
      },
      3000));
}

TEST(EmetteurRecepteur, DemandesPendantQueLaTonaliteSort) {
  Banc b;
  b.er.A_l_activation_de_la_fiche();
  b.er.L_edition();
  // The key comes back upper-cased, as it is to be shown.
  EXPECT_EQ(b.er.Appui_touche('e'), 'E');
  // Queued: neither reception nor the closing takes effect.
  b.er.La_traduction();
  b.er.Retour_au_menu();
  Verifier_mode(b, Mode::Transmission, "texte en file");
  // Once the tone is in a block.
  ASSERT_TRUE(
      b.Tick_jusqu_a([&] { return b.vue.couleurs[Indicateur::Label6] == CouleurLabel6::Rouge; }));
  // A red Label6 means tone is in a playback block; from then on, stop and close are refused as
  // well as reception.
  b.er.La_traduction();
  b.er.Arret_sans_retour_au_menu();
  b.er.Retour_au_menu();
  Verifier_mode(b, Mode::Transmission, "tonalité en cours");
  Jusqu_au_silence(b);
  // Label6 returns to the button-face colour once both blocks hold silence.
  EXPECT_EQ(b.vue.couleurs[Indicateur::Label6], CouleurLabel6::Face_bouton);
  b.er.La_traduction();
  Verifier_mode(b, Mode::Reception, "tout est parti");
}

TEST(EmetteurRecepteur, SequenceAnnuleeParUneDemandeDeReception) {
  Banc b;
  // Sequence_demandee(1) plays the entry at index 0 of the environment's sequences;
  // CeQuiEstEmisSeDecode asks for 2 to play index 1.
  b.environnement.sequences[0] = "cq cq de f4xyz f4xyz pse k";
  b.er.A_l_activation_de_la_fiche();
  b.er.L_edition();
  b.er.Sequence_demandee(1);
  EXPECT_TRUE(b.vue.Visible(Controle::Arret_sequence));
  EXPECT_EQ(b.vue.textes[Etiquette::Arret_sequence], "Arrêt séq.1"_cp);
  b.Tick(30);  // a few characters encoded and echoed
  const std::string echo = b.vue.memo2;
  ASSERT_FALSE(echo.empty());

  // Asking for reception cancels the sequence and empties the queue, but the tone already encoded
  // keeps the transmission going.
  b.er.La_traduction();
  EXPECT_FALSE(b.er.Emission().Etat_sequence().Sequence_en_cours);
  EXPECT_FALSE(b.vue.Visible(Controle::Arret_sequence));
  EXPECT_TRUE(b.er.Emission().File().Est_vide());
  Verifier_mode(b, Mode::Transmission, "séquence annulée");
  b.er.La_traduction();  // the encoded tone has still to play
  Verifier_mode(b, Mode::Transmission, "seconde demande trop tôt");
  Jusqu_au_silence(b);
  b.er.La_traduction();
  Verifier_mode(b, Mode::Reception, "seconde demande");
  // The echo is unchanged, so nothing was encoded after the cancellation.
  EXPECT_EQ(b.vue.memo2, echo);  // nothing more was encoded
}

TEST(EmetteurRecepteur, ToucheEchap) {
  Banc b;
  b.er.A_l_activation_de_la_fiche();
  // The Escape character in Memo1 waits for the second capture block.
  b.er.Memo1KeyPress(27);
  Verifier_mode(b, Mode::Reception, "Echap dans Memo1, capture non amorcée");
  // The key-down itself is seen by the next tick, without that condition.
  b.er.Echap_enfoncee();
  b.er.Memo1KeyPress(27);
  Verifier_mode(b, Mode::Reception, "Echap enfoncée, avant le tick");
  b.Tick();
  Verifier_mode(b, Mode::Transmission, "Echap enfoncée, au tick");
  b.er.Echap_enfoncee();
  b.Tick();
  Verifier_mode(b, Mode::Reception, "Echap en transmission muette");

  // Up to 100 ticks are allowed for the capture to prime; after that, Memo1 acts on Escape by
  // itself.
  ASSERT_TRUE(b.Tick_jusqu_a([&] { return b.er.Capture_amorcee(); }, 100));
  // One key-down, acted upon by Memo1: the tick does not toggle back.
  b.er.Echap_enfoncee();
  b.er.Memo1KeyPress(27);
  Verifier_mode(b, Mode::Transmission, "Echap dans Memo1, capture amorcée");
  b.Tick();
  // A single key-down toggles the mode only once, even though both Memo1 and the tick saw it.
  Verifier_mode(b, Mode::Transmission, "le tick suivant");

  // Stopped: Escape does nothing.
  b.er.Arret_sans_retour_au_menu();
  b.er.Echap_enfoncee();
  b.Tick();
  Verifier_mode(b, Mode::Arret, "Echap à l'arrêt");
}

TEST(EmetteurRecepteur, Nettoyage) {
  Banc b;
  b.er.A_l_activation_de_la_fiche();
  b.vue.memo1 = "RECU";
  b.vue.memo2 = "EMIS";
  b.er.Arret_sans_retour_au_menu();
  // At the stop, clearing leaves both memos alone. In reception it clears only Memo1, the received
  // text; in transmission it clears only Memo2.
  b.er.NettoyageClick();
  EXPECT_EQ(b.vue.memo1, "RECU");
  EXPECT_EQ(b.vue.memo2, "EMIS");
  b.er.La_traduction();
  b.er.NettoyageClick();
  EXPECT_EQ(b.vue.memo1, "");
  EXPECT_EQ(b.vue.memo2, "EMIS");
  b.er.L_edition();
  b.vue.memo2 = "EMIS";
  b.er.NettoyageClick();
  EXPECT_EQ(b.vue.memo2, "");
}

TEST(EmetteurRecepteur, RestitutionImpossible) {
  // The playback device cannot be opened: its message is shown, and the
  // operator can still leave transmission although text was typed.
  Banc b;
  b.er.A_l_activation_de_la_fiche();
  // The failure code Deja_utilise shows as number 4 in the message.
  b.carte.Faire_echouer(Sens::Sortie, Operation_son::Ouverture, Code_son::Deja_utilise);
  b.er.L_edition();
  EXPECT_EQ(b.rapport.Erreurs(), std::vector<std::string>{"Erreur ouverture sortie son n°:4"_cp});
  b.rapport.Vider();
  // Text typed with no playback device must not hold the window in transmission.
  for (char c : std::string("CQ CQ")) b.er.Appui_touche(static_cast<uint8_t>(c));
  b.Tick(2);
  b.er.La_traduction();
  Verifier_mode(b, Mode::Reception, "après l'échec");
}

TEST(EmetteurRecepteur, CaptureImpossible) {
  Banc b;
  b.carte.Faire_echouer(Sens::Entree, Operation_son::Ouverture, Code_son::Deja_utilise);
  b.er.A_l_activation_de_la_fiche();
  EXPECT_EQ(b.rapport.Erreurs(), std::vector<std::string>{"Erreur ouverture entree son n°:4"_cp});
  // After a hundred ticks with no capture block, transmission can still be entered, and no decoder
  // thread is started.
  b.Tick(100);  // nothing waits for a block that never comes
  b.er.L_edition();
  EXPECT_TRUE(b.er.Transmission_en_cours());
  EXPECT_FALSE(b.er.Fil_de_traduction());
}

// ------------------------------------------------------- operator controls

TEST(EmetteurRecepteur, VitessesDeReception) {
  struct Cas {
    const char* bouton;
    uint8_t vitesse_auto;
    uint16_t vitesse;
    uint16_t point;
  };
  // Each manual button clears Vitesse_auto and sets the speed and the dot. Vi_Auto leaves the last
  // manual speed (54, from the button before it), sets the dot of 62 and resets the estimate to
  // 20.
  const Cas cas[] = {{"V10", 0, 10, 125}, {"V13", 0, 13, 96}, {"V16", 0, 16, 78},
                     {"V20", 0, 20, 62},  {"V26", 0, 26, 48}, {"V33", 0, 33, 37},
                     {"V43", 0, 43, 29},  {"V54", 0, 54, 23}, {"Vi_Auto", 1, 54, 62}};
  Banc b;
  b.er.A_l_activation_de_la_fiche();
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.bouton);
    b.environnement.son.clear();
    // Read before each press, to show that a manual speed leaves the estimate alone.
    const int32_t estimee = b.er.Filtre().Vitesse_estimee();
    b.vue.focus = Controle::Memo2;
    b.er.Bouton_radio_relache(*Bouton_radio(c.bouton));
    EXPECT_EQ(b.reception.Vitesse_auto, c.vitesse_auto);
    EXPECT_EQ(b.reception.Vitesse_reception, c.vitesse);
    EXPECT_EQ(b.reception.Duree_point_reception, c.point);
    EXPECT_EQ(b.er.Filtre().Vitesse_estimee(), c.vitesse_auto == 1 ? 20 : estimee);
    // Every press silences the monitor once and gives the focus back to Memo1, without stopping
    // reception.
    EXPECT_EQ(b.environnement.son, std::vector<int>{0});
    EXPECT_EQ(b.vue.focus, Controle::Memo1);
    EXPECT_TRUE(b.er.Reception_en_cours());
  }
}

TEST(EmetteurRecepteur, VitessePendantLaTransmission) {
  // The transmission starts again: what was typed ahead is dropped and
  // two silent blocks go out first.
  Banc b;
  b.er.A_l_activation_de_la_fiche();
  b.er.L_edition();
  for (char c : std::string("PARIS PARIS")) b.er.Appui_touche(static_cast<uint8_t>(c));
  ASSERT_TRUE(
      b.Tick_jusqu_a([&] { return b.vue.couleurs[Indicateur::Label6] == CouleurLabel6::Rouge; }));
  const std::size_t avant = b.carte.Echantillons_joues().size();
  // Changing the speed in the middle of the tone restarts the transmission, so text typed ahead
  // and pending samples are dropped.
  b.er.Bouton_radio_relache(*Bouton_radio("V16"));
  EXPECT_TRUE(b.er.Transmission_en_cours());
  EXPECT_TRUE(b.er.Emission().File().Est_vide());
  EXPECT_TRUE(b.er.Emission().Synthese().Echantillons_a_emettre().empty());
  EXPECT_EQ(b.vue.focus, Controle::Memo2);
  b.Tick(100);
  const auto joues = b.carte.Echantillons_joues();
  // At least two playback blocks follow the press, every sample at 128, the midpoint of unsigned
  // 8-bit audio.
  ASSERT_GE(joues.size(), avant + 2 * kTaille_bloc_emission);
  EXPECT_TRUE(std::all_of(joues.begin() + static_cast<std::ptrdiff_t>(avant), joues.end(),
                          [](uint8_t e) { return e == 128; }));
  // The line is raised a second time with no release in between.
  EXPECT_EQ(b.environnement.lignes_ptt, "BHH");
}

TEST(EmetteurRecepteur, SeuilsDeFiltrage) {
  // The thresholds are not a fixed multiple of the button's number: S12 gives 200 and S6 gives
  // 100, while S1 gives 16.
  const std::pair<const char*, uint16_t> cas[] = {{"S100", 1600}, {"S50", 800}, {"S25", 400},
                                                  {"S12", 200},   {"S6", 100},  {"S3", 50},
                                                  {"S1", 16}};
  Banc b;
  b.er.A_l_activation_de_la_fiche();
  for (const auto& [bouton, seuil] : cas) {
    b.er.Bouton_radio_relache(*Bouton_radio(bouton));
    EXPECT_EQ(b.reception.Seuil_auto, 0) << bouton;
    EXPECT_EQ(b.reception.Seuil_filtrage, seuil) << bouton;
  }
  // "Auto" keeps the last manual value until the adaptation moves it.
  b.er.Bouton_radio_relache(*Bouton_radio("Sauto"));
  EXPECT_EQ(b.reception.Seuil_auto, 1);
  // Auto keeps 16, the value of S1, which was pressed last.
  EXPECT_EQ(b.reception.Seuil_filtrage, 16);
}

TEST(EmetteurRecepteur, GainsEtVoiesDEnregistrement) {
  struct Cas {
    uint8_t entree_gauche, entree_micro;
    const char* bouton;
    int32_t gain;
    uint8_t cag;
    std::pair<int32_t, int32_t> volumes;
  };
  // The mixer pair takes the gain in its first slot for the left input or the microphone, and in
  // its second slot for the right line input. AGC sets the gain to 100 and raises the CAG flag.
  const Cas cas[] = {
      {0, 0, "FOIS_0_4", 40, 0, {0, 40}}, {1, 0, "FOIS_0_2", 20, 0, {20, 0}},
      {0, 1, "FOIS_0_6", 60, 0, {60, 0}}, {1, 0, "FOIS_0_8", 80, 0, {80, 0}},
      {0, 0, "FOIS_1", 100, 0, {0, 100}}, {1, 0, "AGC", 100, 1, {100, 0}},
      {0, 0, "AGC", 100, 1, {0, 100}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.bouton);
    Banc b;
    b.operateur.Entree_gauche = c.entree_gauche;
    b.operateur.Entree_micro = c.entree_micro;
    b.operateur.Gain_entree = 20;
    b.er.A_l_activation_de_la_fiche();
    b.er.L_edition();
    b.er.Bouton_radio_relache(*Bouton_radio(c.bouton));
    // The gain starts at 20 on each fresh bench, so every row shows a change.
    EXPECT_EQ(b.operateur.Gain_entree, c.gain);
    EXPECT_EQ(b.operateur.CAG_active, c.cag);
    EXPECT_EQ(b.er.Gain_CAG(), c.gain);
    EXPECT_EQ(b.environnement.mixer.back(), c.volumes);
    EXPECT_EQ(b.vue.focus, Controle::Memo2);
    EXPECT_TRUE(b.er.Transmission_en_cours());  // nothing restarted
  }
}

TEST(EmetteurRecepteur, PresenceSonEtEmissionContinue) {
  Banc b;
  b.er.A_l_activation_de_la_fiche();
  // Son_hors silences the monitor even while it is sounding, pushing 0.
  b.er.Bouton_radio_relache(*Bouton_radio("Son_en"));
  EXPECT_TRUE(b.er.Presence_son());
  b.environnement.son = {800};  // the monitor is sounding
  b.er.Bouton_radio_relache(*Bouton_radio("Son_hors"));
  EXPECT_FALSE(b.er.Presence_son());
  EXPECT_EQ(b.environnement.son.back(), 0);

  // Continuous tone: chosen in any mode, cleared by a mode request.
  b.er.L_edition();
  // RadioButton9 starts the continuous tone; RadioButton10 is the off choice, which a mode request
  // selects again.
  b.er.Bouton_radio_relache(*Bouton_radio("RadioButton9"));
  EXPECT_TRUE(b.er.Emission().Emission_continue());
  ASSERT_TRUE(
      b.Tick_jusqu_a([&] { return b.vue.couleurs[Indicateur::Label6] == CouleurLabel6::Rouge; }));
  // The selection is emptied first, so the RadioButton10 checked below must have been written by
  // the reception request itself.
  b.vue.selection.clear();
  b.er.La_traduction();
  EXPECT_FALSE(b.er.Emission().Emission_continue());
  EXPECT_EQ(b.vue.selection[GroupeRadio::Emission_continue], "RadioButton10");
  Verifier_mode(b, Mode::Transmission, "la tonalité continue est encore dans un bloc");
  Jusqu_au_silence(b);
  b.er.La_traduction();
  Verifier_mode(b, Mode::Reception, "après la tonalité continue");
}

TEST(EmetteurRecepteur, BandeEtSeuilALArretSontSeulementNotes) {
  Banc b;
  b.er.A_l_activation_de_la_fiche();
  b.er.Arret_sans_retour_au_menu();
  // The coefficients are kept to show that the band-pass is not redesigned at the stop.
  const auto coefficients = b.er.Filtre().Coefficients_passe_bande();
  b.vue.focus = Controle::Image_spectre;
  b.er.Bouton_radio_relache(*Bouton_radio("Large"));
  b.er.Bouton_radio_relache(*Bouton_radio("S6"));
  EXPECT_EQ(b.reception.Bande_etroite, 0);
  EXPECT_EQ(b.reception.Seuil_filtrage, 100);
  EXPECT_EQ(b.er.Filtre().Coefficients_passe_bande(), coefficients);
  // Unlike in the running modes, the focus is left where it was.
  EXPECT_EQ(b.vue.focus, Controle::Image_spectre);
  Verifier_mode(b, Mode::Arret, "bande et seuil à l'arrêt");
  // In reception the band-pass is designed again for the new width.
  b.er.La_traduction();
  // Restarting reception alone keeps the old coefficients, although the wide band was noted; only
  // pressing Large during reception changes them.
  EXPECT_EQ(b.er.Filtre().Coefficients_passe_bande(), coefficients);
  b.er.Bouton_radio_relache(*Bouton_radio("Large"));
  EXPECT_NE(b.er.Filtre().Coefficients_passe_bande(), coefficients);
}

// ------------------------------------------------------------ capture pump

TEST(EmetteurRecepteur, PremierSpectreAuTroisiemeBloc) {
  Banc b;
  b.er.A_l_activation_de_la_fiche();
  for (int bloc = 1; bloc <= 3; ++bloc) {
    // The capture is primed from the second block on, while the red spectrum trace and the
    // spectrum image appear only from the third; Memo2 stays hidden while receiving.
    b.Bloc_recu();
    EXPECT_EQ(b.vue.canevas.Traces(CouleurSpectre::Rouge) > 0, bloc == 3) << "bloc " << bloc;
    EXPECT_EQ(b.vue.Visible(Controle::Image_spectre), bloc == 3) << "bloc " << bloc;
    EXPECT_EQ(b.er.Capture_amorcee(), bloc >= 2) << "bloc " << bloc;
  }
  EXPECT_FALSE(b.vue.Visible(Controle::Memo2));
}

TEST(EmetteurRecepteur, Saturation) {
  struct Cas {
    const char* nom;
    uint8_t crete;
    bool volume_present;
    CouleurLabel6 label7;
    int32_t gain;
  };
  // The source gives 128 everywhere except one sample at index 1000, with AGC on and a gain of 20.
  // A 0 counts as clipping and drops the gain to 10. A 255 does not, and the quiet block raises
  // the gain to 30. With no volume control, the gain stays at 20 while Label7 still turns red.
  const Cas cas[] = {
      {"un échantillon à 0", 0, true, CouleurLabel6::Rouge, 10},
      // Not clipping; quiet enough for the gain to go up.
      {"un échantillon à 255", 255, true, CouleurLabel6::Face_bouton, 30},
      {"à 0, sans réglage de volume", 0, false, CouleurLabel6::Rouge, 20},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    Banc b;
    b.operateur.Gain_entree = 20;
    b.operateur.CAG_active = 1;
    b.environnement.volume_present = c.volume_present;
    const uint8_t crete = c.crete;
    b.carte.Source_capture(
        [crete, n = std::size_t{0}](uint8_t* octets, std::size_t nombre) mutable {
          for (std::size_t i = 0; i < nombre; ++i, ++n) octets[i] = n == 1000 ? crete : 128;
        });
    b.er.A_l_activation_de_la_fiche();
    b.Bloc_recu();
    EXPECT_EQ(b.vue.couleurs[Indicateur::Label7], c.label7);
    EXPECT_EQ(b.er.Gain_CAG(), c.gain);
    EXPECT_EQ(b.vue.textes[Etiquette::Gain], std::to_string(c.gain));
    // A volume is written only when the gain changed.
    if (c.gain != 20) {
      EXPECT_EQ(b.environnement.volumes.back(), (std::pair<int32_t, int32_t>{c.gain, 0}));
    } else {
      EXPECT_TRUE(b.environnement.volumes.empty());
    }
  }
}

TEST(EmetteurRecepteur, PasDuGainAutomatique) {
  struct Pas {
    int32_t gain;
    bool sature;
    int32_t niveau, precedent;
    int32_t attendu;
  };
  // Rows read gain, clipped, level, previous level, expected. Clipping takes 20 to 10 and 10 to 5,
  // holds 5, and takes 100 to 90. Low levels take 5 to 10 and 10 to 20. 90 goes to the cap of 100.
  // Gain 30 stays with levels 10 and 40 in either order.
  const Pas pas[] = {
      {20, true, 90, 90, 10},  {10, true, 90, 90, 5},   {5, true, 90, 90, 5},
      {100, true, 90, 90, 90}, {5, false, 10, 10, 10},  {10, false, 10, 10, 20},
      {90, false, 39, 0, 100}, {100, false, 0, 0, 100}, {30, false, 10, 40, 30},
      {30, false, 40, 10, 30},
  };
  for (const Pas& p : pas)
    EXPECT_EQ(Pas_gain_CAG(p.gain, p.sature, p.niveau, p.precedent), p.attendu)
        << p.gain << (p.sature ? " saturé" : " calme") << " niveaux " << p.niveau << "/"
        << p.precedent;
}

// ------------------------------------------------------------ live decoding

TEST(EmetteurRecepteur, DecodageEnDirect) {
  Banc b;
  Parametres_signal p;
  p.texte = "CQ DE F4ABC K";
  p.mots_par_minute = 20;
  p.frequence = 800;
  p.repeter = false;
  // The text is played once, with no repetition, as the capture source.
  b.carte.Source_capture(SignalSimule(p));
  b.er.A_l_activation_de_la_fiche();
  int64_t recus = 0;
  for (int bloc = 0; bloc < 40; ++bloc) {
    b.Bloc_recu();
    recus += kTaille_bloc_reception;
    // After each block the bench waits for the decoder thread, given the count of samples
    // delivered so far less 16.
    b.Attendre_decodeur(recus - 16);
  }
  EXPECT_NE(b.vue.memo1.find("CQ DE F4ABC K"), std::string::npos) << b.vue.memo1;
  EXPECT_NE(b.journal.Texte().find("CQ DE F4ABC K"), std::string::npos);
  EXPECT_EQ(b.vue.textes[Etiquette::Niveau].empty(), false);
  // The stop, then a restart, each with one thread.
  b.er.Arret_sans_retour_au_menu();
  // Stopping ends the translation, and restarting reception creates a decoder thread again.
  EXPECT_FALSE(b.er.Traduction_active());
  b.er.La_traduction();
  EXPECT_TRUE(b.er.Fil_de_traduction());
}

// The sensitive decoder chosen: it finds a weak signal away from the tuned
// frequency by itself, shows its speed, ignores the thresholds; the choice
// is taken at the next opening.
TEST(EmetteurRecepteur, DecodageEnDirectAvecLeDecodeurSensible) {
  Banc b;
  // A 0 dB signal at 650 Hz, away from the 800 Hz the window is tuned to at opening, as shown by
  // F_reception in OuvertureEnReception.
  b.carte.Source_capture(SignalSimule({.texte = "CQ DE F4ABC K",
                                       .mots_par_minute = 25,
                                       .frequence = 650,
                                       .rapport_signal_bruit_db = 0,
                                       .pause_secondes = 2}));
  b.reception.Decodeur = TypeDecodeur::Sensible;
  b.er.A_l_activation_de_la_fiche();
  EXPECT_EQ(b.er.Decodeur().Nom(), "Décodeur sensible"_cp);
  int64_t recus = 0;
  auto Recevoir = [&](int blocs) {
    for (int bloc = 0; bloc < blocs; ++bloc) {
      b.Bloc_recu();
      recus += kTaille_bloc_reception;
      b.Attendre_decodeur(recus - 16);
    }
  };
  Recevoir(10);
  b.er.Bouton_radio_relache(*Bouton_radio("S100"));  // nothing to it
  Recevoir(40);
  // After the 2 s pause the first letter may be lost while the squelch opens.
  EXPECT_NE(b.vue.memo1.find("Q DE F4ABC K"), std::string::npos) << b.vue.memo1;
  EXPECT_NE(b.journal.Texte().find("Q DE F4ABC K"), std::string::npos);
  // The automatic speed label must read within 3 of the 25 words per minute sent.
  const int vitesse = std::atoi(b.vue.textes[Etiquette::Vit_Auto].c_str());
  EXPECT_GE(vitesse, 22);
  EXPECT_LE(vitesse, 28);
  EXPECT_TRUE(b.rapport.Evenements().empty());

  // Chosen back while receiving: the sensitive decoder goes on until the
  // window opens again.
  b.reception.Decodeur = TypeDecodeur::Classique;
  b.er.Arret_sans_retour_au_menu();
  b.er.La_traduction();
  // Stopping and restarting within the window keep the sensitive decoder; only reopening the
  // window applies the classic choice.
  EXPECT_EQ(b.er.Decodeur().Nom(), "Décodeur sensible"_cp);
  b.er.Retour_au_menu();
  b.er.A_l_activation_de_la_fiche();
  EXPECT_EQ(b.er.Decodeur().Nom(), kNom_decodeur_classique);
  EXPECT_TRUE(b.er.Fil_de_traduction());
}

TEST(EmetteurRecepteur, ArretPendantUnAppelSynchronise) {
  // Nobody serves the decoder's calls: it waits on its first "Signal"
  // refresh. The stop serves it and ends the thread.
  Banc b;
  b.er.A_l_activation_de_la_fiche();
  // The pause lets the decoder thread block on a call that nobody serves before the stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  b.er.Arret_sans_retour_au_menu();
  EXPECT_FALSE(b.er.Traduction_active());
  EXPECT_FALSE(b.er.Fil_de_traduction());
}

TEST(EmetteurRecepteur, IndicateurSignalEtMoniteur) {
  // A steady tone over a low manual threshold: the indicator lights, and
  // the speaker follows it only with "Présence son" on.
  Banc b;
  // A steady 800 Hz sine, 60 either side of the 128 midpoint, so it never clips; S1 then sets the
  // lowest threshold, 16.
  b.carte.Source_capture([phase = 0](uint8_t* octets, std::size_t nombre) mutable {
    for (std::size_t i = 0; i < nombre; ++i, ++phase)
      octets[i] =
          static_cast<uint8_t>(std::lround(128 + 60 * std::sin(phase * 2 * std::numbers::pi * 800 /
                                                               kFrequence_echantillonnage_entree)));
  });
  b.er.A_l_activation_de_la_fiche();
  b.er.Bouton_radio_relache(*Bouton_radio("S1"));
  // In real time: the indicator is refreshed every 40 ms of the clock.
  auto Recevoir = [&](int blocs) {
    for (int i = 0; i < blocs; ++i) {
      // Each block is followed by a third of a second of real time spent serving the thread's
      // calls, sleeping 1 ms whenever none was pending.
      const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(333);
      b.Bloc_recu();
      while (std::chrono::steady_clock::now() < fin) {
        if (!b.er.Servir_appels()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  };
  Recevoir(4);
  EXPECT_GT(b.vue.label3_allume, 0);
  // With the monitor off, the speaker never receives the 800 Hz tone.
  EXPECT_EQ(std::count(b.environnement.son.begin(), b.environnement.son.end(), 800), 0);
  b.er.Bouton_radio_relache(*Bouton_radio("Son_en"));
  Recevoir(2);
  EXPECT_GT(std::count(b.environnement.son.begin(), b.environnement.son.end(), 800), 0);
  b.er.Bouton_radio_relache(*Bouton_radio("Son_hors"));
  // After Son_hors, the last sound sent to the speaker is 0, silence.
  EXPECT_EQ(b.environnement.son.back(), 0);
}

// ------------------------------------------------------------ transmission

TEST(EmetteurRecepteur, CeQuiEstEmisSeDecode) {
  Banc b;
  b.environnement.sequences[1] = "tu 73";
  b.er.A_l_activation_de_la_fiche();
  b.er.L_edition();
  // A zero returned by Appui_touche means nothing to show; every other key is echoed into Memo2
  // the way the window would echo it.
  for (char c : std::string("cq de f4abc ")) {
    const uint8_t montre = b.er.Appui_touche(static_cast<uint8_t>(c));
    if (montre != 0) b.vue.Inserer_memo(Controle::Memo2, montre);
  }
  Jusqu_au_silence(b);
  // Sequence 2 is the environment's entry at index 1.
  b.er.Sequence_demandee(2);
  Jusqu_au_silence(b);
  // The typed trailing space and the sequence join in the echo, all upper-cased.
  EXPECT_EQ(b.vue.memo2, "CQ DE F4ABC TU 73");
  b.er.La_traduction();
  ASSERT_TRUE(b.er.Reception_en_cours());
  std::string decode;
  // Decoding the played samples at 20 words per minute gives back the same text, with a closing
  // space.
  for (const auto& c : Decoder_echantillons(b.carte.Echantillons_joues(), {.vitesse = 20}))
    decode += static_cast<char>(c.caractere);
  EXPECT_EQ(decode, "CQ DE F4ABC TU 73 ");
}

}  // namespace
}  // namespace vestral
