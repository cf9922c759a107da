#pragma once
// A host that sets one experience up again and again through the public API, against the sample
// content served on 127.0.0.1, and the heap the module keeps between setups. The setup memory
// test runs a few hundred cycles; bench/setup_memory_bench.cpp the full count.
#include <malloc.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "local_server.h"
#include "stickerplay/module.hpp"
#include "support/local_net.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtimes' count (not every compiler ships their header).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace sp::testing {

struct ExperienceSetup {
  const char* name;
  const char* command;  // the bridge's setup command
  const char* config;   // its text, a sample file under samples/ (nullptr: none)
  // A host call's text that ends the setup, with the content served and without (nullptr: a few
  // frames end it).
  const char* ready;
  const char* readyOffline;
};

inline constexpr ExperienceSetup kExperienceSetups[] = {
    {"WallFlick", "RODIROZ_SetupScene", "wall_flick/config.json", "\"GameState_Start\"",
     "\"GameState_Start\""},
    {"Scanner", "SCANNER_SetupScene", "scanner/config.json", "\"ScannerState_Start\"",
     "\"ScannerState_Start\""},
    {"DiceFootball", "ZORUZAVEDEVIDE_SetupScene", "dice_football/collection.json",
     "\"GSState_Start\"", "\"GSState_ConfigDownloadError\""},
    {"RtlTest", "TESTRTL_SetupScene", nullptr, nullptr, nullptr},
};

// Bytes handed out by the allocator and not given back, over every arena and mapping. A
// sanitizer's allocator stands in for malloc's, which then counts nothing.
inline std::size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// A sample file's text with its "${CONTENT}" marks replaced by `base`, as a host serves it.
inline std::string SampleText(const std::filesystem::path& file, const std::string& base) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("missing sample " + file.string());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string mark = "${CONTENT}";
  for (std::size_t at = text.find(mark); at != std::string::npos;
       at = text.find(mark, at + base.size()))
    text.replace(at, mark.size(), base);
  return text;
}

// Served: the samples come from a server on 127.0.0.1. Offline: every address points at a port
// nobody listens on, as on a phone without a network.
enum class Network { Served, Offline };

class SetupCycles {
 public:
  SetupCycles(const ExperienceSetup& experience, Network network,
              const std::filesystem::path& dataFolder, const std::filesystem::path& samples)
      : command_(experience.command),
        ready_(network == Network::Served ? experience.ready : experience.readyOffline) {
    if (network == Network::Served) server_.emplace(samples);
    const std::string base =
        server_ ? server_->BaseAddress() : "http://127.0.0.1:" + std::to_string(ClosedPort());
    stickerplay::Settings settings;
    settings.dataFolder = dataFolder.string();
    settings.sampleContentBase = base;
    settings.randomSeed = 7;
    module_ = std::make_unique<stickerplay::Module>(settings);
    module_->SetHostCallback([this](const std::string&, const std::optional<std::string>& text) {
      if (ready_ && text && text->find(ready_) != std::string::npos) isReady_ = true;
    });
    config_ = experience.config ? SampleText(samples / experience.config, base) : "x";
    module_->Frame(kFrame);
  }

  stickerplay::Module& module() { return *module_; }

  // One setup, run until the experience says it is ready; with `clear`, a clearGame after it.
  // Throws when a setup is not ready within 20 s.
  void Run(bool clear) {
    isReady_ = false;
    module_->SendMessage("Bridge", command_, config_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    module_->Frame(kFrame);
    while (ready_ && !isReady_) {
      if (std::chrono::steady_clock::now() > deadline)
        throw std::runtime_error(command_ + " never got ready");
      std::this_thread::sleep_for(std::chrono::microseconds(200));  // downloads take wall time
      module_->Frame(kFrame);
    }
    // The pictures that arrive just after settle in these.
    for (int i = 0; i < 3; ++i) module_->Frame(kFrame);
    if (!clear) return;
    module_->SendMessage("Bridge", "clearGame", "");
    for (int i = 0; i < 3; ++i) module_->Frame(kFrame);
  }

  // The heap the module keeps: the pictures of the scene left behind are let go as a host's
  // memory warning lets them go (else they wait for the next download), and the work a setup
  // left in flight (decodes on a worker, transfers on the network thread) lands first: frames
  // run until three readings 5 ms apart agree, at most 5 s. Read at once, a loaded machine
  // catches a picture or two on its way and a flat heap looks grown.
  std::size_t SettledHeap() {
    module_->TrimMemory();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::size_t last = HeapInUse();
    for (int same = 0; same < 3 && std::chrono::steady_clock::now() < deadline;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      module_->Frame(kFrame);
      const std::size_t now = HeapInUse();
      same = now == last ? same + 1 : 0;
      last = now;
    }
    return last;
  }

 private:
  static constexpr double kFrame = 1.0 / 30;

  std::string command_;
  const char* ready_;
  std::optional<host::ContentServer> server_;
  std::unique_ptr<stickerplay::Module> module_;
  std::string config_;
  bool isReady_ = false;
};

}  // namespace sp::testing
