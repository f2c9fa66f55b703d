/*
 * Holds the socket-free part of the spot server: listen-address parsing and printing, login
 * call-sign checks, and SessionSpots, one client's protocol. Input bytes pass a rate check, then a
 * telnet filter that skips commands, then a line editor. Each finished line goes to Traiter_ligne
 * for login and bye/quit. Protocol text goes straight into envoi_, while spots wait in file_.
 * A_envoyer moves spots into envoi_ only when less than half of kTaille_envoi is unsent, and
 * Envoye advances the sent mark. Once in Fermeture, Recevoir takes no more input.
 */
#include "station/ServeurSpots.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "shell/Cp1252.h"
#include "station/Indicatifs.h"

namespace vestral {
namespace {

constexpr char kFin_ligne[] = "\r\n";
// Telnet commands (RFC 854): IAC, then a command; WILL, WONT, DO and DONT
// take one option byte; SB opens a sub-negotiation that IAC SE closes.
constexpr unsigned char kIac = 255;
constexpr unsigned char kSe = 240;
constexpr unsigned char kSb = 250;
// WILL and every command above it except IAC (251 to 254) take one option byte.
constexpr unsigned char kWill = 251;
// Longest telnet sub-negotiation skipped; a longer one is garbage.
constexpr std::size_t kSous_negociation_max = 64;
// Bytes gathered for one send: a few dozen spot lines.
constexpr std::size_t kTaille_envoi = 4096;

std::string Majuscules(std::string_view texte) {
  std::string m(texte);
  // The cast keeps bytes above 127 from reaching toupper as negative values.
  for (char& c : m) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return m;
}

// Only spaces are trimmed; tabs have already become spaces in Traiter_octet.
std::string_view Sans_blancs(std::string_view texte) {
  while (!texte.empty() && texte.front() == ' ') texte.remove_prefix(1);
  while (!texte.empty() && texte.back() == ' ') texte.remove_suffix(1);
  return texte;
}

bool Entier_port(std::string_view texte, uint16_t& port) {
  // Five digits at most, so the long cannot overflow. No sign is taken; "0" and "65536" are
  // refused.
  if (texte.empty() || texte.size() > 5) return false;
  long v = 0;
  for (const char c : texte) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < 1 || v > 65535) return false;
  port = static_cast<uint16_t>(v);
  return true;
}

bool Adresse_ipv4(const std::string& texte) {
  in_addr a{};
  // Only literals pass: inet_pton resolves no host name.
  return inet_pton(AF_INET, texte.c_str(), &a) == 1;
}

bool Adresse_ipv6(const std::string& texte) {
  in6_addr a{};
  return inet_pton(AF_INET6, texte.c_str(), &a) == 1;
}

}  // namespace

bool Indicatif_connexion_valide(std::string_view mot) {
  // The last '-' splits off the station number. "F4XYZ-2" keeps "F4XYZ"; "F4XYZ-", "F4XYZ-123" and
  // "F4XYZ-A" are refused.
  if (const auto tiret = mot.rfind('-'); tiret != std::string_view::npos) {
    const std::string_view numero = mot.substr(tiret + 1);
    const bool chiffres =
        !numero.empty() && numero.size() <= 2 &&
        std::all_of(numero.begin(), numero.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!chiffres && numero != "#") return false;
    mot = mot.substr(0, tiret);
  }
  return Ressemble_indicatif(mot);
}

