/*
 * Builds one module per test and turns what it tells its host into plain vectors that tests can
 * compare. A test calls Create or CreateWith, queues commands with Send and runs Frames to have
 * them delivered. Host calls then land in calls, and log text in logs or errors according to its
 * level. The callbacks capture the fixture, so the module must not outlive it.
 */
#pragma once
// A module made through the public API, with every host call and log line recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "stickerplay/module.hpp"

namespace sp::testing {

struct HostCall {
  std::string method;
  std::optional<std::string> argument;
  friend bool operator==(const HostCall&, const HostCall&) = default;
  friend std::ostream& operator<<(std::ostream& out, const HostCall& c) {
    // The quotes keep an empty string apart from an absent argument, which prints as none.
    return out << c.method << "(" << (c.argument ? "\"" + *c.argument + "\"" : "none") << ")";
  }
};

class ModuleTest : public ::testing::Test {
 protected:
  static stickerplay::Settings MakeSettings(const std::string& platform, bool development) {
    stickerplay::Settings s;
    s.dataFolder = ::testing::TempDir() + "sp_module_test";
    s.platform = platform;
    s.developmentBuild = development;
    s.randomSeed = 7;
    return s;
  }
  void Create(const std::string& platform = "android", bool development = true) {
    CreateWith(MakeSettings(platform, development));
  }
  void CreateWith(const stickerplay::Settings& settings, bool withHost = true) {
    module = std::make_unique<stickerplay::Module>(settings);
    if (withHost) RecordHost();
    module->SetLogCallback([this](bool isError, const std::string& text) {
      (isError ? errors : logs).push_back(text);
    });
  }
  void RecordHost() {
    module->SetHostCallback(
        [this](const std::string& method, const std::optional<std::string>& argument) {
          calls.push_back({method, argument});
        });
  }
  // Members are destroyed in reverse order, so without this reset the vectors would go before the
  // module whose callbacks write to them.
  void TearDown() override { module.reset(); }

  void Frames(int n = 1) {
    for (int i = 0; i < n; ++i) module->Frame(1.0 / 30);
  }
  void Send(const std::string& method, const std::string& text = "") {
    module->SendMessage("Bridge", method, text);
  }
  // Forgets what start-up wrote and sent.
  void Started() {
    Frames(1);
    logs.clear();
    errors.clear();
    calls.clear();
  }
  bool Logged(const std::string& line) const {
    return std::find(logs.begin(), logs.end(), line) != logs.end();
  }

  std::unique_ptr<stickerplay::Module> module;
  std::vector<HostCall> calls;
  std::vector<std::string> logs;
  std::vector<std::string> errors;
};

}  // namespace sp::testing
