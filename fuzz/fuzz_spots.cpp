// What a telnet client of the spot server may send: any bytes, in any
// pieces, at any pace, while spots are published and read or not read. The
// session never holds more than its bounds allow, ends only through its own
// close, and any text taken as a listening address is one that can be
// written back and read again the same.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "station/ServeurSpots.h"

using namespace vestral;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, std::size_t taille) {
  const std::string_view octets(reinterpret_cast<const char*>(donnees), taille);

  std::string erreur;
  if (const auto adresse = Analyser_adresse_ecoute(octets.substr(0, 64), erreur)) {
    std::string relue_erreur;
    const auto relue = Analyser_adresse_ecoute(Texte_adresse_ecoute(*adresse), relue_erreur);
    if (!relue || *relue != *adresse) std::abort();
  }

  LimitesSpots limites;
  limites.lignes_en_attente = 8;
  limites.longueur_ligne_max = 40;
  limites.octets_par_seconde_max = 512;
  auto t = SessionSpots::Horloge::now();
  SessionSpots session(limites, "F4XYZ-#", t);
  const std::size_t plafond =
      limites.lignes_en_attente * (kLongueur_spot_max + 2) + limites.longueur_ligne_max + 8192;
  // Each piece: one control byte (how long the piece is, whether the
  // client reads, whether a spot is published, time passing), then the
  // piece itself.
  std::size_t i = 0;
  while (i < taille) {
    const uint8_t commande = donnees[i++];
    const std::size_t longueur = std::min<std::size_t>(commande & 0x1F, taille - i);
    session.Recevoir(octets.substr(i, longueur), t);
    i += longueur;
    if (commande & 0x20) session.Publier(octets.substr(0, i));
    if (commande & 0x40) {
      const auto a_envoyer = session.A_envoyer();
      session.Envoye(a_envoyer.size() / 2 + 1);
    }
    if (commande & 0x80) t += std::chrono::milliseconds(700);
    session.Verifier(t);
    if (session.Octets_retenus() > plafond) std::abort();
  }
  session.Clore();
  if (!session.Terminee()) std::abort();
  return 0;
}
