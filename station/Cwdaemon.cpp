/*
 * Parses logger datagrams into requests and serves them. Analyser_datagramme first checks the
 * length, then either keeps plain printable text or matches the byte after ESC to a check on the
 * value. CanalUdpSimule queues datagrams in memory and marks their arrival with one byte in a
 * non-blocking pipe. ServeurCwdaemon::Relever holds each echo request until the next text arrives.
 * Texte_envoye then sends those echoes, and Abandon drops them.
 */
#include "station/Cwdaemon.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>

namespace vestral {
namespace {

constexpr char kEchap = 27;

// The whole of `texte` as a decimal integer within [min, max].
std::optional<int> Nombre(std::string_view texte, int min, int max) {
  // More than six characters is refused before parsing. from_chars takes no '+', and ptr must
  // reach the end, so "12a" and "+5" are dropped while "07" gives 7.
  if (texte.empty() || texte.size() > 6) return std::nullopt;
  int valeur = 0;
  const char* fin = texte.data() + texte.size();
  const auto [ptr, ec] = std::from_chars(texte.data(), fin, valeur);
  if (ec != std::errc() || ptr != fin || valeur < min || valeur > max) return std::nullopt;
  return valeur;
}

// Strips every trailing CR and LF, so "CQ\r\n" gives "CQ". A line end inside the text stays and
// then fails Texte_imprimable.
std::string_view Sans_fin_de_ligne(std::string_view texte) {
  while (!texte.empty() && (texte.back() == '\n' || texte.back() == '\r')) texte.remove_suffix(1);
  return texte;
}

// Text a logger may send: printable bytes (CP1252 letters included), no
// control byte.
bool Texte_imprimable(std::string_view texte) {
  for (const char c : texte) {
    const auto octet = static_cast<unsigned char>(c);
    // Tab is refused too. Bytes 128 to 255 pass.
    if (octet < 32 || octet == 127) return false;
  }
  return true;
}

}  // namespace

std::optional<CommandeCwdaemon> Analyser_datagramme(std::string_view octets) {
  if (octets.empty() || octets.size() > kTaille_max_datagramme) return std::nullopt;
  // Without a leading ESC the datagram is text. A datagram made only of line ends is empty once
  // stripped, and is dropped.
  if (octets[0] != kEchap) {
    const std::string_view texte = Sans_fin_de_ligne(octets);
    if (texte.empty() || !Texte_imprimable(texte)) return std::nullopt;
    return CommandeCwdaemon{Requete::Texte, 0, std::string(texte)};
  }
  if (octets.size() < 2) return std::nullopt;
  const char code = octets[1];
  // The value is everything after the code byte. For example ESC '2' "25\r\n" gives Vitesse 25.
  const std::string_view valeur = Sans_fin_de_ligne(octets.substr(2));
  auto Sans_valeur = [&](Requete r) -> std::optional<CommandeCwdaemon> {
    if (!valeur.empty()) return std::nullopt;
    return CommandeCwdaemon{r, 0, {}};
  };
  auto Avec_nombre = [&](Requete r, int min, int max) -> std::optional<CommandeCwdaemon> {
    const auto n = Nombre(valeur, min, max);
    if (!n) return std::nullopt;
    return CommandeCwdaemon{r, *n, {}};
  };
  auto Avec_texte = [&](Requete r, bool vide_permis) -> std::optional<CommandeCwdaemon> {
    // Only Echo may be empty; its reply is then "h\r\n".
    if ((!vide_permis && valeur.empty()) || !Texte_imprimable(valeur)) return std::nullopt;
    return CommandeCwdaemon{r, 0, std::string(valeur)};
  };
  switch (code) {
    case '0':
      return Sans_valeur(Requete::Reinitialiser);
    case '2':
      return Avec_nombre(Requete::Vitesse, 4, 60);
    case '3':
      return Avec_nombre(Requete::Tonalite, 0, kTonalite_max_cwdaemon);
    case '4':
      return Sans_valeur(Requete::Abandon);
    case '5':
      return Sans_valeur(Requete::Sortie);
    case '6':
      return Sans_valeur(Requete::Mode_mots);
    case '7':
      return Avec_nombre(Requete::Poids, -50, 50);
    case '8':
      return Avec_texte(Requete::Peripherique, false);
    case '9':
      return Avec_nombre(Requete::Port, 1, 65535);
    case 'a':
      return Avec_nombre(Requete::PTT, 0, 1);
    case 'b':
      return Avec_nombre(Requete::SSB, 0, 1);
    case 'c':
      return Avec_nombre(Requete::Accord, 0, 10);
    case 'd': {
      // Too long a delay is cut to the longest; a negative or malformed one
      // is dropped.
      if (valeur.empty() || valeur.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
      // Only digits reach this point, so a negative value is dropped. "80" is above 50 and
      // "9999999" is too long for Nombre; both fall back to 50 through value_or.
      const auto delai = Nombre(valeur, 0, kDelai_ptt_max_ms);
      return CommandeCwdaemon{Requete::Delai_PTT, delai.value_or(kDelai_ptt_max_ms), {}};
    }
    case 'e':
      return Avec_nombre(Requete::Bande, 0, 255);
    case 'f':
      return Avec_texte(Requete::Systeme_son, false);
    case 'g':
      return Avec_nombre(Requete::Volume, 0, 100);
    case 'h':
      return Avec_texte(Requete::Echo, true);
    default:
      return std::nullopt;
  }
}

CanalUdpSimule::CanalUdpSimule() {
  int fd[2] = {-1, -1};
  // If pipe2 fails, both descriptors stay invalid, and Deposer never signals.
  if (::pipe2(fd, O_NONBLOCK | O_CLOEXEC) == 0) {
    lecture_ = vestral::Descripteur(fd[0]);
    ecriture_ = vestral::Descripteur(fd[1]);
  }
}

void CanalUdpSimule::Deposer(Paquet paquet) {
  entrants.push_back(std::move(paquet));
  // At most one byte is ever in the pipe: signale_ stays true while it is there.
  if (signale_ || !ecriture_.Valide()) return;
  const char un = 1;
  signale_ = ::write(ecriture_.fd(), &un, 1) == 1;
}

bool CanalUdpSimule::Recevoir(Paquet& paquet) {
  if (entrants.empty()) {
    // The byte is read only once the queue is empty, so the descriptor stays readable while
    // datagrams wait.
    if (signale_) {
      char un = 0;
      signale_ = ::read(lecture_.fd(), &un, 1) != 1;
    }
    return false;
  }
  paquet = std::move(entrants.front());
  entrants.erase(entrants.begin());
  return true;
}

void CanalUdpSimule::Envoyer(const std::string& expediteur, const std::string& octets) {
  sortants.push_back({octets, expediteur});
}

std::vector<CommandeCwdaemon> ServeurCwdaemon::Relever() {
  std::vector<CommandeCwdaemon> commandes;
  CanalUdp::Paquet paquet;
  // Any datagrams left over wait for the next call; their descriptor is still readable.
  for (int i = 0; i < kDatagrammes_par_releve && canal_.Recevoir(paquet); ++i) {
    auto commande = Analyser_datagramme(paquet.octets);
    if (!commande) continue;
    switch (commande->requete) {
      case Requete::Echo:
        echos_armes_.push_back({paquet.expediteur, "h" + commande->texte + "\r\n"});
        continue;
      case Requete::Texte:
        // Every echo armed so far is bound to this text.
        for (auto& e : echos_armes_) echos_lies_.push_back(std::move(e));
        echos_armes_.clear();
        break;
      case Requete::Abandon:
      case Requete::Reinitialiser:
        // Only bound echoes are dropped; armed ones still wait for the next text. The request
        // itself is still returned.
        Abandon();
        break;
      default:
        break;
    }
    commandes.push_back(std::move(*commande));
  }
  return commandes;
}

void ServeurCwdaemon::Texte_envoye() {
  for (const auto& e : echos_lies_) canal_.Envoyer(e.expediteur, e.reponse);
  echos_lies_.clear();
}

void ServeurCwdaemon::Abandon() {
  echos_lies_.clear();
}

}  // namespace vestral
