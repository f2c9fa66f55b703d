// The spot server's listening address as the operator writes it, and one
// client's protocol without a socket: line ends as telnet clients send
// them, and the memory a client can make the server hold.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "shell/Cp1252.h"
#include "station/ServeurSpots.h"

namespace vestral {
namespace {

using namespace std::chrono_literals;

TEST(AdresseEcoute, PortAddressAndPortOrIpv6InBrackets) {
  const struct {
    const char* texte;
    const char* adresse;  // nullptr: refused
    uint16_t port;
  } cas[] = {
      {"7300", "127.0.0.1", 7300},
      {"7373", "127.0.0.1", 7373},
      {"0.0.0.0:7300", "0.0.0.0", 7300},
      {"192.168.1.10:23", "192.168.1.10", 23},
      {"192.168.1.10", "192.168.1.10", 7300},
      {"[::1]:7301", "::1", 7301},
      {"[::]:7300", "::", 7300},
      {"[::1]", "::1", 7300},
      {"::1", nullptr, 0},
      {"::1:7300", nullptr, 0},
      {"", nullptr, 0},
      {"0", nullptr, 0},
      {"65536", nullptr, 0},
      {"localhost:7300", nullptr, 0},
      {"192.168.1.300:7300", nullptr, 0},
      {":7300", nullptr, 0},
      {"127.0.0.1:", nullptr, 0},
      {"127.0.0.1:x", nullptr, 0},
      {"[::1]:", nullptr, 0},
      {"[::1", nullptr, 0},
      {"[127.0.0.1]:7300", nullptr, 0},
      {"fe80::1:7300:zz", nullptr, 0},
  };
  for (const auto& c : cas) {
    std::string erreur;
    const auto a = Analyser_adresse_ecoute(c.texte, erreur);
    if (!c.adresse) {
      EXPECT_FALSE(a) << c.texte;
      EXPECT_FALSE(erreur.empty()) << c.texte;
      continue;
    }
    ASSERT_TRUE(a) << c.texte << ": " << Cp1252_vers_utf8(erreur);
    EXPECT_EQ(*a, (AdresseEcoute{c.adresse, c.port})) << c.texte;
  }
  EXPECT_EQ(Texte_adresse_ecoute({"::1", 7300}), "[::1]:7300");
  EXPECT_EQ(Texte_adresse_ecoute({}), "127.0.0.1:7300");
}

// What the session has to send, all of it, as a client reading everything.
std::string Lire(SessionSpots& session) {
  std::string tout;
  for (auto v = session.A_envoyer(); !v.empty(); v = session.A_envoyer()) {
    tout += v;
    session.Envoye(v.size());
  }
  return tout;
}

TEST(SessionSpots, LineEndsOfEveryClientAndBackspaceMakeOneLogin) {
  const auto t0 = SessionSpots::Horloge::now();
  for (const std::string& fin :
       {std::string("\r\n"), std::string("\n"), std::string("\r"), std::string("\r\0", 2)}) {
    SessionSpots session({}, "F4XYZ-#", t0);
    EXPECT_EQ(Lire(session), kInvite_indicatif);
    // "F4ABD" corrected, then a line end of each kind; the next line (its
    // own line end, after a bare CR) changes nothing.
    session.Recevoir(
        "f4abdx\b\x7F"
        "c" +
            fin + fin + "F5AAA" + fin,
        t0);
    EXPECT_EQ(session.Indicatif(), "F4ABC") << static_cast<int>(fin.back());
    EXPECT_EQ(session.Etat_session(), SessionSpots::Etat::Connecte);
    EXPECT_EQ(Lire(session),
              "Hello F4ABC, this is F4XYZ-#, CW skimmer. Spots follow; type bye to leave.\r\n");
  }
}

TEST(SessionSpots, WhateverAClientDoesItsMemoryStaysBounded) {
  const auto t0 = SessionSpots::Horloge::now();
  LimitesSpots limites;
  limites.lignes_en_attente = 100;
  SessionSpots session(limites, "F4XYZ-#", t0);
  session.Recevoir("F4ABC\r\n", t0);
  // A client that never reads, a day of spots at ten a second, and a line
  // of control bytes and a very long one published by mistake.
  const std::size_t plafond = limites.lignes_en_attente * (kLongueur_spot_max + 2) + 8192;
  for (int i = 0; i < 864'000; ++i) {
    session.Publier(i % 1000 == 0 ? std::string(100'000, 'X')
                                  : "DX de F4XYZ-#: " + std::to_string(i));
    if (i % 1000 == 0) {
      ASSERT_LE(session.Octets_retenus(), plafond) << i;
    }
  }
  EXPECT_EQ(session.Lignes_perdues(), 864'000u - limites.lignes_en_attente);
  const std::string recu = Lire(session);
  EXPECT_NE(recu.find("Hello F4ABC"), std::string::npos);
  EXPECT_NE(recu.find("\r\n*** 863900 spot lines dropped: the connection is too slow.\r\n"
                      "DX de F4XYZ-#: 863900\r\n"),
            std::string::npos);
  EXPECT_TRUE(recu.ends_with("DX de F4XYZ-#: 863999\r\n"));
  // Typed lines are ignored once logged in and never pile up.
  for (int i = 0; i < 1000; ++i) session.Recevoir("sh/dx\r\n", t0 + std::chrono::seconds(i));
  EXPECT_EQ(session.Octets_retenus(), 0u);
}

}  // namespace
}  // namespace vestral
