// vestral-skim on a short band recording as fast as it reads: the spot lines
// on its standard output, the same lines to a cluster client logged in on
// its telnet port, then a clean end. The recording comes through a named
// pipe, written once the client is logged in, so that no spot goes out
// before.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "morse/SignalSimule.h"
#include "shell/Descripteur.h"
#include "shell/FormatSon.h"
#include "sound/FichierAudio.h"
#include "tests/Attente.h"

namespace vestral {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Station {
  const char* texte;
  int mots_par_minute;
  int frequence;
};

// A few stations at once, one noise for the band.
std::vector<uint8_t> Bande(const std::vector<Station>& stations, double secondes) {
  std::vector<double> somme(static_cast<std::size_t>(secondes * kFrequence_echantillonnage_entree));
  for (std::size_t i = 0; i < stations.size(); ++i) {
    Parametres_signal p;
    p.texte = stations[i].texte;
    p.mots_par_minute = stations[i].mots_par_minute;
    p.frequence = stations[i].frequence;
    p.amplitude = 0.15;
    p.repeter = false;
    p.pause_secondes = 0.5 + i;
    // The first one brings the noise: +12 dB for each station.
    if (i == 0) p.rapport_signal_bruit_db = 12;
    p.graine = static_cast<uint32_t>(i + 1);
    SignalSimule signal(p);
    std::vector<uint8_t> octets(somme.size());
    signal.Produire(octets.data(), octets.size());
    for (std::size_t k = 0; k < somme.size(); ++k) somme[k] += octets[k] - 128.0;
  }
  std::vector<uint8_t> sortie(somme.size());
  std::transform(somme.begin(), somme.end(), sortie.begin(), [](double v) {
    return static_cast<uint8_t>(std::clamp(std::lround(128 + v), 0L, 255L));
  });
  return sortie;
}

std::string Lire_fichier(const fs::path& chemin) {
  std::ifstream f(chemin);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(VestralSkim, AFileAsFastAsItReadsSpotsOnStandardOutputAndToALoggedInClient) {
  const fs::path dossier =
      fs::temp_directory_path() / ("vestral-skim-" + std::to_string(::getpid()));
  fs::create_directories(dossier);
  const fs::path wav = dossier / "bande.wav", tube = dossier / "tube.wav",
                 sortie = dossier / "sortie.txt", erreurs = dossier / "erreurs.txt";
  // A call is spotted once heard three times (a misread is seldom repeated
  // the same way): each caller calls a second time.
  const std::vector<uint8_t> bande = Bande({{"CQ CQ DE F4ABC F4ABC K CQ DE F4ABC K", 20, 600},
                                            {"CQ TEST DL2XYZ DL2XYZ TEST DL2XYZ", 24, 1100},
                                            {"F4ABC DE G3PQR G3PQR 5NN TU", 22, 1700}},
                                           45);
  ASSERT_EQ(Ecrire_wav(wav.string(), bande), "");
  ASSERT_EQ(::mkfifo(tube.c_str(), 0600), 0);
  const uint16_t port = test::Port_loopback_libre(SOCK_STREAM);

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int out = ::open(sortie.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(erreurs.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    const std::string programme = std::string(VESTRAL_BIN_DIR) + "/vestral-skim";
    const std::string telnet = "127.0.0.1:" + std::to_string(port);
    ::execl(programme.c_str(), programme.c_str(), "--call", "f4xyz", "--file", tube.c_str(),
            "--fast", "--dial-khz", "7000", "--telnet", telnet.c_str(), nullptr);
    ::_exit(127);
  }

  // The client logs in while the program waits for the recording.
  Descripteur client;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_TRUE(test::Attendre([&] {
    client = Descripteur(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return ::connect(client.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }));
  std::string recu;
  auto Lire_jusqua = [&](const std::string& attendu) {
    const auto limite = std::chrono::steady_clock::now() + 30s;
    while (recu.find(attendu) == std::string::npos && std::chrono::steady_clock::now() < limite) {
      pollfd p{client.fd(), POLLIN, 0};
      if (::poll(&p, 1, 100) != 1) continue;
      char tampon[4096];
      const ssize_t n = ::recv(client.fd(), tampon, sizeof tampon, 0);
      if (n <= 0) break;
      recu.append(tampon, static_cast<std::size_t>(n));
    }
    return recu.find(attendu) != std::string::npos;
  };
  ASSERT_TRUE(Lire_jusqua("Please enter your call: "));
  ASSERT_EQ(::send(client.fd(), "F4ABC\r\n", 7, MSG_NOSIGNAL), 7);
  ASSERT_TRUE(Lire_jusqua("Hello F4ABC, this is F4XYZ-#")) << recu;
  {
    std::ofstream(tube, std::ios::binary)
        .write(Lire_fichier(wav).data(), static_cast<std::streamsize>(fs::file_size(wav)));
  }

  // The program ends by itself at the end of the recording, after the
  // closing line to the client.
  EXPECT_TRUE(Lire_jusqua("73, the skimmer stops.\r\n")) << recu;
  int statut = 0;
  ASSERT_TRUE(test::Attendre([&] { return ::waitpid(pid, &statut, WNOHANG) == pid; }));
  EXPECT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0) << Lire_fichier(erreurs);

  // The callers heard calling, at dial + pitch; the client got each line.
  const std::string lignes = Lire_fichier(sortie);
  for (const char* attendu : {"7000.6  F4ABC", "7001.1  DL2XYZ"}) {
    const auto debut = lignes.find(attendu);
    ASSERT_NE(debut, std::string::npos) << attendu << "\n" << lignes;
    const auto ligne_debut = lignes.rfind('\n', debut) + 1;
    const std::string ligne = lignes.substr(ligne_debut, lignes.find('\n', debut) - ligne_debut);
    EXPECT_TRUE(ligne.starts_with("DX de F4XYZ-#:")) << ligne;
    EXPECT_NE(ligne.find(" CQ "), std::string::npos) << ligne;
    EXPECT_NE(recu.find(ligne + "\r\n"), std::string::npos) << ligne;
  }
  fs::remove_all(dossier);
}

}  // namespace
}  // namespace vestral
