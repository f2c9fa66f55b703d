#include "veille/VeilleBande.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "morse/DecodeurMorse.h"
#include "veille/Canaliseur.h"

namespace vestral {

struct VeilleBande::Voie {};

VeilleBande::VeilleBande(const ReglagesVeille& reglages)
    : reglages_(reglages),
      canaliseur_(
          std::make_unique<Canaliseur>(reglages.frequence_basse, reglages.frequence_haute)) {}

VeilleBande::~VeilleBande() = default;

void VeilleBande::Pousser(std::span<const uint8_t> echantillons) {
  position_ += static_cast<int64_t>(echantillons.size());
}

void VeilleBande::Terminer() {}

std::vector<SignalVeille> VeilleBande::Signaux() const {
  return {};
}

void VeilleBande::Prendre_spots(std::vector<SpotVeille>& spots) {
  spots.insert(spots.end(), spots_.begin(), spots_.end());
  spots_.clear();
}

void VeilleBande::Prendre_spectre(std::vector<LigneSpectreVeille>& lignes) {
  for (auto& l : spectre_) lignes.push_back(std::move(l));
  spectre_.clear();
}

int VeilleBande::Nombre_cases() const {
  return canaliseur_->Nombre_cases();
}

double VeilleBande::Frequence_case(int indice) const {
  return canaliseur_->Frequence_case(indice);
}

void VeilleBande::Traiter_trame() {}

std::string Ligne_spot(const SpotVeille& spot, std::string_view veilleur, int minutes_utc) {
  std::string spotteur(veilleur);
  if (spotteur.find('-') == std::string::npos) spotteur += "-#";
  std::string ligne = "DX de " + spotteur + ":";
  char frequence[32];
  std::snprintf(frequence, sizeof frequence, "%.1f", spot.frequence_khz);
  // The frequency ends at column 25, the callsign starts at 27, the comment
  // at 42, the time at 71; a longer field pushes the rest by one space.
  auto Aller = [&ligne](std::size_t colonne) {
    ligne.append(ligne.size() < colonne ? colonne - ligne.size() : 1, ' ');
  };
  const std::size_t largeur = std::char_traits<char>::length(frequence);
  Aller(largeur < 25 ? 25 - largeur : 0);
  ligne += frequence;
  Aller(27);
  ligne += spot.indicatif;
  Aller(42);
  char commentaire[64];
  std::snprintf(commentaire, sizeof commentaire, "CW %5d dB %3d WPM  %s",
                static_cast<int>(std::lround(spot.rapport_signal_bruit_db)),
                static_cast<int>(std::lround(spot.mots_par_minute)),
                spot.genre == GenreSpot::Appel ? "CQ" : "DX");
  ligne += commentaire;
  Aller(71);
  const int m = ((minutes_utc % 1440) + 1440) % 1440;
  char heure[8];
  std::snprintf(heure, sizeof heure, "%02d%02dZ", m / 60, m % 60);
  ligne += heure;
  return ligne;
}

}  // namespace vestral