std::optional<AdresseEcoute> Analyser_adresse_ecoute(std::string_view texte, std::string& erreur) {
  const std::string donne(texte);
  AdresseEcoute resultat;
  std::string adresse;
  std::string_view port;
  if (texte.starts_with('[')) {
    const auto fin = texte.find(']');
    // After ']' only nothing or ':' may follow. "[::1]" keeps the default port, and "[::1]x" is
    // refused.
    const std::string_view reste = fin == std::string_view::npos ? "" : texte.substr(fin + 1);
    if (fin == std::string_view::npos || (!reste.empty() && !reste.starts_with(':'))) {
      erreur = "adresse d'écoute incorrecte : "_cp + donne + " ([ADRESSE_IPV6]:PORT)";
      return std::nullopt;
    }
    adresse = std::string(texte.substr(1, fin - 1));
    if (!Adresse_ipv6(adresse)) {
      erreur = "adresse IPv6 incorrecte : "_cp + adresse;
      return std::nullopt;
    }
    if (!reste.empty()) {
      port = reste.substr(1);
      if (port.empty()) {
        erreur = "port manquant après "_cp + donne;
        return std::nullopt;
      }
    }
  } else {
    // Without brackets, the number of colons decides: two or more, one, or none.
    const auto deux_points = std::count(texte.begin(), texte.end(), ':');
    if (deux_points > 1) {
      // "::1:7300" would be an address and a port, or one address: IPv6
      // goes in brackets.
      erreur = "adresse d'écoute incorrecte : "_cp + donne +
               " (une adresse IPv6 s'écrit entre crochets : [::1]:7300)"_cp;
      return std::nullopt;
    } else if (deux_points == 1) {
      const auto i = texte.find(':');
      adresse = std::string(texte.substr(0, i));
      port = texte.substr(i + 1);
      if (port.empty()) {
        erreur = "port manquant après "_cp + donne;
        return std::nullopt;
      }
      if (adresse.empty() || !Adresse_ipv4(adresse)) {
        erreur = "adresse d'écoute incorrecte : "_cp + donne +
                 " (une adresse IPv4 ou IPv6 en chiffres : 127.0.0.1:7300, [::1]:7300)"_cp;
        return std::nullopt;
      }
    } else if (!texte.empty() && std::all_of(texte.begin(), texte.end(),
                                             [](char c) { return c >= '0' && c <= '9'; })) {
      port = texte;
    } else {
      // Anything else must be a lone IPv4 address, with the default port.
      if (!Adresse_ipv4(donne)) {
        erreur = "adresse d'écoute incorrecte : "_cp + donne +
                 " (PORT, ADRESSE:PORT ou [ADRESSE_IPV6]:PORT)"_cp;
        return std::nullopt;
      }
      adresse = donne;
    }
  }
  if (!adresse.empty()) resultat.adresse = adresse;
  if (!port.empty() && !Entier_port(port, resultat.port)) {
    erreur = "port incorrect : "_cp + std::string(port) + " (1 à 65535)"_cp;
    return std::nullopt;
  }
  return resultat;
}

std::string Texte_adresse_ecoute(const AdresseEcoute& adresse) {
  // Any colon means IPv6, which is bracketed: {"::1", 7300} gives "[::1]:7300".
  const bool ipv6 = adresse.adresse.find(':') != std::string::npos;
  return (ipv6 ? "[" + adresse.adresse + "]" : adresse.adresse) + ":" +
         std::to_string(adresse.port);
}

SessionSpots::SessionSpots(const LimitesSpots& limites, std::string station,
                           Horloge::time_point debut)
    : limites_(limites),
      station_(std::move(station)),
      limite_connexion_(debut + limites.delai_indicatif),
      debut_seconde_(debut) {
  // The prompt is waiting in envoi_ from the start.
  Ecrire(kInvite_indicatif);
}

std::string SessionSpots::Texte_refus() {
  return std::string("Sorry, too many connections; try again later.") + kFin_ligne;
}

void SessionSpots::Ecrire(std::string_view texte) {
  envoi_.append(texte);
}

void SessionSpots::Fermer(std::string_view derniere_ligne) {
  // Only the first closing line is written.
  if (etat_ == Etat::Fermeture) return;
  // Queued spots and the drop count are discarded, so the last line follows only the text already
  // in envoi_.
  file_.clear();
  perdues_ = 0;
  ligne_.clear();
  // What was under way is cut short after the current line.
  Ecrire(derniere_ligne);
  Ecrire(kFin_ligne);
  etat_ = Etat::Fermeture;
}

