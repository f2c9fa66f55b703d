// The window "Veille de bande" beside a receiving transceiver window on the
// simulated sound card (test clock): a small generated band shows its
// stations in the table and the waterfall, a click on a row tunes the
// transceiver there (while that window is modal), and the telnet spot server
// switched on from the window's settings serves a spot on the loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "morse/SignalSimule.h"
#include "shell/Cp1252.h"
#include "tests/Attente.h"
#include "tests/EmetteurRecepteurFactice.h"
#include "tests/gui/Banc.h"
#include "transceiver/fenetres/TRADUCTEUR_EDITEUR.h"
#include "veille/fenetres/FenetreVeille.h"

namespace vestral {
namespace {

// Three stations at once, each keyed with no noise of its own, in one
// noise floor.
CarteSimulee::Source Bande(const std::vector<Parametres_signal>& stations) {
  auto signaux = std::make_shared<std::vector<SignalSimule>>();
  for (const auto& p : stations) signaux->emplace_back(p);
  auto bruit = std::make_shared<SignalSimule>(Parametres_signal{.texte = "E",
                                                                .frequence = 2600,
                                                                .rapport_signal_bruit_db = -12,
                                                                .amplitude = 0.01,
                                                                .pause_secondes = 1000});
  return [signaux, bruit](uint8_t* octets, std::size_t nombre) {
    std::vector<int> somme(nombre, 0);
    std::vector<uint8_t> un(nombre);
    bruit->Produire(un.data(), nombre);
    for (std::size_t i = 0; i < nombre; ++i) somme[i] = un[i] - 128;
    for (auto& s : *signaux) {
      s.Produire(un.data(), nombre);
      for (std::size_t i = 0; i < nombre; ++i) somme[i] += un[i] - 128;
    }
    for (std::size_t i = 0; i < nombre; ++i)
      octets[i] = static_cast<uint8_t>(std::clamp(somme[i] + 128, 0, 255));
  };
}

class Veille : public ::testing::Test {
 protected:
  Veille() {
    dossier = std::filesystem::temp_directory_path() /
              ("vestral_veille_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dossier);
    std::filesystem::create_directories(dossier);
    fichiers = std::make_unique<FichiersTexte>(rapport, dossier);
    reception.Vitesse_auto = 1;
    reception.Seuil_auto = 1;
    operateur.Vitesse_emission = 20;
    operateur.Gain_entree = 100;
    operateur.Entree_gauche = 1;
  }
  ~Veille() override {
    veille.reset();
    emetteur_recepteur.reset();
    std::filesystem::remove_all(dossier);
  }

  void Ouvrir_veille() {
    veille = std::make_unique<FenetreVeille>(
        LiensVeille{rapport, *fichiers, [this] { return cadran_poste; }}, &principale);
  }
  TForm8& Transceiver() {
    emetteur_recepteur = std::make_unique<TForm8>(
        LiensEmetteurRecepteur{wave, environnement, journal, reception, operateur, horloge},
        nullptr);
    return *emetteur_recepteur;
  }
  // A capture block at a time on the card's clock, each read by the
  // transceiver's decoder.
  void Recevoir(int blocs) {
    for (int i = 0; i < blocs; ++i) {
      carte.Avancer_echantillons(kTaille_bloc_reception);
      recus_ += kTaille_bloc_reception;
      const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      do QTest::qWait(12);
      while (emetteur_recepteur->Emetteur_recepteur().Echantillons_lus() < recus_ - 16 &&
             std::chrono::steady_clock::now() < limite);
    }
  }
  static bool Attendre_que(const std::function<bool()>& condition, int secondes = 20) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(secondes);
    while (!condition() && std::chrono::steady_clock::now() < limite) QTest::qWait(20);
    return condition();
  }
  std::string Lire(const char* nom) {
    std::ifstream f(dossier / nom, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }

  std::filesystem::path dossier;
  RapportMemoire rapport;
  std::unique_ptr<FichiersTexte> fichiers;
  CarteSimulee carte;
  FonctionsWave wave{carte, rapport};
  test::EnvironnementFactice environnement;
  JournalQSO journal;
  ReglagesReception reception;
  ValeursReglages operateur;
  std::atomic<uint8_t> horloge{0};
  std::optional<int64_t> cadran_poste;
  QWidget principale;  // the main window, the program's parent of the watch window
  std::unique_ptr<TForm8> emetteur_recepteur;
  std::unique_ptr<FenetreVeille> veille;
  int64_t recus_ = 0;
};

TEST_F(Veille, BandeGenereeTableEtAccord) {
  const int hauteurs[] = {650, 1100, 1650};
  const char* textes[] = {"CQ CQ DE F5ABC F5ABC K ", "CQ TEST DL2CD DL2CD ",
                          "CQ DE G3XEF G3XEF K "};
  std::vector<Parametres_signal> stations;
  for (int i = 0; i < 3; ++i)
    stations.push_back({.texte = textes[i],
                        .mots_par_minute = 18 + 4 * i,
                        .frequence = hauteurs[i],
                        .amplitude = 0.12,
                        .pause_secondes = 0.5,
                        .graine = static_cast<uint32_t>(i + 2)});
  carte.Source_capture(Bande(stations));
  Transceiver();
  principale.show();
  Ouvrir_veille();
  veille->Suivre(emetteur_recepteur.get());
  veille->Ouvrir();
  // Not receiving yet: the window says so and waits.
  veille->Rafraichir();
  EXPECT_EQ(veille->Etat->text(), FenetreVeille::Texte_attente());

  // The transceiver window opens modally, as the main window opens it.
  emetteur_recepteur->setWindowModality(Qt::ApplicationModal);
  emetteur_recepteur->show();
  ASSERT_TRUE(emetteur_recepteur->Emetteur_recepteur().Reception_en_cours());
  // 20 s, each block heard by the engine too: on a loaded machine its
  // worker drops the blocks it cannot keep up with, as it should live.
  const int64_t debut = recus_;
  for (int i = 0; i < 60; ++i) {
    Recevoir(1);
    ASSERT_TRUE(Attendre_que([&] {
      veille->Rafraichir();
      return veille->Echantillons_entendus() >= recus_ - debut - kTaille_bloc_reception;
    })) << i;
  }
  ASSERT_TRUE(Attendre_que([&] { return veille->Table->rowCount() >= 3; }))
      << veille->Table->rowCount();
  EXPECT_FALSE(veille->Etat->text().isEmpty());
  EXPECT_NE(veille->Etat->text(), FenetreVeille::Texte_attente());

  // Each station on its row, at its pitch.
  int ligne_haute = -1;
  for (int h : hauteurs) {
    int trouve = -1;
    for (int r = 0; r < veille->Table->rowCount(); ++r)
      if (std::abs(veille->Table->item(r, 0)->data(Qt::UserRole).toDouble() - h) < 12) trouve = r;
    EXPECT_GE(trouve, 0) << h << " Hz";
    if (h == 1650) ligne_haute = trouve;
  }
  ASSERT_GE(ligne_haute, 0);
  // Callsigns heard calling are shown.
  EXPECT_TRUE(Attendre_que([&] {
    for (int r = 0; r < veille->Table->rowCount(); ++r)
      for (const char* c : {"F5ABC", "DL2CD", "G3XEF"})
        if (veille->Table->item(r, 3)->text() == QLatin1String(c)) return true;
    return false;
  }));
  // The waterfall has rows (not all black any more).
  const QImage& chute = veille->Chute->Image();
  bool allume = false;
  for (int x = 0; x < chute.width() && !allume; ++x) allume = chute.pixel(x, 0) != qRgb(0, 0, 0);
  EXPECT_TRUE(allume);

  // A click on the row, through the window system (the modal transceiver
  // window must not block this one): the transceiver tunes there.
  const QRect cellule = veille->Table->visualItemRect(veille->Table->item(ligne_haute, 0));
  const QPoint dans_fenetre = veille->Table->viewport()->mapTo(veille.get(), cellule.center());
  QTest::mouseClick(veille->windowHandle(), Qt::LeftButton, Qt::NoModifier, dans_fenetre);
  EXPECT_NEAR(reception.Frequence_reception, 1650, 8);
  EXPECT_EQ(emetteur_recepteur->F_reception->text(),
            QString::fromStdString(
                Texte_frequence(emetteur_recepteur->Emetteur_recepteur().Frequence_affichee())));

  // Not a check: with VESTRAL_CAPTURE_VEILLE=FILE.png, the window is saved
  // as a picture (for the guide).
  if (const QString chemin = qEnvironmentVariable("VESTRAL_CAPTURE_VEILLE"); !chemin.isEmpty()) {
    EXPECT_TRUE(veille->grab().save(chemin));
  }

  // Reception stops: the engine's thread ends, the window waits again.
  QTest::mouseClick(emetteur_recepteur->Bouton_Arret, Qt::LeftButton);
  veille->Rafraichir();
  EXPECT_EQ(veille->Etat->text(), FenetreVeille::Texte_attente());
  EXPECT_TRUE(rapport.Evenements().empty());
}

// The transceiver window opened first (modal): Ctrl+B there opens the watch,
// which takes clicks beside it; the key types nothing and leaves the
// transceiver receiving.
TEST_F(Veille, CtrlBDepuisLEmetteurRecepteurModal) {
  carte.Source_capture(Bande({{.texte = "CQ DE F5ABC K ",
                               .mots_par_minute = 20,
                               .frequence = 1650,
                               .amplitude = 0.12,
                               .pause_secondes = 0.5,
                               .graine = 2}}));
  Transceiver();
  principale.show();
  Ouvrir_veille();
  veille->Suivre(emetteur_recepteur.get());
  emetteur_recepteur->setWindowModality(Qt::ApplicationModal);
  emetteur_recepteur->show();
  ASSERT_TRUE(emetteur_recepteur->Emetteur_recepteur().Reception_en_cours());
  Recevoir(6);
  emetteur_recepteur->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(emetteur_recepteur.get()));
  ASSERT_FALSE(veille->isVisible());
  const QString recu = emetteur_recepteur->Memo1->toPlainText();

