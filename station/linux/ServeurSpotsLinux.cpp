// The spot server's sockets: one listening TCP socket (IPv4 or IPv6), the
// clients' sockets, all non-blocking and close-on-exec, and an eventfd that
// wakes the server's thread for a published line or the stop. The thread
// sleeps in poll() with no timeout unless a login deadline, a closing client
// or the stop's own deadline is due.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/Cp1252.h"
#include "shell/Descripteur.h"
#include "station/ServeurSpots.h"

namespace vestral {
namespace {

using Horloge = SessionSpots::Horloge;

constexpr int kFile_connexions = 16;  // listen() backlog
// Bytes read from one client per wake: a slow flood is cut by the session's
// rate limit, a fast one by the kernel's buffer.
constexpr std::size_t kTampon_lecture = 1024;
// Connections taken per wake.
constexpr int kAcceptations_par_reveil = 64;
// Lines published and not yet taken by the thread: it takes them at once,
// the bound only guards a stalled one.
constexpr std::size_t kPublications_en_attente = 10'000;
// When the process has no descriptor left, the listening socket rests.
constexpr std::chrono::milliseconds kPause_ecoute{200};

struct Client {
  Descripteur fd;
  SessionSpots session;
  std::optional<Horloge::time_point> limite_fermeture;
  bool perdu = false;  // the connection failed or the peer closed it
};

std::string Cause(int erreur) {
  switch (erreur) {
    case EADDRINUSE:
      return "port déjà pris"_cp;
    case EACCES:
      return "port réservé (moins de 1024) ou accès refusé"_cp;
    case EADDRNOTAVAIL:
      return "cette adresse n'est pas celle de la machine"_cp;
    default:
      return Utf8_vers_cp1252(std::strerror(erreur));
  }
}

}  // namespace

struct ServeurSpots::Interne {
  Options options;
  Descripteur ecoute;
  Descripteur reveil;
  uint16_t port = 0;

  std::mutex verrou;
  std::deque<std::string> publiees;  // under verrou
  bool arret = false;                // under verrou
  std::atomic<bool> termine{false};  // the thread has ended
  std::atomic<std::size_t> nombre_clients{0};
  std::atomic<std::size_t> nombre_connectes{0};
  std::thread fil;

  // The thread's own.
  std::vector<std::unique_ptr<Client>> clients;
  bool en_arret = false;
  Horloge::time_point limite_arret;
  Horloge::time_point reprise_ecoute;

  void Reveiller() {
    const uint64_t un = 1;
    [[maybe_unused]] const auto n = ::write(reveil.fd(), &un, sizeof un);
  }

  void Boucle();
  void Prendre_publications();
  void Accepter();
  void Lire(Client& client);
  void Envoyer(Client& client);
  void Retirer_clients(Horloge::time_point maintenant);
  int Delai_poll(Horloge::time_point maintenant) const;
};

void ServeurSpots::Interne::Prendre_publications() {
  std::deque<std::string> lignes;
  bool stop = false;
  {
    std::lock_guard garde(verrou);
    lignes.swap(publiees);
    stop = arret;
  }
  // Each line sent at once where the socket takes it: a burst longer than
  // a client's queue reaches a client that keeps up.
  for (const auto& ligne : lignes)
    for (auto& c : clients) {
      c->session.Publier(ligne);
      if (!c->perdu) Envoyer(*c);
    }
  if (stop && !en_arret) {
    en_arret = true;
    limite_arret = Horloge::now() + options.limites.delai_fermeture;
    ecoute.Fermer();
    for (auto& c : clients) c->session.Clore();
  }
}

void ServeurSpots::Interne::Accepter() {
  for (int i = 0; i < kAcceptations_par_reveil; ++i) {
    const int fd = ::accept4(ecoute.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        reprise_ecoute = Horloge::now() + kPause_ecoute;
      return;  // EAGAIN, or a connection that failed before it was taken
    }
    Descripteur client(fd);
    if (const int taille = options.limites.tampon_envoi_noyau; taille > 0)
      (void)::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &taille, sizeof taille);
    if (clients.size() >= options.limites.clients_max) {
      const std::string refus = SessionSpots::Texte_refus();
      (void)::send(fd, refus.data(), refus.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      continue;
    }
    clients.push_back(std::make_unique<Client>(Client{
        std::move(client), SessionSpots(options.limites, options.station, Horloge::now()), {}}));
  }
}

void ServeurSpots::Interne::Lire(Client& client) {
  std::array<char, kTampon_lecture> tampon;
  const ssize_t n = ::recv(client.fd.fd(), tampon.data(), tampon.size(), 0);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    client.perdu = true;
    return;
  }
  if (n > 0)
    client.session.Recevoir(std::string_view(tampon.data(), static_cast<std::size_t>(n)),
                            Horloge::now());
}

