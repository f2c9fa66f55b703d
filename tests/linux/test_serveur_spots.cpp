// The spot server on real sockets on the loopback: cluster clients logging
// in, spots to all of them, a client that stops reading, clients that send
// garbage or too much, the bound on clients, the stop that delivers what
// was published.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "shell/Descripteur.h"
#include "station/ServeurSpots.h"
#include "tests/Attente.h"

namespace vestral {
namespace {

using namespace std::chrono_literals;

// A cluster client: a TCP connection, what it has read so far.
class Client {
 public:
  // Connects to `adresse`:`port` (IPv4 or IPv6 literal); `tampon_reception`
  // > 0 makes its receive buffer that small (a slow client).
  explicit Client(uint16_t port, const std::string& adresse = "127.0.0.1",
                  int tampon_reception = 0) {
    sockaddr_storage a{};
    socklen_t l = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
    if (inet_pton(AF_INET, adresse.c_str(), &v4->sin_addr) == 1) {
      v4->sin_family = AF_INET;
      v4->sin_port = htons(port);
      l = sizeof *v4;
    } else {
      inet_pton(AF_INET6, adresse.c_str(), &v6->sin6_addr);
      v6->sin6_family = AF_INET6;
      v6->sin6_port = htons(port);
      l = sizeof *v6;
    }
    fd_ = Descripteur(::socket(a.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (tampon_reception > 0)
      ::setsockopt(fd_.fd(), SOL_SOCKET, SO_RCVBUF, &tampon_reception, sizeof tampon_reception);
    connecte_ = ::connect(fd_.fd(), reinterpret_cast<sockaddr*>(&a), l) == 0;
  }
  bool Connecte() const { return connecte_; }

  void Envoyer(const std::string& octets) {
    ASSERT_EQ(::send(fd_.fd(), octets.data(), octets.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(octets.size()));
  }
  // Reads until `attendu` has come (true), or the end, or `delai`.
  bool Lire_jusqua(const std::string& attendu, std::chrono::milliseconds delai = 5s) {
    const auto limite = std::chrono::steady_clock::now() + delai;
    while (recu_.find(attendu) == std::string::npos) {
      if (std::chrono::steady_clock::now() > limite || !Lire_un_peu()) return false;
    }
    return true;
  }
  // Reads until the server closes the connection (true), or 5 s.
  bool Lire_jusqua_fin() {
    const auto limite = std::chrono::steady_clock::now() + 5s;
    while (!fin_) {
      if (std::chrono::steady_clock::now() > limite) return false;
      Lire_un_peu();
    }
    return true;
  }
  // What came since the connection.
  const std::string& Recu() const { return recu_; }
  bool Ferme() const { return fin_; }

  void Se_connecter(const std::string& indicatif) {
    ASSERT_TRUE(Lire_jusqua(kInvite_indicatif));
    Envoyer(indicatif + "\r\n");
    ASSERT_TRUE(Lire_jusqua("Spots follow")) << Recu();
  }

 private:
  // One read waited for at most 100 ms; false at the end.
  bool Lire_un_peu() {
    pollfd p{fd_.fd(), POLLIN, 0};
    if (::poll(&p, 1, 100) != 1) return true;
    char tampon[65536];
    const ssize_t n = ::recv(fd_.fd(), tampon, sizeof tampon, 0);
    if (n <= 0) {
      fin_ = true;
      return false;
    }
    recu_.append(tampon, static_cast<std::size_t>(n));
    return true;
  }

  Descripteur fd_;
  bool connecte_ = false;
  bool fin_ = false;
  std::string recu_;
};

// A server on the loopback, on a port the system chooses.
std::unique_ptr<ServeurSpots> Serveur(LimitesSpots limites = {},
                                      const std::string& adresse = kAdresse_spots) {
  RapportMemoire rapport;
  ServeurSpots::Options options;
  options.adresse = {adresse, 0};
  options.station = "F4XYZ-#";
  options.limites = limites;
  auto serveur = ServeurSpots::Ouvrir(options, rapport);
  EXPECT_TRUE(rapport.Erreurs().empty()) << rapport.Erreurs().front();
  return serveur;
}

TEST(ServeurSpots, TwoClientsLogInAndBothGetEverySpotButOneStillAtThePromptDoesNot) {
  auto serveur = Serveur();
  ASSERT_NE(serveur, nullptr);
  Client a(serveur->Port()), b(serveur->Port()), c(serveur->Port());
  ASSERT_TRUE(a.Connecte() && b.Connecte() && c.Connecte());
  a.Se_connecter("f4abc");
  // Telnet negotiation (IAC DO ECHO, IAC WILL NAWS, a sub-negotiation) is
  // skipped; a wrong call sign gets another prompt.
  ASSERT_TRUE(b.Lire_jusqua(kInvite_indicatif));
  b.Envoyer(std::string("\xFF\xFD\x01\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0", 15));
  b.Envoyer("5NN\r\n");
  ASSERT_TRUE(
      b.Lire_jusqua(std::string("Sorry, that is not a call sign.\r\n") + kInvite_indicatif));
  b.Envoyer("DL1XX/P\r\n");
  ASSERT_TRUE(b.Lire_jusqua("Hello DL1XX/P, this is F4XYZ-#")) << b.Recu();
  ASSERT_TRUE(c.Lire_jusqua(kInvite_indicatif));
  ASSERT_TRUE(test::Attendre([&] { return serveur->Nombre_connectes() == 2; }));
  EXPECT_EQ(serveur->Nombre_clients(), 3u);

  // Anything typed once logged in is ignored.
  a.Envoyer("sh/dx\r\n");
  const std::string spot =
      "DX de F4XYZ-#:     7018.3  RW1M           CW    19 dB  18 WPM  CQ      2259Z";
  serveur->Publier(spot);
  EXPECT_TRUE(a.Lire_jusqua(spot + "\r\n"));
  EXPECT_TRUE(b.Lire_jusqua(spot + "\r\n"));
  EXPECT_FALSE(c.Lire_jusqua("DX de", 300ms));
  EXPECT_EQ(c.Recu(), kInvite_indicatif);
}

TEST(ServeurSpots, ByeAndQuitCloseTheClientPolitely) {
  auto serveur = Serveur();
  ASSERT_NE(serveur, nullptr);
  Client a(serveur->Port()), b(serveur->Port());
  a.Se_connecter("F4ABC");
  a.Envoyer("  BYE \r\n");
  EXPECT_TRUE(a.Lire_jusqua_fin());
  EXPECT_NE(a.Recu().find("73 F4ABC.\r\n"), std::string::npos) << a.Recu();
  ASSERT_TRUE(b.Lire_jusqua(kInvite_indicatif));
  b.Envoyer("quit\n");
  EXPECT_TRUE(b.Lire_jusqua_fin());
  EXPECT_NE(b.Recu().find("73.\r\n"), std::string::npos) << b.Recu();
  EXPECT_TRUE(test::Attendre([&] { return serveur->Nombre_clients() == 0; }));
}

TEST(ServeurSpots, GarbageTooLongALineTooMuchOrNoCallSignInTimeDisconnect) {
  LimitesSpots limites;
  limites.delai_indicatif = 300ms;
  auto serveur = Serveur(limites);
  ASSERT_NE(serveur, nullptr);
  std::string flot;
  while (flot.size() <= limites.octets_par_seconde_max) flot += "sh/dx 10\r\n";
  const struct {
    std::string octets;
    bool connecte;  // logged in first
    std::string message;
  } cas[] = {
      {std::string("\x00\x01\x02\x03\xFE\x1B[A", 8), false, "Disconnected: binary data."},
      {std::string("\x1B\x01\x7F", 3), true, "Disconnected: binary data."},
      {std::string(limites.longueur_ligne_max + 1, 'K'), true, "Disconnected: line too long."},
      {flot, true, "Disconnected: too much input."},
      {"", false, "Disconnected: no call sign given in time."},
      {"W1AW-123\r\nQ\r\n599\r\n", false, "Sorry, that is not a call sign. Disconnected."},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.message);
    Client client(serveur->Port());
    if (c.connecte) client.Se_connecter("F4ABC");
    if (!c.octets.empty()) client.Envoyer(c.octets);
    EXPECT_TRUE(client.Lire_jusqua_fin());
    EXPECT_NE(client.Recu().find(c.message + "\r\n"), std::string::npos) << client.Recu();
  }
  EXPECT_TRUE(test::Attendre([&] { return serveur->Nombre_clients() == 0; }));
}

TEST(ServeurSpots, ASlowClientLosesItsOldestLinesWithANoteWhileTheOthersGetEverything) {
  LimitesSpots limites;
  limites.lignes_en_attente = 50;
  limites.tampon_envoi_noyau = 16384;
  auto serveur = Serveur(limites);
  ASSERT_NE(serveur, nullptr);
  Client rapide(serveur->Port());
  Client lent(serveur->Port(), "127.0.0.1", 4096);
  rapide.Se_connecter("F4ABC");
  lent.Se_connecter("F4DEF");
  // Far more than the kernel's buffers and the queue hold, while the slow
  // client reads nothing; the fast one gets each batch.
  const std::string remplissage(100, '.');
  const int kLots = 200, kLignes = 100;
  for (int lot = 0; lot < kLots; ++lot) {
    for (int i = 0; i < kLignes; ++i)
      serveur->Publier("DX de F4XYZ-#: " + std::to_string(lot * kLignes + i) + remplissage);
    ASSERT_TRUE(rapide.Lire_jusqua(std::to_string(lot * kLignes + kLignes - 1) + remplissage));
  }
  const std::string derniere = std::to_string(kLots * kLignes - 1) + remplissage + "\r\n";
  ASSERT_TRUE(lent.Lire_jusqua(derniere));
  // Every line published is either received or counted in a note (one per
  // run of drops); the newest are all there.
  const std::string& recu = lent.Recu();
  const std::string kNote = " spot lines dropped: the connection is too slow.\r\n";
  long recues = 0, perdues = 0;
  for (std::size_t debut = 0, fin; (fin = recu.find("\r\n", debut)) != std::string::npos;
       debut = fin + 2) {
    const std::string ligne = recu.substr(debut, fin + 2 - debut);
    if (ligne.starts_with("DX de")) ++recues;
    if (ligne.starts_with("*** ") && ligne.ends_with(kNote)) perdues += std::stol(ligne.substr(4));
  }
  EXPECT_GT(perdues, 0);
  EXPECT_EQ(recues + perdues, kLots * kLignes);
  EXPECT_NE(recu.find(std::to_string(kLots * kLignes - limites.lignes_en_attente) + remplissage),
            std::string::npos);
  EXPECT_EQ(std::count(rapide.Recu().begin(), rapide.Recu().end(), '\n'), kLots * kLignes + 1);
}

TEST(ServeurSpots, OneClientOverTheBoundIsRefusedAndTheNextIsTakenOnceOneLeaves) {
  LimitesSpots limites;
  limites.clients_max = 2;
  auto serveur = Serveur(limites);
  ASSERT_NE(serveur, nullptr);
  auto a = std::make_unique<Client>(serveur->Port());
  Client b(serveur->Port());
  ASSERT_TRUE(a->Lire_jusqua(kInvite_indicatif));
  ASSERT_TRUE(b.Lire_jusqua(kInvite_indicatif));
  Client refuse(serveur->Port());
  EXPECT_TRUE(refuse.Lire_jusqua_fin());
  EXPECT_EQ(refuse.Recu(), SessionSpots::Texte_refus());
  a.reset();
  ASSERT_TRUE(test::Attendre([&] { return serveur->Nombre_clients() == 1; }));
  Client c(serveur->Port());
  EXPECT_TRUE(c.Lire_jusqua(kInvite_indicatif));
}

TEST(ServeurSpots, TheStopDeliversWhatWasPublishedThenCloses) {
  auto serveur = Serveur();
  ASSERT_NE(serveur, nullptr);
  Client a(serveur->Port()), b(serveur->Port());
  a.Se_connecter("F4ABC");
  ASSERT_TRUE(b.Lire_jusqua(kInvite_indicatif));
  for (int i = 0; i < 1000; ++i) serveur->Publier("spot " + std::to_string(i));
  serveur->Arreter();
  EXPECT_TRUE(a.Lire_jusqua_fin());
  EXPECT_NE(a.Recu().find("spot 999\r\n73, the skimmer stops.\r\n"), std::string::npos);
  EXPECT_TRUE(b.Lire_jusqua_fin());
  serveur->Publier("after the stop");  // nothing, no harm
}

// Asked to stop with a client that reads nothing (and a flush bound far
// longer than any test), the server returns at once and gives its port
// back; its thread goes on sending the client's lines and closes it once
// the client reads them.
TEST(ServeurSpots, AStopAskedReturnsAtOnceTheThreadFlushesTheSlowClientLater) {
  LimitesSpots limites;
  limites.delai_fermeture = std::chrono::hours(1);
  limites.tampon_envoi_noyau = 16384;
  auto serveur = Serveur(limites);
  ASSERT_NE(serveur, nullptr);
  const uint16_t port = serveur->Port();
  Client lent(port, "127.0.0.1", 4096);
  lent.Se_connecter("F4DEF");
  // More than the kernel's buffers and the client's queue hold.
  const std::string remplissage(200, '.');
  for (int i = 0; i < 2000; ++i) serveur->Publier("spot " + std::to_string(i) + remplissage);
  serveur->Demander_arret();
  EXPECT_FALSE(serveur->Arrete());  // the client has not read its lines
  serveur->Publier("after the stop");

  RapportMemoire rapport;
  auto suivant = ServeurSpots::Ouvrir({{kAdresse_spots, port}, "F4XYZ-#", {}}, rapport);
  EXPECT_NE(suivant, nullptr) << (rapport.Erreurs().empty() ? "" : rapport.Erreurs()[0]);

  EXPECT_TRUE(lent.Lire_jusqua_fin());
  EXPECT_NE(lent.Recu().find("spot 1999" + remplissage + "\r\n73, the skimmer stops.\r\n"),
            std::string::npos);
  EXPECT_EQ(lent.Recu().find("after the stop"), std::string::npos);
  EXPECT_TRUE(test::Attendre([&] { return serveur->Arrete(); }));
}

// A local address that is not the loopback, if the machine has one.
std::string Adresse_non_locale() {
  ifaddrs* liste = nullptr;
  if (::getifaddrs(&liste) != 0) return {};
  std::string trouvee;
  for (ifaddrs* i = liste; i && trouvee.empty(); i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    const auto* a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    if ((ntohl(a->sin_addr.s_addr) >> 24) == 127) continue;
    char texte[INET_ADDRSTRLEN];
    trouvee = inet_ntop(AF_INET, &a->sin_addr, texte, sizeof texte);
  }
  ::freeifaddrs(liste);
  return trouvee;
}

TEST(ServeurSpots, ListensOnTheLoopbackUnlessToldOtherwiseAndOnIpv6) {
  ServeurSpots::Options options;
  EXPECT_EQ(options.adresse, (AdresseEcoute{"127.0.0.1", 7300}));
  auto serveur = Serveur();
  ASSERT_NE(serveur, nullptr);
  if (const std::string autre = Adresse_non_locale(); !autre.empty()) {
    EXPECT_FALSE(Client(serveur->Port(), autre).Connecte()) << autre;
  }

  RapportMemoire rapport;
  options.adresse = {"::1", 0};
  if (auto v6 = ServeurSpots::Ouvrir(options, rapport)) {
    Client client(v6->Port(), "::1");
    EXPECT_TRUE(client.Lire_jusqua(kInvite_indicatif));
  }
  // A port already taken: one clear report, no server.
  rapport.Vider();
  options.adresse = {"127.0.0.1", serveur->Port()};
  EXPECT_EQ(ServeurSpots::Ouvrir(options, rapport), nullptr);
  ASSERT_EQ(rapport.Erreurs().size(), 1u);
  EXPECT_NE(rapport.Erreurs()[0].find("127.0.0.1:" + std::to_string(serveur->Port())),
            std::string::npos);
}

}  // namespace
}  // namespace vestral
