// The options that name the devices, declared on a program's own parser
// (tools/LigneCommande.h) beside its other options:
//
//   --capture NOM  --playback NOM  --monitor NOM  --list-devices
//   --com1=CHEMIN .. --com4=CHEMIN
//
// Each value starts as the environment gives it (Choix_depuis_environnement,
// CheminsPortsSerie::Depuis_environnement) and an option given wins. The
// listing itself is the program's, once the parse is done.
#pragma once

#include <string>

#include "shell/CheminsPortsSerie.h"
#include "sound/ChoixPeripheriques.h"
#include "tools/LigneCommande.h"

namespace vestral {

inline void Declarer_choix_peripheriques(CLI::App& app, ChoixPeripheriques& choix) {
  app.add_option("--capture", choix.capture);
  app.add_option("--playback", choix.restitution);
  app.add_option("--monitor", choix.ecoute);
  Ajouter_drapeau(app, "--list-devices", choix.lister);
}

// After the parse: a device option given without its name is told in its own
// words (in choix.erreur, also returned); other failures are the program's.
inline const std::string& Verifier_choix_peripheriques(const Echec_options& echec,
                                                       ChoixPeripheriques& choix) {
  if (echec.genre == Echec_options::Genre::Valeur_manquante &&
      (echec.argument == "--capture" || echec.argument == "--playback" ||
       echec.argument == "--monitor"))
    choix.erreur = Message_nom_peripherique_manquant(echec.argument);
  return choix.erreur;
}

// --com1 .. --com4, each a path (CheminsPortsSerie::Lire_option); an empty
// path is refused as the unknown option "--comN=".
inline void Declarer_chemins_ports_serie(CLI::App& app, CheminsPortsSerie& chemins) {
  for (int numero = 1; numero <= 4; ++numero) {
    const std::string nom = "--com" + std::to_string(numero);
    app.add_option_function<std::string>(nom, [&chemins, nom](const std::string& chemin) {
      if (!chemins.Lire_option(nom + "=" + chemin)) throw CLI::ValidationError(nom + "=");
    });
  }
}

}  // namespace vestral
