// The keying server's real socket on the loopback: datagrams as a logger
// sends them, the echo reply, garbage and oversized datagrams; and a
// logger's macro keyed by the transceiver on the simulated card, decoded
// back from what the card played.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "morse/ChaineReception.h"
#include "sound/FichierAudio.h"
#include "station/Cwdaemon.h"
#include "tests/Attente.h"
#include "tests/EmetteurRecepteurFactice.h"
#include "transceiver/ManipulateurCwdaemon.h"

namespace vestral {
namespace {

using namespace std::chrono_literals;

// A logger's socket on the loopback.
class Logger {
 public:
  Logger() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
  ~Logger() { ::close(fd_); }
  void Envoyer(uint16_t port, const std::string& octets) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(
        ::sendto(fd_, octets.data(), octets.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a),
        static_cast<ssize_t>(octets.size()));
  }
  // The reply, waited for at most 5 s.
  std::string Reponse() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) return "(rien)";
    char tampon[512];
    const ssize_t n = ::recv(fd_, tampon, sizeof tampon, 0);
    return n < 0 ? "(erreur)" : std::string(tampon, static_cast<std::size_t>(n));
  }

 private:
  int fd_;
};

// A free UDP port on the loopback (bound, then given back).
uint16_t Port_libre() {
  return test::Port_loopback_libre(SOCK_DGRAM);
}

// The server's descriptor says datagrams wait (within `attente`).
bool Lisible(const ServeurCwdaemon& serveur, std::chrono::milliseconds attente = 0ms) {
  pollfd p{serveur.Descripteur(), POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(attente.count())) == 1 && (p.revents & POLLIN);
}

// Takes requests until `n` have come (at most 5 s), each time the server's
// descriptor says datagrams wait, as the windows do.
std::vector<CommandeCwdaemon> Relever(ServeurCwdaemon& serveur, std::size_t n) {
  std::vector<CommandeCwdaemon> toutes;
  const auto limite = std::chrono::steady_clock::now() + 5s;
  while (toutes.size() < n && std::chrono::steady_clock::now() < limite)
    if (Lisible(serveur, 100ms))
      for (auto& c : serveur.Relever()) toutes.push_back(std::move(c));
  return toutes;
}

TEST(CwdaemonUdp, ALoggersDatagramsOnTheLoopbackWithEchoAndGarbage) {
  RapportMemoire rapport;
  const uint16_t port = Port_libre();
  auto canal = Ouvrir_canal_udp(kAdresse_cwdaemon, port, rapport);
  ASSERT_NE(canal, nullptr) << (rapport.Erreurs().empty() ? "" : rapport.Erreurs()[0]);
  ServeurCwdaemon serveur(*canal);

  // Nothing waiting: an empty answer at once, and nothing to wake a window.
  EXPECT_TRUE(serveur.Relever().empty());
  EXPECT_FALSE(Lisible(serveur));

  Logger logger;
  logger.Envoyer(port,
                 "\x1B"
                 "226");
  logger.Envoyer(port, std::string(3000, 'E'));          // oversized
  logger.Envoyer(port, std::string("\x1B\x00\xFF", 3));  // garbage
  logger.Envoyer(port,
                 "\x1B"
                 "h7");
  logger.Envoyer(port, "CQ F6ABC TEST");
  logger.Envoyer(port, std::string(kTaille_max_datagramme + 1, 'T'));  // one byte too long
  logger.Envoyer(port,
                 "\x1B"
                 "4");
  const auto commandes = Relever(serveur, 3);
  ASSERT_EQ(commandes.size(), 3u);
  EXPECT_EQ(commandes[0], (CommandeCwdaemon{Requete::Vitesse, 26, {}}));
  EXPECT_EQ(commandes[1], (CommandeCwdaemon{Requete::Texte, 0, "CQ F6ABC TEST"}));
  EXPECT_EQ(commandes[2], (CommandeCwdaemon{Requete::Abandon, 0, {}}));
  EXPECT_FALSE(Lisible(serveur));  // all taken: the window sleeps again
  EXPECT_TRUE(rapport.Evenements().empty());

  // An echo comes back to the logger once the text is sent.
  logger.Envoyer(port,
                 "\x1B"
                 "h8");
  logger.Envoyer(port, "TU");
  ASSERT_EQ(Relever(serveur, 1).size(), 1u);
  serveur.Texte_envoye();
  EXPECT_EQ(logger.Reponse(), "h8\r\n");
}

