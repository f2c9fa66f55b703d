// The spot server: the telnet port DX-cluster nodes and operators' cluster
// clients connect to, to receive the spots the band watch finds.
//
// Each client gets the login prompt "Please enter your call: ", then, once it
// has given a call sign, a short greeting and every spot line published from
// then on, each ended by CR LF. It may type "bye" or "quit" (closed politely);
// anything else it types is ignored. The protocol lines are in English, as on
// the cluster network.
//
// Nothing a client sends can make the server grow or fail: the line being
// typed is bounded (a longer one disconnects), so is the rate (bytes per
// second), control bytes other than line ends disconnect (telnet option
// negotiation is skipped, never answered), a client that gives no call sign
// in time or after a few wrong ones is closed, and the number of clients is
// bounded (one more gets a one-line refusal). A slow client gets its lines
// later, from a bounded queue of its own; when it overflows, the oldest
// lines go and one note line tells how many.
//
// SessionSpots is one client's protocol, without any socket (tests and the
// fuzz target drive it with bytes and a clock). ServeurSpots owns the
// listening socket and the clients (station/linux): one thread of its own,
// asleep in poll() until a client is ready, a spot is published (an eventfd
// wakes it) or a login deadline falls due; the caller's thread never waits on
// a client.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/Rapport.h"