void ServeurSpots::Interne::Envoyer(Client& client) {
  for (;;) {
    const std::string_view a_envoyer = client.session.A_envoyer();
    if (a_envoyer.empty()) return;
    const ssize_t n =
        ::send(client.fd.fd(), a_envoyer.data(), a_envoyer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) client.perdu = true;
      return;
    }
    client.session.Envoye(static_cast<std::size_t>(n));
  }
}

void ServeurSpots::Interne::Retirer_clients(Horloge::time_point maintenant) {
  std::size_t connectes = 0;
  std::erase_if(clients, [&](const std::unique_ptr<Client>& c) {
    if (c->session.Terminee() && !c->limite_fermeture)
      c->limite_fermeture = maintenant + options.limites.delai_fermeture;
    const bool fini = c->perdu || (c->session.Terminee() && c->session.A_envoyer().empty()) ||
                      (c->limite_fermeture && maintenant >= *c->limite_fermeture) ||
                      (en_arret && maintenant >= limite_arret);
    if (fini && !c->perdu) ::shutdown(c->fd.fd(), SHUT_WR);
    if (!fini && c->session.Etat_session() == SessionSpots::Etat::Connecte) ++connectes;
    return fini;
  });
  nombre_clients = clients.size();
  nombre_connectes = connectes;
}