TEST(CwdaemonUdp, APortAlreadyTakenIsToldOnce) {
  RapportMemoire rapport;
  const uint16_t port = Port_libre();
  auto premier = Ouvrir_canal_udp(kAdresse_cwdaemon, port, rapport);
  ASSERT_NE(premier, nullptr);
  EXPECT_EQ(Ouvrir_canal_udp(kAdresse_cwdaemon, port, rapport), nullptr);
  EXPECT_EQ(Ouvrir_canal_udp("pas une adresse", port, rapport), nullptr);
  EXPECT_EQ(rapport.Erreurs(),
            (std::vector<std::string>{Texte_echec_canal_udp(kAdresse_cwdaemon, port),
                                      Texte_echec_canal_udp("pas une adresse", port)}));
  EXPECT_EQ(Texte_echec_canal_udp("127.0.0.1", 6789),
            "Impossible d'\xE9"
            "couter les commandes de manipulation sur 127.0.0.1:6789 (port "
            "UDP d\xE9j\xE0 pris ou adresse inconnue).");
}

// The logger sets the speed and the tone, asks for an echo and sends its
// macro; the transceiver window, receiving, keys it and comes back. The
// card's playback, written to a WAV file and read back, decodes with the
// classic decoder to the logger's text, at the logger's tone and speed.
TEST(CwdaemonUdp, ALoggersMacroDecodedBackFromThePlayback) {
  RapportMemoire rapport;
  const uint16_t port = Port_libre();
  auto canal = Ouvrir_canal_udp(kAdresse_cwdaemon, port, rapport);
  ASSERT_NE(canal, nullptr);
  ServeurCwdaemon serveur(*canal);
  test::Banc b;
  ManipulateurCwdaemon manipulateur(b.er, b.environnement, [&](uint8_t c) {
    if (const uint8_t montre = b.er.Appui_touche(c)) b.vue.Inserer_memo(Controle::Memo2, montre);
  });
  b.er.A_l_activation_de_la_fiche();
  ASSERT_TRUE(b.er.Reception_en_cours());

  Logger logger;
  logger.Envoyer(port,
                 "\x1B"
                 "225");  // the nearest transmit speed: 26
  logger.Envoyer(port,
                 "\x1B"
                 "3650");
  logger.Envoyer(port,
                 "\x1B"
                 "hfin");
  logger.Envoyer(port, "cq test de f6abc\r\n");
  // The window's ticks, until the macro is out and reception is back.
  bool emis = false;
  for (int i = 0; i < 6000 && !(emis && b.er.Reception_en_cours()); ++i) {
    b.Tick();
    if (Lisible(serveur)) manipulateur.Recevoir(serveur);
    manipulateur.Tick(serveur);
    emis = emis || b.er.Transmission_en_cours();
  }
  ASSERT_TRUE(emis);
  ASSERT_TRUE(b.er.Reception_en_cours());
  EXPECT_EQ(logger.Reponse(), "hfin\r\n");
  EXPECT_EQ(b.environnement.lignes_ptt.back(), 'B');

  const auto wav = std::filesystem::temp_directory_path() /
                   ("vestral_cwdaemon_" + std::to_string(::getpid()) + ".wav");
  ASSERT_TRUE(b.carte.Ecrire_wav(wav));
  LectureAudio lu = Lire_fichier_audio(wav.string());
  std::filesystem::remove(wav);
  ASSERT_EQ(lu.erreur, "");
  ASSERT_EQ(lu.echantillons, b.carte.Echantillons_joues());
  lu.echantillons.insert(lu.echantillons.end(), 11025, kEchantillon_silence);

  // The pitch found in the recording is the logger's, and the classic
  // decoder tuned there reads the logger's text.
  const double frequence = Trouver_frequence(lu.echantillons);
  EXPECT_NEAR(frequence, 650, 15);
  ReglagesReception reglages;
  ChaineReception chaine(reglages);
  DecodeurMorse& decodeur = chaine;
  decodeur.Regler({static_cast<int32_t>(std::lround(frequence)), true, 0, 0});
  chaine.Preparer_filtres();
  decodeur.Reinitialiser();
  std::string texte;
  for (const auto& c : Decoder_echantillons(decodeur, Source_memoire(lu.echantillons)))
    texte += static_cast<char>(c.caractere);
  while (!texte.empty() && texte.back() == ' ') texte.pop_back();
  while (!texte.empty() && texte.front() == ' ') texte.erase(texte.begin());
  EXPECT_EQ(texte, "CQ TEST DE F6ABC");

  // The shortest tone is one dot at 26 words per minute (a tone never
  // passes through the silent value).
  std::size_t point = lu.echantillons.size();
  for (auto it = lu.echantillons.begin(); it != lu.echantillons.end();) {
    it = std::find_if(it, lu.echantillons.end(),
                      [](uint8_t e) { return e != kEchantillon_silence; });
    const auto fin = std::find(it, lu.echantillons.end(), kEchantillon_silence);
    if (fin != it) point = std::min(point, static_cast<std::size_t>(fin - it));
    it = fin;
  }
  EXPECT_EQ(point, static_cast<std::size_t>(Duree_point(26) * 11025 / 1000));
  EXPECT_TRUE(b.rapport.Evenements().empty());
}

}  // namespace
}  // namespace vestral
