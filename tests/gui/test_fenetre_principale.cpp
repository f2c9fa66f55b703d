/*
 * Drives the main window on the Banc fixture. It checks start-up with missing files or no sound
 * card, hover hints in Panel1, menu choices written at once to CONFCWER.SER and VESTRAL.INI, and
 * quitting with the QSO log. It also covers opening the transceiver through a stub dialog, the
 * help file, and the timer that silences the speaker. Each test writes its files with Ecrire,
 * starts with Demarrer, then checks Lire, the fake devices' call log and the in-memory report.
 */
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "dsp/ReglagesReception.h"
#include "shell/Cp1252.h"
#include "tests/gui/Banc.h"

namespace vestral {
namespace {

using Fenetre = Banc;

// The mouse moving over a widget (without clicking).
void Survoler(QWidget* w, QPoint position) {
  // A move event with no buttons held, delivered synchronously by sendEvent, so the Panel1 text
  // can be checked on the very next line.
  QMouseEvent deplacement(QEvent::MouseMove, position, w->mapToGlobal(position), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &deplacement);
}
using G = RapportMemoire::Genre;

// From an empty directory each missing file is reported in order, the default settings are
// written, and the four sequence files are created empty.
TEST_F(Fenetre, DemarrageSansAucunFichier) {
  mixer.trouve = {1, 1, 1, 1, 0, 1};
  auto& f = Demarrer();
  EXPECT_EQ(
      rapport.Erreurs(),
      (std::vector<std::string>{
          "Pas de présence du fichier de configuration CONFCWER.SER, donc paramètres par défaut."_cp,
          "Pas de présence du fichier F1.SER, donc réinitialisation de celui-ci."_cp,
          "Pas de présence du fichier F2.SER, donc réinitialisation de celui-ci."_cp,
          "Pas de présence du fichier F3.SER, donc réinitialisation de celui-ci."_cp,
          "Pas de présence du fichier F4.SER, donc réinitialisation de celui-ci."_cp}));
  EXPECT_EQ(Lire("CONFCWER.SER"), (std::string{20, 120, 1, 0x20, 5, 1, 1}));
  for (const char* nom : {"F1.SER", "F2.SER", "F3.SER", "F4.SER"}) {
    EXPECT_TRUE(std::filesystem::exists(dossier / nom)) << nom;
    EXPECT_EQ(Lire(nom), "") << nom;
  }
  // The missing mixer item is reported twice: by the settings, then again.
  EXPECT_EQ(rapport.Nombre_bips(), 2);
  EXPECT_EQ(rapport.Dernier_panneau(),
            "Problème mixer. Pas d'entrée ligne en enregistrement trouvée!"_cp);
  EXPECT_EQ(etat.Horloge_active, 0);
  EXPECT_EQ(reception.Seuil_auto, 1);
  EXPECT_EQ(reception.Vitesse_auto, 1);
  // A chosen item carries the "...choisi" suffix, or "...choisie" for the inputs, and others show
  // the bare caption. V20 is chosen by default while V54 is not.
  struct Cas {
    const char* action;
    const char* legende;
  } cas[] = {{"V20", "20...choisi"},
             {"V54", "54"},
             {"AGC", "CAG (Auto)...choisi"},
             {"DIV1", "/ 1...choisi"},
             {"Aucun_port_serie", "Aucun...choisi"},
             {"Entree_Gauche", "Entrée ligne gauche...choisie"},
             {"Software_adjustment", "Réglage par le logiciel...choisi"},
             {"User_adjustment", "Réglage par l'utilisateur"},
             {"Abandondulogiciel1", "A&bandon"},
             {"Creation_sequence_2", "Création de la séquence 2"}};
  for (const auto& c : cas)
    EXPECT_EQ(Action(c.action)->text(), QString::fromUtf8(c.legende)) << c.action;
  EXPECT_EQ(f.windowTitle(), "VESTRAL");
  EXPECT_EQ(f.centralWidget()->size(), QSize(600, 238));
  EXPECT_EQ(f.Panel1->geometry(), QRect(8, 216, 569, 17));
  // The main window offers no close button; leaving goes through the menu.
  EXPECT_FALSE(f.windowFlags() & Qt::WindowCloseButtonHint);
}

// Without a sound card, creation stops right after the check, before any settings file is written.
TEST_F(Fenetre, SansCarteSonLeProgrammeSArrete) {
  peripheriques.carte_presente = false;
  EXPECT_EQ(Creation_des_fenetres(*contexte), nullptr);
  EXPECT_FALSE(std::filesystem::exists(dossier / "CONFCWER.SER"));
  EXPECT_EQ(peripheriques.appels,
            (std::vector<std::string>{"Calibrage_attente", "Verification_carte_son_demarrage"}));
}

TEST_F(Fenetre, IndicationsDesMenusDansPanel1) {
  Fichiers_presents();
  auto& f = Demarrer();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  QMenuBar* barre = f.menuBar();
  QMenu* aide = f.findChild<QMenu*>("Aide");
  Survoler(barre, barre->actionGeometry(aide->menuAction()).center());
  EXPECT_EQ(f.Panel1->text(), QString::fromUtf8("Informations et aides à l'utilisateur"));
  // The menu is opened so its items have a geometry to hover over; it is hidden at the end so no
  // popup outlives the test.
  QTest::mouseClick(barre, Qt::LeftButton, {}, barre->actionGeometry(aide->menuAction()).center());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(aide));
  QAction* guide = Action("Guidedutilisation1");
  Survoler(aide, aide->actionGeometry(guide).center());
  EXPECT_EQ(f.Panel1->text(),
            QString::fromUtf8("Guide décrivant le fonctionnement et l'utilisation de ce logiciel"));
  aide->hide();
}

// Each menu choice rewrites CONFCWER.SER at once, and the chosen mark moves from the old item to
// the new one.
TEST_F(Fenetre, ChoixDesParametresEcritsAussitot) {
  Fichiers_presents();
  Demarrer();
  Action("DIV64")->trigger();
  EXPECT_EQ(Lire("CONFCWER.SER"), (std::string{20, 120, 8, 0x20, 5, 1, 1}));
  EXPECT_EQ(Action("DIV64")->text(), QString::fromUtf8("/ 64...choisi"));
  EXPECT_EQ(Action("DIV1")->text(), QString::fromUtf8("/ 1"));
  // Choosing a port tests it once; choosing "Aucun" tests nothing, and the explicit check item
  // tests again.
  Action("COM2")->trigger();
  EXPECT_EQ(peripheriques.Compte("Test_port_serie"), 1);
  EXPECT_EQ(configuration->valeurs.Numero_port_serie, 2);
  Action("Aucun_port_serie")->trigger();
  EXPECT_EQ(peripheriques.Compte("Test_port_serie"), 1);  // "Aucun" is not tested
  Action("microphon")->trigger();
  Action("x0_4")->trigger();
  Action("V43")->trigger();
  Action("User_adjustment")->trigger();
  EXPECT_EQ(Lire("CONFCWER.SER"), (std::string{43, 40, 8, 0x20, 5, 3, 2}));
  EXPECT_EQ(Action("microphon")->text(), QString::fromUtf8("Entrée microphone...choisie"));
  EXPECT_TRUE(rapport.Erreurs().empty());
  Action("Verification_port_serie")->trigger();
  EXPECT_EQ(peripheriques.Compte("Test_port_serie"), 2);
}

// The menu "Décodeur": classic by default, the choice written to
// VESTRAL.INI beside the lines of the station and the sound devices, and
// read back at the next start.
TEST_F(Fenetre, ChoixDuDecodeurRetenu) {
  Fichiers_presents();
  // The CRLF lines are rewritten with LF line ends, kept in order, with the decoder line appended;
  // CONFCWER.SER is untouched by this choice.
  Ecrire("VESTRAL.INI", "rig=0\r\ncapture=hw:1\r\n");
  Demarrer();
  EXPECT_EQ(reception.Decodeur, TypeDecodeur::Classique);
  EXPECT_EQ(Action("Decodeur_classique")->text(), QString::fromUtf8("Décodeur classique...choisi"));
  EXPECT_EQ(Action("Decodeur_sensible")->text(), QString::fromUtf8("Décodeur sensible"));
  Action("Decodeur_sensible")->trigger();
  EXPECT_EQ(reception.Decodeur, TypeDecodeur::Sensible);
  EXPECT_EQ(Action("Decodeur_classique")->text(), QString::fromUtf8("Décodeur classique"));
  EXPECT_EQ(Action("Decodeur_sensible")->text(), QString::fromUtf8("Décodeur sensible...choisi"));
  EXPECT_EQ(Lire("VESTRAL.INI"), "rig=0\ncapture=hw:1\ndecoder=sensitive\n");
  EXPECT_EQ(Lire("CONFCWER.SER"), (std::string{20, 120, 1, 0x20, 5, 1, 1}));

  fenetre.reset();
  // Reset to classic before the restart, so finding Sensible afterwards can only come from
  // VESTRAL.INI.
  reception.Decodeur = TypeDecodeur::Classique;
  Demarrer();
  EXPECT_EQ(reception.Decodeur, TypeDecodeur::Sensible);
  EXPECT_EQ(Action("Decodeur_sensible")->text(), QString::fromUtf8("Décodeur sensible...choisi"));
  Action("Decodeur_classique")->trigger();
  EXPECT_EQ(Lire("VESTRAL.INI"), "rig=0\ncapture=hw:1\ndecoder=classic\n");
  EXPECT_TRUE(rapport.Evenements().empty());
}

// Values differing only in case or a leading space are unknown too. Each one falls back to the
// classic decoder with exactly one error, and the file is left as is. A value longer than 40
// characters is quoted cut: the 60 'x' become 40 'x' followed by "...".
TEST_F(Fenetre, DecodeurInconnuDansLesReglages) {
  const std::string valeurs[] = {"fancy", "Sensitive", " sensitive", std::string(60, 'x')};
  for (const std::string& valeur : valeurs) {
    SCOPED_TRACE(valeur);
    Fichiers_presents();
    Ecrire("VESTRAL.INI", "decoder=" + valeur + "\n");
    // The report and the decoder are reset on each round, so every value is judged on its own
    // start-up.
    rapport.Vider();
    reception.Decodeur = TypeDecodeur::Sensible;
    fenetre.reset();
    Demarrer();
    EXPECT_EQ(reception.Decodeur, TypeDecodeur::Classique);
    EXPECT_EQ(Action("Decodeur_classique")->text(),
              QString::fromUtf8("Décodeur classique...choisi"));
    ASSERT_EQ(rapport.Erreurs().size(), 1u);
    EXPECT_EQ(rapport.Erreurs()[0],
              "Le décodeur de VESTRAL.INI (decoder="_cp +
                  (valeur.size() > 40 ? std::string(40, 'x') + "..." : valeur) +
                  ") est inconnu (classic ou sensitive), donc décodeur classique."_cp);
    EXPECT_EQ(Lire("VESTRAL.INI"), "decoder=" + valeur + "\n");  // left for the operator
  }
}

struct CasAbandon {
  const char* nom;
  std::string journal;
  bool par_le_gestionnaire;  // closed by the window manager instead of "A&bandon"
  bool ecrit;
};

class Abandon : public Banc, public ::testing::WithParamInterface<CasAbandon> {};

TEST_P(Abandon, JournalEcritQuandIlDepasseHuitOctets) {
  const auto& c = GetParam();
  Fichiers_presents();
  Ecrire("QSO_MORSE.TXT", "ancien");
  // The empty log and the marker alone (8 bytes) leave the old file; the marker plus "CQ" is 10
  // bytes and gets written.
  for (char octet : c.journal) journal.Ajout_QSO(static_cast<uint8_t>(octet));
  auto& f = Demarrer();
  f.show();
  // The call log is cleared after start-up, so only the calls made by quitting are compared.
  peripheriques.appels.clear();
  const int silences = peripheriques.silences;
  if (c.par_le_gestionnaire)
    f.close();
  else
    Action("Abandondulogiciel1")->trigger();
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(Lire("QSO_MORSE.TXT"), c.ecrit ? c.journal : "ancien");
  EXPECT_EQ(peripheriques.appels, std::vector<std::string>{"Restauration_mixer"});
  EXPECT_GT(peripheriques.silences, silences);
  // Quitting again (the end of the session after "A&bandon") changes nothing more.
  f.Quitter();
  EXPECT_EQ(peripheriques.Compte("Restauration_mixer"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cas, Abandon,
    ::testing::Values(CasAbandon{"vide", "", false, false},
                      CasAbandon{"un_marqueur", "\r\n\r\n\xC5 \r\n", false, false},
                      CasAbandon{"marqueur_et_texte", "\r\n\r\n\xC5 \r\nCQ", false, true},
                      CasAbandon{"fermeture_par_le_gestionnaire", "\r\n\r\n\xC9 \r\nOK", true,
                                 true}),
    [](const auto& info) { return std::string(info.param.nom); });

TEST_F(Fenetre, OuvertureDeLEmetteurRecepteur) {
  Fichiers_presents();
  bool economiseur_suspendu_pendant = false;
  // A plain dialog stands in for the transceiver window, so only the checks before opening it and
  // the modal handling are exercised.
  contexte->Creer_emetteur_recepteur = [&](QWidget* parent) {
    auto* d = new QDialog(parent);
    QObject::connect(d, &QDialog::finished, [] {});
    return d;
  };
  Demarrer();
  // Port chosen but held by another program.
  Action("COM2")->trigger();
  peripheriques.port_libre = false;
  peripheriques.appels.clear();
  Action("Traducteur_Editeur")->trigger();
  // A refused port is reported and stops everything before the sound card is checked.
  EXPECT_EQ(rapport.Erreurs().back(),
            "Le port série sélectionné (COM 2) ne peut être ouvert. Serait-ce la souris?"_cp);
  EXPECT_EQ(peripheriques.appels, std::vector<std::string>{"Ouverture_port_serie 2"});
  // Sound card busy: the check has reported; nothing else happens.
  peripheriques.port_libre = true;
  peripheriques.carte_utilisable = false;
  peripheriques.appels.clear();
  Action("Traducteur_Editeur")->trigger();
  EXPECT_EQ(peripheriques.appels,
            (std::vector<std::string>{"Ouverture_port_serie 2", "Verification_carte_son"}));
  EXPECT_EQ(etat.Carte_son_utilisable, 0);
  EXPECT_EQ(economiseur.suspensions, 0);
  // Everything available: the window is shown with the screen saver held off.
  peripheriques.carte_utilisable = true;
  peripheriques.appels.clear();
  // With the port and the card available, the dialog runs modally with the screen saver suspended,
  // and the suspension is lifted once it closes.
  Pendant_modal("Traducteur_Editeur", [&](QWidget* modal) {
    economiseur_suspendu_pendant = economiseur.suspendu;
    static_cast<QDialog*>(modal)->done(1);
  });
  EXPECT_TRUE(economiseur_suspendu_pendant);
  EXPECT_FALSE(economiseur.suspendu);
  EXPECT_EQ(peripheriques.appels,
            (std::vector<std::string>{"Ouverture_port_serie 2", "Verification_carte_son",
                                      "Preparation_emetteur_recepteur"}));
}

TEST_F(Fenetre, GuideDUtilisation) {
  Fichiers_presents();
  std::vector<QUrl> ouverts;
  contexte->Ouvrir_document = [&](const QUrl& url) { ouverts.push_back(url); };
  Demarrer();
  // Without AIDE_CW.HLP nothing is opened and nothing is reported; once the file exists, its
  // absolute path is handed to Ouvrir_document as a local-file URL.
  Action("Guidedutilisation1")->trigger();
  EXPECT_TRUE(ouverts.empty());
  EXPECT_TRUE(rapport.Evenements().empty());
  Ecrire("AIDE_CW.HLP", "aide");
  Action("Guidedutilisation1")->trigger();
  ASSERT_EQ(ouverts.size(), 1u);
  EXPECT_EQ(std::filesystem::path(ouverts[0].toLocalFile().toStdString()),
            std::filesystem::absolute(dossier / "AIDE_CW.HLP"));
}

TEST_F(Fenetre, LeMinuteurFaitTaireLeHautParleurHorsEmetteurRecepteur) {
  Fichiers_presents();
  Demarrer();
  const int avant = peripheriques.silences;
  QTest::qWait(350);
  // With Horloge_active at 0, the window's timer silences the speaker at least twice within 350
  // ms; once it is 1, no more silences come.
  EXPECT_GE(peripheriques.silences - avant, 2);
  etat.Horloge_active = 1;
  const int pendant = peripheriques.silences;
  QTest::qWait(250);
  EXPECT_EQ(peripheriques.silences, pendant);
}

}  // namespace
}  // namespace vestral
