// stickerplay-sample-services: the sample content server and the recognition stand-in on their
// own, for a host other than stickerhost. Prints their addresses and the CA file to trust, then
// serves until SIGINT or SIGTERM.
#include <CLI/CLI.hpp>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <pthread.h>

#include "local_server.h"
#include "recognizer.h"

namespace fs = std::filesystem;
using sp::host::ContentServer;
using sp::host::Recognizer;

namespace {

// Installed, the samples sit in ../share/stickerplay/samples beside bin/.
fs::path InstalledSamples(const char* argv0) {
  std::error_code error;
  fs::path self = fs::canonical("/proc/self/exe", error);
  if (error) self = fs::absolute(argv0);
  return self.parent_path().parent_path() / "share" / "stickerplay" / "samples";
}

}  // namespace

int main(int argc, char** argv) {
  fs::path samples = InstalledSamples(argv[0]);
  std::string content = samples.string();
  std::string recognition = (samples / "scanner" / "recognition").string();
  CLI::App app{
      "The sample content server (HTTP) and the recognition stand-in (HTTPS) on "
      "127.0.0.1, each at a free port, until SIGINT or SIGTERM",
      "stickerplay-sample-services"};
  app.add_option("--content", content, "Folder to serve read-only (default: the installed samples)")
      ->type_name("DIR")
      ->check(CLI::ExistingDirectory.description(""));
  app.add_option("--recognition", recognition,
                 "Pictures the stand-in recognises, DIR/<id>.png|jpg or DIR/items.json (default: "
                 "the installed samples' scanner/recognition)")
      ->type_name("DIR")
      ->check(CLI::ExistingDirectory.description(""));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int status = app.exit(e);
    return status == 0 ? 0 : 2;
  }

  // Blocked before the servers' threads start, so they inherit the mask and only sigwait sees it.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  std::mutex outputLock;
  std::optional<ContentServer> contentServer;
  std::unique_ptr<Recognizer> recognizer;
  try {
    contentServer.emplace(content);
    Recognizer::Options options;
    options.items = recognition;
    recognizer =
        std::make_unique<Recognizer>(std::move(options), [&outputLock](const std::string& line) {
          std::lock_guard lock(outputLock);
          std::cout << "recognizer: " << line << std::endl;
        });
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << "\n";
    return 1;
  }
  {
    std::lock_guard lock(outputLock);
    std::cout << "content: " << contentServer->BaseAddress() << "\n"
              << "recognition: " << recognizer->BaseAddress() << "\n"
              << "ca: " << recognizer->caBundle().string() << std::endl;
  }
  int signal = 0;
  sigwait(&stop, &signal);
  return 0;
}
