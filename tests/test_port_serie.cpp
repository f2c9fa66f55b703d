/*
 * Exercises a serial-port controller that maps a choice code to one of four COM ports, reserves
 * the chosen port through a simulated access layer, and drives its DTR and RTS lines from writes
 * to the modem control register of an emulated I/O port space, reporting problems to an in-memory
 * report. Banc wires one controller to its port space, access layer and report, and records the
 * address of every port write so a case can prove that nothing was written. The last case checks
 * how the four device paths come first from the environment, then from command-line options.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "shell/CheminsPortsSerie.h"
#include "shell/Cp1252.h"
#include "shell/PortSerie.h"
#include "tests/AnalyseArguments.h"
#include "tools/OptionsPeripheriques.h"

namespace vestral {
namespace {

struct Banc {
  Banc() {
    // Only the write address is kept and the value is dropped; register contents are checked by
    // reading them back with Lecture_port.
    ports.temoin = [this](uint16_t adresse, uint8_t valeur) {
      ecritures.push_back(adresse);
      (void)valeur;
    };
  }
  EspacePorts ports;
  AccesSerieSimule acces;
  RapportMemoire rapport;
  // Declared after the three members it binds to, so they are already constructed when the
  // controller takes them.
  PortSerie port{ports, acces, rapport};
  std::vector<uint16_t> ecritures;
};

// The modem register is always the base plus 4, e.g. 0x3F8 + 4 = 0x3FC for code 1.
TEST(PortSerie, ChoixDuPort) {
  struct Cas {
    uint8_t code;
    uint8_t choisi, numero;
    uint16_t base, modem;
  } cas[] = {{1, 1, 1, 0x3F8, 0x3FC},
             {2, 1, 2, 0x2F8, 0x2FC},
             {3, 1, 3, 0x3E8, 0x3EC},
             {4, 1, 4, 0x2E8, 0x2EC},
             {5, 0, 4, 0x2E8, 0x2EC}};  // "Aucun" keeps the rest
  // One Banc serves every row, so state carries over: after code 4, code 5 clears only
  // Port_serie_choisi and keeps 4, 0x2E8 and 0x2EC.
  Banc banc;
  for (const auto& c : cas) {
    banc.port.Choix_port(c.code);
    EXPECT_EQ(banc.port.Port_serie_choisi, c.choisi) << int(c.code);
    EXPECT_EQ(banc.port.Numero_port_serie, c.numero) << int(c.code);
    EXPECT_EQ(banc.port.Adresse_port_serie, c.base) << int(c.code);
    EXPECT_EQ(banc.port.Adresse_commande_modem, c.modem) << int(c.code);
  }
}

TEST(PortSerie, TestDuPortDansLePanneau) {
  enum Etat { Libre, Tenu, Absent };
  struct Cas {
    uint8_t code;
    Etat etat;
    const char* texte;
  } cas[] = {
      {5, Libre, "Pas de port série sélectionné."},
      {2, Libre, "Réussite de l'ouverture du port série COM 2."},
      {1, Tenu, "Echec de l'ouverture du port série COM 1. Serait-ce la souris?"},
      {4, Absent, "Echec de l'ouverture du port série COM 4. Serait-ce la souris?"},
  };
  for (const auto& c : cas) {
    Banc banc;
    banc.port.Choix_port(c.code);
    // Code 5 selects no port, so there is no simulated port to prepare.
    if (c.code <= 4) {
      // Held elsewhere and absent both fail to open and give the same message; only the free COM 2
      // succeeds.
      banc.acces.port(c.code).tenu_ailleurs = c.etat == Tenu;
      banc.acces.port(c.code).present = c.etat != Absent;
    }
    banc.port.Test_port_serie();
    EXPECT_EQ(banc.rapport.Evenements(),
              (std::vector<RapportMemoire::Evenement>{
                  {RapportMemoire::Genre::Panneau, Utf8_vers_cp1252(c.texte)}}))
        << c.texte;
    EXPECT_FALSE(banc.port.Port_ouvert()) << c.texte;  // the test leaves the port closed
    // Testing the port writes no register at all.
    EXPECT_TRUE(banc.ecritures.empty()) << c.texte;
  }
}

TEST(PortSerie, OuvertureReserveLePortEtFermeLePrecedent) {
  Banc banc;
  EXPECT_TRUE(banc.port.Ouverture_port_serie(1));
  EXPECT_TRUE(banc.acces.port(1).ouvert);

  // Another program (another PortSerie on the same ports) cannot take it.
  EspacePorts autres_ports;
  RapportMemoire autre_rapport;
  // A second controller with its own port space and report but the same access layer; the
  // reservation lives in that shared layer, so COM 1 is refused to it.
  PortSerie autre(autres_ports, banc.acces, autre_rapport);
  EXPECT_FALSE(autre.Ouverture_port_serie(1));

  // Only 1 to 4 are accepted; a refused number returns false without releasing the port already
  // open.
  EXPECT_FALSE(banc.port.Ouverture_port_serie(0));  // out of range: nothing closed
  EXPECT_FALSE(banc.port.Ouverture_port_serie(5));
  EXPECT_TRUE(banc.acces.port(1).ouvert);

  // Opening another port releases COM 1 first, which is what lets autre take it two lines below.
  EXPECT_TRUE(banc.port.Ouverture_port_serie(3));
  EXPECT_FALSE(banc.acces.port(1).ouvert);
  EXPECT_TRUE(autre.Ouverture_port_serie(1));

  banc.port.Fermeture_port_serie();
  banc.port.Fermeture_port_serie();  // twice is harmless
  EXPECT_FALSE(banc.acces.port(3).ouvert);
}

// 8 is the register with only bit 3 set; 11 adds bits 0 and 1, and at 11 the simulated port
// reports both DTR and RTS up.
TEST(PortSerie, ActiverEtRelacherPilotentDtrEtRts) {
  Banc banc;
  banc.port.Choix_port(3);
  ASSERT_TRUE(banc.port.Ouverture_port_serie(3));
  banc.port.Relacher_PTT();  // window activated
  EXPECT_EQ(banc.ports.Lecture_port(0x3EC), 8);
  banc.port.Activer_PTT();  // transmission
  EXPECT_EQ(banc.ports.Lecture_port(0x3EC), 11);
  EXPECT_TRUE(banc.acces.port(3).dtr && banc.acces.port(3).rts);
  banc.port.Relacher_PTT();  // "Arrêt"
  EXPECT_EQ(banc.ports.Lecture_port(0x3EC), 8);
  EXPECT_EQ(banc.acces.port(3).lignes, "HB");
  // All three writes go to 0x3EC, COM 3's base 0x3E8 plus 4; PTT touches no other register.
  EXPECT_EQ(banc.ecritures, (std::vector<uint16_t>{0x3EC, 0x3EC, 0x3EC}));

  // Each register bit drives its own line.
  banc.ports.Ecriture_port(0x3EC, 0x09);
  banc.ports.Ecriture_port(0x3EC, 0x0A);
  EXPECT_EQ(banc.acces.port(3).lignes, "HBDR");
  EXPECT_TRUE(banc.rapport.Evenements().empty());
}

// With code 5 neither PTT call writes to the port space.
TEST(PortSerie, SansPortChoisiAucunPortNEstTouche) {
  Banc banc;
  banc.port.Choix_port(5);
  banc.port.Activer_PTT();
  banc.port.Relacher_PTT();
  EXPECT_TRUE(banc.ecritures.empty());
}

TEST(PortSerie, RegistreDUnPortNonOuvertNePilotePasDeLigne) {
  Banc banc;
  ASSERT_TRUE(banc.port.Ouverture_port_serie(1));
  // COM 1 is open but the write targets COM 2's register: the value is stored and read back, yet
  // no line of either port moves.
  banc.ports.Ecriture_port(0x2FC, 11);  // COM2: not held here
  EXPECT_EQ(banc.ports.Lecture_port(0x2FC), 11);
  EXPECT_EQ(banc.acces.port(1).lignes, "");
  EXPECT_EQ(banc.acces.port(2).lignes, "");
}

TEST(PortSerie, FermetureRetombeLesLignes) {
  Banc banc;
  banc.port.Choix_port(2);
  ASSERT_TRUE(banc.port.Ouverture_port_serie(2));
  banc.port.Activer_PTT();
  // Closing while transmitting leaves the same entries as activating and then releasing.
  banc.port.Fermeture_port_serie();
  EXPECT_EQ(banc.acces.port(2).lignes, "HB");
}

TEST(PortSerie, AdaptateurDisparuPendantLEmission) {
  Banc banc;
  banc.port.Choix_port(1);
  ASSERT_TRUE(banc.port.Ouverture_port_serie(1));
  banc.port.Activer_PTT();
  // Disparu makes the next line command fail; the controller then closes the port and reports the
  // error once.
  banc.acces.port(1).reponse = EtatLignes::Disparu;
  banc.acces.port(1).present = false;
  banc.port.Relacher_PTT();
  EXPECT_FALSE(banc.port.Port_ouvert());
  EXPECT_EQ(banc.rapport.Erreurs(),
            std::vector<std::string>{"Le port série COM 1 ne répond plus (adaptateur débranché?). "
                                     "Les broches DTR/RTS ne sont plus commandées."_cp});
  // With the port closed, PTT calls neither drive lines nor report again.
  banc.port.Activer_PTT();  // nothing held any more: no new message
  banc.port.Relacher_PTT();
  EXPECT_EQ(banc.rapport.Erreurs().size(), 1u);

  // Resetting the simulated port to its defaults stands for plugging it back; this clears lignes,
  // so only the new Activer entry shows.
  banc.acces.port(1) = {};  // plugged back
  EXPECT_TRUE(banc.port.Ouverture_port_serie(1));
  banc.port.Activer_PTT();
  EXPECT_EQ(banc.acces.port(1).lignes, "H");
}

TEST(PortSerie, LignesNonCommandeesSignaleesUneFoisParOuverture) {
  Banc banc;
  banc.port.Choix_port(2);
  banc.acces.port(2).reponse = EtatLignes::Non_commandees;
  const std::string texte =
      "Les broches DTR/RTS du port série COM 2 ne peuvent pas être commandées."_cp;
  ASSERT_TRUE(banc.port.Ouverture_port_serie(2));
  banc.port.Activer_PTT();
  banc.port.Relacher_PTT();
  EXPECT_EQ(banc.rapport.Erreurs(), std::vector<std::string>{texte});
  // Unlike Disparu, Non_commandees is reported but leaves the port open.
  EXPECT_TRUE(banc.port.Port_ouvert());
  // Reopening resets the once-per-opening report, so the next Activer repeats the same message.
  ASSERT_TRUE(banc.port.Ouverture_port_serie(2));
  banc.port.Activer_PTT();
  EXPECT_EQ(banc.rapport.Erreurs(), (std::vector<std::string>{texte, texte}));
}

TEST(CheminsPortsSerie, EnvironnementPuisOptions) {
  ::setenv("VESTRAL_COM2", "/dev/ttyUSB0", 1);
  ::setenv("VESTRAL_COM3", "", 1);  // empty: the default stays
  // Read while the variables are set, then unset so later cases see neither; COM2 takes the
  // environment's path, while the empty COM3 keeps /dev/ttyS2.
  CheminsPortsSerie chemins = CheminsPortsSerie::Depuis_environnement();
  ::unsetenv("VESTRAL_COM2");
  ::unsetenv("VESTRAL_COM3");
  EXPECT_EQ(chemins.chemins,
            (std::array<std::string, 4>{"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyS2", "/dev/ttyS3"}));

  // The options, on the program's parser, over the environment's choice.
  struct Cas {
    std::vector<std::string> arguments;
    std::array<std::string, 4> chemins;
    Echec_options::Genre echec;
    std::string argument;  // of the failure, or the operands
  } cas[] = {
      {{"--com1=/dev/ttyACM0", "--com4=/dev/ttyUSB1", "fin"},
       {"/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyS2", "/dev/ttyUSB1"},
       Echec_options::Genre::Aucun,
       "fin"},
      {{"--com3", "/dev/ttyACM1"},
       {"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyACM1", "/dev/ttyS3"},
       Echec_options::Genre::Aucun,
       ""},
      // Nothing else is a serial port option; an empty path is refused.
      {{"-style"}, chemins.chemins, Echec_options::Genre::Inconnue, "-style"},
      {{"--com5=/x"}, chemins.chemins, Echec_options::Genre::Inconnue, "--com5=/x"},
      {{"--com2="}, chemins.chemins, Echec_options::Genre::Inconnue, "--com2="},
      {{"--com2"}, chemins.chemins, Echec_options::Genre::Valeur_manquante, "--com2"},
  };
  for (const Cas& c : cas) {
    // Each row starts from a copy of the environment's paths, so no row sees another's options.
    CheminsPortsSerie lus = chemins;
    AnalyseurOptions app;
    Declarer_chemins_ports_serie(app, lus);
    std::vector<std::string> operandes;
    const Echec_options echec = test::Analyser_arguments(app, c.arguments, operandes);
    const std::string& premier = c.arguments.front();
    EXPECT_EQ(echec.genre, c.echec) << premier;
    // With no failure, the expected argument is the first operand, or empty when there is none, as
    // for "--com3 /dev/ttyACM1", where the path is consumed as the option's value.
    EXPECT_EQ(echec ? echec.argument : (operandes.empty() ? "" : operandes.front()), c.argument)
        << premier;
    EXPECT_EQ(lus.chemins, c.chemins) << premier;
  }
}

}  // namespace
}  // namespace vestral