void SessionSpots::Clore() {
  if (etat_ == Etat::Fermeture) return;
  ligne_.clear();
  // When logged in, the closing line goes behind the queued spots, and A_envoyer sends them first.
  if (etat_ == Etat::Connecte)
    file_.push_back(std::string("73, the skimmer stops.") + kFin_ligne);
  else
    Ecrire(kFin_ligne);
  etat_ = Etat::Fermeture;
}

void SessionSpots::Recevoir(std::string_view octets, Horloge::time_point maintenant) {
  if (etat_ == Etat::Fermeture) return;
  // Fixed one-second windows. The whole chunk is counted before any byte is handled, so 3000 bytes
  // within one window close the session at the default 2048 limit.
  if (maintenant - debut_seconde_ >= std::chrono::seconds(1)) {
    debut_seconde_ = maintenant;
    octets_seconde_ = 0;
  }
  octets_seconde_ += octets.size();
  if (octets_seconde_ > limites_.octets_par_seconde_max) {
    Fermer("Disconnected: too much input.");
    return;
  }
  for (const char c : octets) {
    Traiter_octet(static_cast<unsigned char>(c));
    if (etat_ == Etat::Fermeture) return;
  }
}

void SessionSpots::Traiter_octet(unsigned char octet) {
  switch (telnet_) {
    case Telnet::Iac:
      // IAC IAC leaves the switch by break and is handled as the data byte 255.
      if (octet == kIac) break;  // an escaped 255: a data byte
      telnet_ = octet >= kWill && octet != kIac ? Telnet::Option
                : octet == kSb                  ? Telnet::Sous_negociation
                                                : Telnet::Texte;
      // Every new command restarts the sub-negotiation count.
      octets_sous_negociation_ = 0;
      return;
    case Telnet::Option:
      telnet_ = Telnet::Texte;
      return;
    case Telnet::Sous_negociation:
      // IAC inside a sub-negotiation is followed by SE, which ends it; any other byte returns to
      // it.
      if (octet == kIac)
        telnet_ = Telnet::Sous_negociation_iac;
      else if (++octets_sous_negociation_ > kSous_negociation_max)
        Fermer("Disconnected: binary data.");
      return;
    case Telnet::Sous_negociation_iac:
      telnet_ = octet == kSe ? Telnet::Texte : Telnet::Sous_negociation;
      return;
    case Telnet::Texte:
      if (octet == kIac) {
        telnet_ = Telnet::Iac;
        return;
      }
      break;
  }
  // Needed after an escaped 255, which leaves the switch in state Iac.
  telnet_ = Telnet::Texte;
  // CR LF and CR NUL end one line, as a bare CR or LF does.
  const bool apres_cr = std::exchange(apres_cr_, false);
  // "abc\r\n" ends one line, but "\n\n" ends two. Only a CR arms the skip.
  if (apres_cr && (octet == '\n' || octet == 0)) return;
  if (octet == '\r' || octet == '\n') {
    apres_cr_ = octet == '\r';
    Traiter_ligne();
    return;
  }
  if (octet == '\b' || octet == 127) {
    if (!ligne_.empty()) ligne_.pop_back();
    return;
  }
  // Bytes from 128 up, the escaped 255 included, are kept.
  if (octet < 32 && octet != '\t') {
    Fermer("Disconnected: binary data.");
    return;
  }
  // Checked before the append, so a line holds at most longueur_ligne_max bytes; the next byte
  // closes the session.
  if (ligne_.size() >= limites_.longueur_ligne_max) {
    Fermer("Disconnected: line too long.");
    return;
  }
  ligne_.push_back(octet == '\t' ? ' ' : static_cast<char>(octet));
}

