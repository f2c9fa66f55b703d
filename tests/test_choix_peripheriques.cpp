#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sound/ChoixPeripheriques.h"
#include "tests/AnalyseArguments.h"
#include "tools/OptionsPeripheriques.h"

namespace vestral {
namespace {

// The device options as a program reads them: the environment's choice,
// then its parser with the device options beside its own (here a flag -v);
// `restants` is what the program gets for itself (-v when given, then its
// operands).
struct Lecture {
  ChoixPeripheriques choix;
  std::vector<std::string> restants;
};

Lecture Lire(const std::vector<std::string>& arguments,
             const std::function<const char*(const char*)>& environnement) {
  Lecture l;
  l.choix = Choix_depuis_environnement(environnement);
  AnalyseurOptions app;
  bool v = false;
  Ajouter_drapeau(app, "-v", v);
  Declarer_choix_peripheriques(app, l.choix);
  std::vector<std::string> operandes;
  const Echec_options echec = test::Analyser_arguments(app, arguments, operandes);
  (void)Verifier_choix_peripheriques(echec, l.choix);
  if (v) l.restants.push_back("-v");
  l.restants.insert(l.restants.end(), operandes.begin(), operandes.end());
  return l;
}

TEST(ChoixPeripheriques, EnvironnementPuisOptions) {
  struct Cas {
    const char* nom;
    std::map<std::string, std::string> environnement;
    std::vector<std::string> arguments;
    std::string capture, restitution;
    bool lister;
    std::string erreur;
    std::vector<std::string> restants;
  } cas[] = {
      {"rien", {}, {"a.wav"}, "", "", false, "", {"a.wav"}},
      {"environnement",
       {{"VESTRAL_CAPTURE", "USB"}, {"VESTRAL_PLAYBACK", "hw:1"}},
       {},
       "USB",
       "hw:1",
       false,
       "",
       {}},
      {"l'option l'emporte",
       {{"VESTRAL_CAPTURE", "USB"}},
       {"-v", "--capture", "Scarlett", "a.wav"},
       "Scarlett",
       "",
       false,
       "",
       {"-v", "a.wav"}},
      {"forme avec =", {}, {"--playback=CODEC", "--list-devices"}, "", "CODEC", true, "", {}},
      // The program stops: nothing is left to it.
      {"valeur manquante",
       {},
       {"a.wav", "--playback"},
       "",
       "",
       false,
       "l'option --playback attend un nom de périphérique",
       {}},
      // A value that looks like a kept argument is still the option's.
      {"valeur comme un argument", {}, {"--capture", "a", "a"}, "a", "", false, "", {"a"}},
      {"valeur vide", {{"VESTRAL_CAPTURE", "USB"}}, {"--capture="}, "", "", false, "", {}},
      {"la dernière l'emporte",
       {},
       {"--capture", "USB", "--capture=HDMI"},
       "HDMI",
       "",
       false,
       "",
       {}},
  };
  for (const Cas& c : cas) {
    auto environnement = [&](const char* nom) -> const char* {
      auto it = c.environnement.find(nom);
      return it == c.environnement.end() ? nullptr : it->second.c_str();
    };
    const Lecture l = Lire(c.arguments, environnement);
    EXPECT_EQ(l.choix.capture, c.capture) << c.nom;
    EXPECT_EQ(l.choix.restitution, c.restitution) << c.nom;
    EXPECT_EQ(l.choix.lister, c.lister) << c.nom;
    EXPECT_EQ(l.choix.erreur, c.erreur) << c.nom;
    EXPECT_EQ(l.restants, c.restants) << c.nom;
  }
}

TEST(ChoixPeripheriques, NomCorrespond) {
  EXPECT_TRUE(Nom_correspond("USB Audio CODEC: Audio (hw:1,0)", "usb audio"));
  EXPECT_TRUE(Nom_correspond("default", "DEFAULT"));
  EXPECT_FALSE(Nom_correspond("default", "hw:1"));
  EXPECT_FALSE(Nom_correspond("default", ""));
}

// The device for the monitor tone and the beep, read like the two others.
TEST(ChoixPeripheriques, PeripheriqueDEcoute) {
  auto environnement = [](const char* nom) -> const char* {
    return std::string(nom) == "VESTRAL_MONITOR" ? "USB" : nullptr;
  };
  EXPECT_EQ(Lire({}, environnement).choix.ecoute, "USB");
  const Lecture l = Lire({"--monitor", "HDMI", "a.wav"}, environnement);
  EXPECT_EQ(l.choix.ecoute, "HDMI");
  EXPECT_EQ(l.restants, std::vector<std::string>{"a.wav"});
  EXPECT_EQ(Lire({"--monitor"}, environnement).choix.erreur,
            "l'option --monitor attend un nom de périphérique");
}

}  // namespace
}  // namespace vestral
