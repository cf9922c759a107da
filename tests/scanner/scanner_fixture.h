#pragma once
// Local servers for the scanner's tests: content over HTTP, the recognition service over HTTPS
// with a certificate made for the run, and an engine whose host calls are recorded.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/bridge.h"
#include "engine/core/host_channel.h"
#include "localisation/localization_manager.h"
#include "support/engine_fixture.h"
#include "support/local_net.h"

namespace sp::testing {

namespace fs = std::filesystem;

inline std::string ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A folder of its own for each test, so parallel test processes never share files.
inline fs::path MakeTempFolder(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

// The recognition stand-in: answers POST /search from a script, the n-th request with the n-th
// answer and the last one from then on, and keeps what it was sent.
class RecognitionServer {
 public:
  struct Answer {
    int status = 200;
    std::string body = "[]";
  };
  struct Received {
    std::string contentType;
    std::string userAgent;
    std::string body;
  };

  RecognitionServer()
      : server_(std::make_unique<httplib::SSLServer>(certificate_.cert, certificate_.key)) {
    server_.server().Post("/search", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      received_.push_back(
          {req.get_header_value("Content-Type"), req.get_header_value("User-Agent"), req.body});
      Answer answer;
      if (!answers_.empty()) answer = answers_[std::min(received_.size(), answers_.size()) - 1];
      res.status = answer.status;
      if (!redirect_.empty()) return res.set_redirect(redirect_, 307);
      res.set_content(answer.body, "application/json");
    });
  }

  // False when the certificate or the server could not be made.
  bool Start(const fs::path& folder) {
    if (!certificate_.cert || !certificate_.key) return false;
    caBundle_ = (folder / "recognition-ca.pem").string();
    return certificate_.WritePem(caBundle_) && server_.Start() > 0;
  }
  std::string BaseAddress() const { return "https://127.0.0.1:" + std::to_string(server_.port()); }
  const std::string& caBundle() const { return caBundle_; }

  void SetAnswers(std::vector<Answer> answers) {
    std::lock_guard lock(mutex_);
    answers_ = std::move(answers);
  }
  // Every answer from now on a 307 to `location`.
  void SetRedirect(std::string location) {
    std::lock_guard lock(mutex_);
    redirect_ = std::move(location);
  }
  std::vector<Received> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  size_t requests() {
    std::lock_guard lock(mutex_);
    return received_.size();
  }

 private:
  TestCertificate certificate_;
  LocalServer server_;
  std::string caBundle_;
  std::mutex mutex_;
  std::vector<Answer> answers_;
  std::string redirect_;
  std::vector<Received> received_;
};

// An engine with a data folder of its own, a bridge whose host calls are recorded, the
// localisation manager, and helpers to run frames until something happens.
class HostTest : public EngineTest {
 protected:
  using HostCall = std::pair<std::string, std::string>;

  void SetUp() override {
    folder_ = MakeTempFolder("sp_scanner_test_");
    ASSERT_FALSE(folder_.empty());
    BeforeEngine();
    EngineTest::SetUp();
    auto host = std::make_unique<CallbackHostChannel>();
    host->SetCallback([this](const std::string& method, const std::optional<std::string>& arg) {
      hostCalls.emplace_back(method, arg.value_or(""));
    });
    engine->SetHostChannel(std::move(host));
    engine->scenes().Register("HostStart", [](Scene& s) {
      s.CreateObject("Bridge").AddComponent<Bridge>();
      s.CreateObject("LocalizationManager").AddComponent<LocalizationManager>();
    });
    engine->scenes().LoadScene("HostStart");
    engine->Frame(1.0 / 30);
    hostCalls.clear();  // the ready signal
  }
  void TearDown() override {
    EngineTest::TearDown();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  void Configure(ModuleSettings& settings) override {
    settings.dataFolder = (folder_ / "data").string();
    settings.developmentBuild = true;
  }
  // Servers that the settings name start here.
  virtual void BeforeEngine() {}

  // Frames of 1/30 s, a little real time each, until the condition holds; false after 20 s.
  bool RunUntil(const std::function<bool()>& condition, double seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine->Frame(1.0 / 30);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Game time, in frames of 1/30 s.
  void RunSeconds(double seconds) {
    const double until = engine->time() + seconds - 1e-6;
    while (engine->time() < until) engine->Frame(1.0 / 30);
  }

  std::vector<std::string> CallsOf(const std::string& method) const {
    std::vector<std::string> out;
    for (auto& [m, arg] : hostCalls)
      if (m == method) out.push_back(arg);
    return out;
  }
  bool HostReceived(const std::string& method, const std::string& needle) const {
    for (auto& [m, arg] : hostCalls)
      if (m == method && arg.find(needle) != std::string::npos) return true;
    return false;
  }
  size_t LogsContaining(const std::string& needle) const {
    size_t n = 0;
    for (auto& l : logs) n += l.find(needle) != std::string::npos;
    return n;
  }

  fs::path folder_;
  std::vector<HostCall> hostCalls;
};

}  // namespace sp::testing