void SessionSpots::Traiter_ligne() {
  // " bye " gives "BYE", and the call sign is stored in upper case.
  const std::string mot = Majuscules(Sans_blancs(ligne_));
  ligne_.clear();
  // Bye and quit are heard before and after login.
  if (mot == "BYE" || mot == "QUIT") {
    Fermer(indicatif_.empty() ? "73." : "73 " + indicatif_ + ".");
    return;
  }
  if (etat_ != Etat::Connexion) return;  // spots only: the rest is ignored
  if (mot.empty()) {
    // Enter alone asks again, unless the prompt has not been read yet.
    if (A_envoyer().empty()) Ecrire(kInvite_indicatif);
    return;
  }
  if (Indicatif_connexion_valide(mot)) {
    indicatif_ = mot;
    etat_ = Etat::Connecte;
    Ecrire("Hello " + indicatif_ + ", this is " +
           (station_.empty() ? std::string("a") : station_ + ",") +
           " CW skimmer. Spots follow; type bye to leave." + kFin_ligne);
    return;
  }
  // With the default of 3, the first two wrong call signs get the prompt again and the third
  // closes the session.
  if (++essais_ >= limites_.essais_indicatif) {
    Fermer("Sorry, that is not a call sign. Disconnected.");
    return;
  }
  Ecrire(std::string("Sorry, that is not a call sign.") + kFin_ligne + kInvite_indicatif);
}

void SessionSpots::Verifier(Horloge::time_point maintenant) {
  if (etat_ == Etat::Connexion && maintenant >= limite_connexion_)
    Fermer("Disconnected: no call sign given in time.");
}

std::optional<SessionSpots::Horloge::time_point> SessionSpots::Echeance() const {
  if (etat_ == Etat::Connexion) return limite_connexion_;
  return std::nullopt;
}

void SessionSpots::Publier(std::string_view ligne) {
  if (etat_ != Etat::Connecte) return;
  std::string propre;
  // Cut to kLongueur_spot_max bytes, then control bytes and DEL are removed; bytes from 128 up
  // stay.
  propre.reserve(std::min(ligne.size(), kLongueur_spot_max) + 2);
  for (const char c : ligne.substr(0, kLongueur_spot_max))
    if (static_cast<unsigned char>(c) >= 32 && c != 127) propre.push_back(c);
  propre += kFin_ligne;
  // The `!file_.empty()` check lets a limit of 0 still hold one line. Each drop counts for the
  // next note and for the total.
  if (file_.size() >= limites_.lignes_en_attente && !file_.empty()) {
    file_.pop_front();
    ++perdues_;
    ++perdues_total_;
  }
  file_.push_back(std::move(propre));
}

std::string_view SessionSpots::A_envoyer() {
  // The sent prefix is erased once it is at least half of envoi_; for example 2500 sent of 4000.
  if (envoye_ > 0 && envoye_ >= envoi_.size() / 2) {
    envoi_.erase(0, envoye_);
    envoye_ = 0;
  }
  // Below 2048 unsent bytes, the drop note goes first. Lines are then added until 4096 or more are
  // unsent, so the last line may cross that limit.
  if (envoi_.size() - envoye_ < kTaille_envoi / 2) {
    if (perdues_ > 0) {
      Ecrire("*** " + std::to_string(perdues_) +
             " spot lines dropped: the connection is too slow." + kFin_ligne);
      perdues_ = 0;
    }
    while (!file_.empty() && envoi_.size() - envoye_ < kTaille_envoi) {
      Ecrire(file_.front());
      file_.pop_front();
    }
  }
  return std::string_view(envoi_).substr(envoye_);
}

void SessionSpots::Envoye(std::size_t octets) {
  // Clamped, so reporting too much cannot pass the end.
  envoye_ = std::min(envoi_.size(), envoye_ + octets);
}

std::size_t SessionSpots::Octets_retenus() const {
  // Counts the whole of envoi_, including the sent part not yet erased.
  std::size_t total = ligne_.size() + envoi_.size();
  for (const auto& l : file_) total += l.size();
  return total;
}

}  // namespace vestral