  QTest::keyClick(emetteur_recepteur->Memo1, Qt::Key_B, Qt::ControlModifier);
  ASSERT_TRUE(veille->isVisible());
  EXPECT_TRUE(emetteur_recepteur->Emetteur_recepteur().Reception_en_cours());
  EXPECT_EQ(emetteur_recepteur->Memo1->toPlainText(), recu);
  EXPECT_TRUE(emetteur_recepteur->Memo2->toPlainText().isEmpty());
  EXPECT_EQ(QApplication::activeModalWidget(), emetteur_recepteur.get());

  // A click on the waterfall, through the window system: the transceiver
  // tunes there.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(veille.get()));
  const QPoint point(static_cast<int>(std::lround(veille->Chute->Abscisse(1650))),
                     veille->Chute->height() - 2);
  QTest::mouseClick(veille->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    veille->Chute->mapTo(veille.get(), point));
  EXPECT_NEAR(reception.Frequence_reception, 1650, 8);
}

// Reads from a socket until `attendu` came, or 10 s.
std::string Lire_jusqu_a(int fd, const std::string& attendu) {
  std::string recu;
  test::Attendre([&] {
    char tampon[512];
    const ssize_t n = ::recv(fd, tampon, sizeof tampon, MSG_DONTWAIT);
    if (n > 0) recu.append(tampon, static_cast<std::size_t>(n));
    return recu.find(attendu) != std::string::npos;
  });
  return recu;
}

TEST_F(Veille, ServeurDeSpotsDepuisLesReglages) {
  // Other parts' lines in the shared settings file stay as they are.
  std::ofstream(dossier / "VESTRAL.INI", std::ios::binary)
      << "capture=Carte USB\r\nrig=0\r\nspots-address=n'importe quoi\r\n";
  Ouvrir_veille();
  EXPECT_EQ(veille->Reglages(), ReglagesSpots{});  // the bad value: the default
  EXPECT_EQ(veille->Reglages().adresse.adresse, "127.0.0.1");
  EXPECT_FALSE(veille->Serveur_actif->isChecked());

  const uint16_t port = test::Port_loopback_libre(SOCK_STREAM);
  // Through the settings dialog: a bad dial is told and nothing is lost.
  bool vu = false;
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<DialogueSpots*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    vu = true;
    d->Actif->setChecked(true);
    d->Adresse->setText(QString::number(port));
    d->Indicatif->setText(QStringLiteral("f4xyz"));
    d->Cadran->setText(QStringLiteral("sept mille"));
    d->accept();
    EXPECT_TRUE(d->isVisible());
    ASSERT_EQ(rapport.Erreurs().size(), 1u);
    EXPECT_NE(rapport.Erreurs()[0].find("sept mille"), std::string::npos);
    EXPECT_EQ(d->Indicatif->text(), QStringLiteral("f4xyz"));
    d->Cadran->setText(QStringLiteral("7018,5"));
    d->accept();
  });
  veille->Reglages_serveur->trigger();
  ASSERT_TRUE(vu);
  ASSERT_NE(veille->Serveur(), nullptr);
  EXPECT_TRUE(veille->Serveur_actif->isChecked());
  const std::string ini = Lire("VESTRAL.INI");
  for (const std::string& ligne :
       std::vector<std::string>{"capture=Carte USB\n", "rig=0\n", "spots=1\n",
                                "spots-address=127.0.0.1:" + std::to_string(port) + "\n",
                                "spots-call=F4XYZ\n", "spots-dial-khz=7018.5\n"})
    EXPECT_NE(ini.find(ligne), std::string::npos) << ligne << " in " << ini;

