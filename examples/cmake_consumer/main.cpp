// A C++ host of the installed module: opens the wall-flick game with a configuration file, starts
// a game and prints the states the game reports. The sticker pictures are not served here: the
// configuration's ${CONTENT} addresses point at a closed local port, and the game plays without
// them.
#include <stickerplay/module.hpp>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " DATA_FOLDER CONFIG_JSON\n";
    return 2;
  }
  std::ifstream file(argv[2]);
  std::stringstream text;
  text << file.rdbuf();
  std::string config = text.str();
  if (config.empty()) {
    std::cerr << "cannot read " << argv[2] << "\n";
    return 2;
  }
  const std::string placeholder = "${CONTENT}";
  for (size_t at; (at = config.find(placeholder)) != std::string::npos;)
    config.replace(at, placeholder.size(), "http://127.0.0.1:9");

  std::vector<std::string> states;
  try {
    stickerplay::Settings settings;
    settings.dataFolder = argv[1];
    settings.developmentBuild = true;
    stickerplay::Module module(settings, [](bool isError, const std::string& line) {
      if (isError) std::cout << "error: " << line << "\n";
    });
    module.SetHostCallback([&](const std::string& method, const std::optional<std::string>& arg) {
      std::cout << "host: " << method << (arg ? " " + *arg : "") << "\n";
      if (method == "RODIROZ_onState" && arg) states.push_back(*arg);
    });
    module.Frame(1.0 / 30);
    module.SendMessage("Bridge", "RODIROZ_SetupScene", config);
    for (int i = 0; i < 60; ++i) module.Frame(1.0 / 30);
    if (!module.Click("PlayButton")) std::cout << "no PlayButton to press\n";
    for (int i = 0; i < 20; ++i) module.Frame(1.0 / 30);
  } catch (const std::exception& e) {
    std::cerr << "cannot start the module: " << e.what() << "\n";
    return 1;
  }
  const bool played =
      !states.empty() &&
      states.back().find("\"currentState\":\"GameState_Play\"") != std::string::npos;
  std::cout << (played ? "wall_flick_host: ok" : "wall_flick_host: the game did not start") << "\n";
  return played ? 0 : 1;
}
