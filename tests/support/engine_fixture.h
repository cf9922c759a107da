/*
 * Each test gets a fresh engine whose log lines and reported errors land in vectors that the
 * helpers below search.
 */
#pragma once
// An engine with captured log lines, for tests of anything that lives in scenes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace sp::testing {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ModuleSettings settings;
    settings.dataFolder = ::testing::TempDir() + "sp_engine_test";
    settings.resourcesFolder = SP_SOURCE_DIR "/resources";
    settings.randomSeed = 7;
    // Runs after the defaults, so an override can replace any of them, and before the engine is
    // built from the settings.
    Configure(settings);
    Logger::SetEnabled(true);
    // Set before the engine exists, so lines from its construction are caught too.
    Logger::SetSink([this](LogLevel level, const std::string& text) {
      (level == LogLevel::Error ? errors : logs).push_back(text);
    });
    Logger::SetErrorSink([this](ErrorCode code, const std::string& text) {
      reported.push_back({code, text});
    });
    engine = std::make_unique<Engine>(settings);
  }
  void TearDown() override {
    // The engine goes first, while the sinks that capture this fixture still stand.
    engine.reset();
    Logger::SetSink(nullptr);
    Logger::SetErrorSink(nullptr);
    Logger::SetEnabled(true);
  }
  virtual void Configure(ModuleSettings&) {}

  // At the default step, 30 frames make one second of engine time.
  void Frames(int n, double dt = 1.0 / 30) {
    for (int i = 0; i < n; ++i) engine->Frame(dt);
  }
  // Error-level lines go to errors, so they are not found here.
  bool Logged(const std::string& needle) const {
    for (auto& l : logs)
      if (l.find(needle) != std::string::npos) return true;
    return false;
  }
  // Counts lines, not occurrences: a line holding the needle twice adds one.
  int ErrorsContaining(const std::string& needle) const {
    int n = 0;
    for (auto& e : errors)
      if (e.find(needle) != std::string::npos) ++n;
    return n;
  }

  // The errors the host would hear, of one code.
  std::vector<std::string> Reported(ErrorCode code) const {
    std::vector<std::string> texts;
    for (auto& [c, text] : reported)
      if (c == code) texts.push_back(text);
    return texts;
  }

  std::unique_ptr<Engine> engine;
  std::vector<std::string> logs;
  std::vector<std::string> errors;
  std::vector<std::pair<ErrorCode, std::string>> reported;
};

}  // namespace sp::testing