int ServeurSpots::Interne::Delai_poll(Horloge::time_point maintenant) const {
  std::optional<Horloge::time_point> prochaine;
  auto Retenir = [&](Horloge::time_point t) {
    if (!prochaine || t < *prochaine) prochaine = t;
  };
  if (en_arret) Retenir(limite_arret);
  if (ecoute.Valide() && reprise_ecoute > maintenant) Retenir(reprise_ecoute);
  for (const auto& c : clients) {
    if (const auto e = c->session.Echeance()) Retenir(*e);
    if (c->limite_fermeture) Retenir(*c->limite_fermeture);
  }
  if (!prochaine) return -1;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*prochaine - maintenant).count();
  return static_cast<int>(std::clamp<long long>(ms, 0, 60'000));
}

void ServeurSpots::Interne::Boucle() {
  std::vector<pollfd> attente;
  for (;;) {
    Prendre_publications();
    for (auto& c : clients) {
      c->session.Verifier(Horloge::now());
      if (!c->perdu) Envoyer(*c);
    }
    const auto maintenant = Horloge::now();
    Retirer_clients(maintenant);
    if (en_arret && clients.empty()) {
      termine = true;
      return;
    }

    attente.clear();
    attente.push_back({reveil.fd(), POLLIN, 0});
    const bool ecouter = ecoute.Valide() && maintenant >= reprise_ecoute;
    attente.push_back({ecouter ? ecoute.fd() : -1, POLLIN, 0});
    for (auto& c : clients) {
      short evenements = c->session.Terminee() ? 0 : POLLIN;
      if (!c->session.A_envoyer().empty()) evenements |= POLLOUT;
      attente.push_back({c->fd.fd(), evenements, 0});
    }
    const int pret = ::poll(attente.data(), attente.size(), Delai_poll(maintenant));
    if (pret < 0) continue;  // EINTR
    if (attente[0].revents & POLLIN) {
      uint64_t compte = 0;
      [[maybe_unused]] const auto n = ::read(reveil.fd(), &compte, sizeof compte);
    }
    // The clients first (the list grows when connections are taken).
    for (std::size_t i = 0; i < clients.size(); ++i) {
      const short r = attente[i + 2].revents;
      if (r & (POLLIN | POLLHUP | POLLERR)) Lire(*clients[i]);
      if (r & POLLNVAL) clients[i]->perdu = true;
    }
    if (ecouter && (attente[1].revents & POLLIN)) Accepter();
  }
}

ServeurSpots::ServeurSpots(std::unique_ptr<Interne> interne) : interne_(std::move(interne)) {}

ServeurSpots::~ServeurSpots() {
  Arreter();
}

std::string ServeurSpots::Texte_echec_ecoute(const AdresseEcoute& adresse,
                                             const std::string& cause) {
  return "Impossible d'ouvrir le serveur de spots sur "_cp + Texte_adresse_ecoute(adresse) + " : " +
         cause + ".";
}

std::unique_ptr<ServeurSpots> ServeurSpots::Ouvrir(const Options& options, Rapport& rapport) {
  auto interne = std::make_unique<Interne>();
  interne->options = options;
  sockaddr_storage lien{};
  socklen_t longueur = 0;
  const std::string& texte = options.adresse.adresse;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&lien);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&lien);
  if (inet_pton(AF_INET, texte.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(options.adresse.port);
    longueur = sizeof *v4;
  } else if (inet_pton(AF_INET6, texte.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(options.adresse.port);
    longueur = sizeof *v6;
  } else {
    rapport.Erreur(Texte_echec_ecoute(options.adresse, "adresse incorrecte"));
    return nullptr;
  }
  interne->ecoute = Descripteur(
      ::socket(lien.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
  interne->reveil = Descripteur(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  const int fd = interne->ecoute.fd();
  const int oui = 1, non = 0;
  if (fd < 0 || !interne->reveil.Valide() ||
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui) != 0 ||
      // "[::]" listens on IPv4 as well, whatever the system's default.
      (lien.ss_family == AF_INET6 &&
       ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &non, sizeof non) != 0) ||
      ::bind(fd, reinterpret_cast<const sockaddr*>(&lien), longueur) != 0 ||
      ::listen(fd, kFile_connexions) != 0) {
    rapport.Erreur(Texte_echec_ecoute(options.adresse, Cause(errno)));
    return nullptr;
  }
  sockaddr_storage lie{};
  socklen_t l = sizeof lie;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&lie), &l) == 0)
    interne->port =
        ntohs(lie.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&lie)->sin6_port
                                        : reinterpret_cast<const sockaddr_in*>(&lie)->sin_port);
  Interne& i = *interne;
  i.fil = std::thread([&i] { i.Boucle(); });
  return std::make_unique<ServeurSpots>(std::move(interne));
}

void ServeurSpots::Publier(std::string_view ligne) {
  {
    std::lock_guard garde(interne_->verrou);
    if (interne_->arret) return;
    if (interne_->publiees.size() >= kPublications_en_attente) interne_->publiees.pop_front();
    interne_->publiees.emplace_back(ligne.substr(0, kLongueur_spot_max));
  }
  interne_->Reveiller();
}

void ServeurSpots::Demander_arret() {
  {
    std::lock_guard garde(interne_->verrou);
    if (interne_->arret) return;
    interne_->arret = true;
    // No longer listening from now on; the socket stays open (the thread
    // may be polling it) until the thread closes it. A listener shut down
    // leaves the port to a new one.
    if (interne_->ecoute.Valide()) (void)::shutdown(interne_->ecoute.fd(), SHUT_RDWR);
  }
  interne_->Reveiller();
}

bool ServeurSpots::Arrete() const {
  return interne_->termine.load();
}

void ServeurSpots::Arreter() {
  Demander_arret();
  if (interne_->fil.joinable()) interne_->fil.join();
}

uint16_t ServeurSpots::Port() const {
  return interne_->port;
}

std::size_t ServeurSpots::Nombre_clients() const {
  return interne_->nombre_clients.load();
}

std::size_t ServeurSpots::Nombre_connectes() const {
  return interne_->nombre_connectes.load();
}

}  // namespace vestral
