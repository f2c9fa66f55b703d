// A program's parser (tools/LigneCommande.h) run over arguments as main()
// gets them after the program's name.
#pragma once

#include <string>
#include <vector>

#include "tools/LigneCommande.h"

namespace vestral::test {

[[nodiscard]] inline Echec_options Analyser_arguments(CLI::App& app,
                                                      std::vector<std::string> arguments,
                                                      std::vector<std::string>& operandes) {
  arguments.insert(arguments.begin(), "programme");
  std::vector<char*> argv;
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  return Analyser_options(app, static_cast<int>(arguments.size()), argv.data(), operandes);
}

}  // namespace vestral::test