namespace vestral {

inline constexpr uint16_t kPort_spots = 7300;
inline constexpr char kAdresse_spots[] = "127.0.0.1";
inline constexpr char kInvite_indicatif[] = "Please enter your call: ";

// Where the server listens: an IPv4 or IPv6 literal address and a port.
struct AdresseEcoute {
  std::string adresse = kAdresse_spots;
  uint16_t port = kPort_spots;
  bool operator==(const AdresseEcoute&) const = default;
};

// "[ADDR:]PORT": "7300", "0.0.0.0:7300", "[::1]:7300", "[::]:7300" (the
// address alone, without a port, also: "192.168.1.10", "[::1]"). The address
// must be a literal, an IPv6 one in brackets; a missing one is the loopback. Empty, with `erreur`
// set (French, for the operator), when the text is not one.
[[nodiscard]] std::optional<AdresseEcoute> Analyser_adresse_ecoute(std::string_view texte,
                                                                   std::string& erreur);
// "127.0.0.1:7300", "[::1]:7300".
std::string Texte_adresse_ecoute(const AdresseEcoute& adresse);

// A call sign as clusters take it at login, or as a skimmer names itself:
// the call, with an optional station number or "#" ("F4XYZ-2", "F4XYZ-#").
// Upper or lower case.
[[nodiscard]] bool Indicatif_connexion_valide(std::string_view mot);

struct LimitesSpots {
  std::size_t clients_max = 32;
  std::size_t lignes_en_attente = 500;        // per client; the oldest go beyond
  std::size_t longueur_ligne_max = 200;       // a client's line, in bytes
  std::size_t octets_par_seconde_max = 2048;  // from one client
  int essais_indicatif = 3;                   // wrong call signs before the client is closed
  std::chrono::milliseconds delai_indicatif{60'000};  // to give a call sign
  std::chrono::milliseconds delai_fermeture{2'000};   // to send the last lines
  // The kernel's send buffer of each client's socket, in bytes; 0 keeps
  // the system's (which may hold megabytes before the queue fills).
  int tampon_envoi_noyau = 0;
};

// A published line longer than this is cut (spot lines are about 75 bytes).
inline constexpr std::size_t kLongueur_spot_max = 256;

// One client's side of the protocol. The owner feeds it what the client
// sent (Recevoir) and the spots (Publier), sends what A_envoyer holds and
// tells how much went (Envoye), and closes the client once Terminee (after
// sending what is left, within LimitesSpots::delai_fermeture).
class SessionSpots {
 public:
  using Horloge = std::chrono::steady_clock;
  enum class Etat { Connexion, Connecte, Fermeture };

  // `station`: the server's own call sign, named in the greeting.
  SessionSpots(const LimitesSpots& limites, std::string station, Horloge::time_point debut);

  // Bytes the client sent, at `maintenant`.
  void Recevoir(std::string_view octets, Horloge::time_point maintenant);
  // A spot line (without line end): queued once the client is logged in.
  void Publier(std::string_view ligne);
  // Checks the login deadline; to call when Echeance falls due.
  void Verifier(Horloge::time_point maintenant);
  // The server stops: the queued lines go first, then a closing line; the
  // client's input is no longer read.
  void Clore();

  // What to send now (empty when nothing is waiting), and how much of it
  // has been sent.
  [[nodiscard]] std::string_view A_envoyer();
  void Envoye(std::size_t octets);

  Etat Etat_session() const { return etat_; }
  // True once the session is over: close as soon as A_envoyer is empty.
  bool Terminee() const { return etat_ == Etat::Fermeture; }
  // The next time Verifier must be called (the login deadline), if any.
  std::optional<Horloge::time_point> Echeance() const;
  // The call sign the client gave (upper case), empty before.
  const std::string& Indicatif() const { return indicatif_; }
  // Spot lines dropped so far for this client (its queue overflowed).
  std::size_t Lignes_perdues() const { return perdues_total_; }
  // Bytes held for this client (queue and partial lines): bounded by the
  // limits whatever the client does.
  std::size_t Octets_retenus() const;

  // Why the server closed the client, as the client reads it (CR LF ended).
  static std::string Texte_refus();  // one client too many

 private:
  void Traiter_octet(unsigned char octet);
  void Traiter_ligne();
  void Fermer(std::string_view derniere_ligne);
  void Ecrire(std::string_view texte);

  const LimitesSpots limites_;
  const std::string station_;
  Etat etat_ = Etat::Connexion;
  Horloge::time_point limite_connexion_;
  int essais_ = 0;
  std::string indicatif_;

  // Input: the line being typed, the telnet command being skipped, the rate.
  std::string ligne_;
  enum class Telnet { Texte, Iac, Option, Sous_negociation, Sous_negociation_iac };
  Telnet telnet_ = Telnet::Texte;
  std::size_t octets_sous_negociation_ = 0;
  bool apres_cr_ = false;
  Horloge::time_point debut_seconde_;
  std::size_t octets_seconde_ = 0;

  // Output: protocol text and spot lines, the bytes under way.
  std::deque<std::string> file_;
  std::size_t perdues_ = 0;  // dropped since the last note
  std::size_t perdues_total_ = 0;
  std::string envoi_;
  std::size_t envoye_ = 0;
};

// The listening socket and its clients, served by a thread of its own.
class ServeurSpots {
 public:
  struct Options {
    AdresseEcoute adresse;
    std::string station;  // the spotter's call sign, named in the greeting
    LimitesSpots limites;
  };

  // Listens (port 0: one the system chooses, see Port) and starts the
  // thread. Null, with one error report, when the address cannot be had.
  [[nodiscard]] static std::unique_ptr<ServeurSpots> Ouvrir(const Options& options,
                                                            Rapport& rapport);
  // Arreter, if not done.
  ~ServeurSpots();
  ServeurSpots(const ServeurSpots&) = delete;
  ServeurSpots& operator=(const ServeurSpots&) = delete;

  // Any thread, never waits on a client: the line (without line end) goes to
  // every logged-in client.
  void Publier(std::string_view ligne);
  // Any thread, returns at once: the port is given back now (a new server
  // may listen there); the server's thread then sends the clients what they
  // have not yet received (everything published before this call) for at
  // most LimitesSpots::delai_fermeture, closes them and ends.
  void Demander_arret();
  // The thread has ended (after Demander_arret).
  [[nodiscard]] bool Arrete() const;
  // Demander_arret, then waits for the thread's end (at most
  // LimitesSpots::delai_fermeture).
  void Arreter();

  uint16_t Port() const;
  // Clients connected, and among them those logged in.
  std::size_t Nombre_clients() const;
  std::size_t Nombre_connectes() const;

  static std::string Texte_echec_ecoute(const AdresseEcoute& adresse, const std::string& cause);

  // The socket and thread behind (station/linux); made by Ouvrir.
  struct Interne;
  explicit ServeurSpots(std::unique_ptr<Interne> interne);

 private:
  std::unique_ptr<Interne> interne_;
};

}  // namespace vestral