  // A cluster client on the loopback logs in and gets the next spot.
  const int client = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_NE(Lire_jusqu_a(client, kInvite_indicatif).find(kInvite_indicatif), std::string::npos);
  ASSERT_GT(::send(client, "QX9ZZ\r\n", 7, 0), 0);
  ASSERT_TRUE(test::Attendre([&] { return veille->Serveur()->Nombre_connectes() == 1; }));
  std::vector<SpotVeille> spots{{.indicatif = "QX1AB",
                                 .frequence_khz = 0.7,
                                 .rapport_signal_bruit_db = 19,
                                 .mots_par_minute = 18}};
  veille->Publier(spots);
  const std::string recu = Lire_jusqu_a(client, "QX1AB");
  EXPECT_NE(recu.find("DX de F4XYZ-#:"), std::string::npos) << recu;
  EXPECT_NE(recu.find("7019.2  QX1AB"), std::string::npos) << recu;
  ::close(client);

  // The next run finds the server on; a port already taken is told once
  // and the program goes on with the server off.
  FenetreVeille autre({rapport, *fichiers, {}}, nullptr);
  EXPECT_EQ(autre.Reglages().indicatif, "F4XYZ");
  EXPECT_EQ(autre.Reglages().cadran_khz, 7018.5);
  EXPECT_EQ(autre.Serveur(), nullptr);
  EXPECT_FALSE(autre.Serveur_actif->isChecked());
  EXPECT_EQ(rapport.Erreurs().size(), 2u);

  // Switched off from the menu: remembered.
  veille->Serveur_actif->trigger();
  EXPECT_EQ(veille->Serveur(), nullptr);
  EXPECT_NE(Lire("VESTRAL.INI").find("spots=0\n"), std::string::npos);
}

class MenuVeille : public Banc {};

TEST_F(MenuVeille, EntreeDuMenuActions) {
  Fichiers_presents();
  int ouvertures = 0;
  contexte->Ouvrir_veille_bande = [&] { ++ouvertures; };
  Demarrer();
  QAction* entree = Action("Veille_de_bande");
  ASSERT_NE(entree, nullptr);
  EXPECT_EQ(entree->text(), QStringLiteral("Veille de bande"));
  EXPECT_EQ(entree->parent()->objectName(), QStringLiteral("Actions1"));
  entree->trigger();
  EXPECT_EQ(ouvertures, 1);
}

}  // namespace
}  // namespace vestral
