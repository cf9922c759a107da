#pragma once
// Runs script commands against a module and writes what happens to the output.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "output.h"
#include "script.h"

namespace sp::host {

inline constexpr int kExitFailed = 1;  // an `until` timed out
inline constexpr int kExitUsage = 2;   // bad command line or script
inline constexpr int kExitInterrupted = 130;

// What the runner needs of a module; the real one wraps stickerplay::Module.
class ModuleControl {
 public:
  virtual ~ModuleControl() = default;
  virtual void Send(const std::string& object, const std::string& method,
                    const std::string& text) = 0;
  virtual void Frame(double seconds) = 0;
  virtual std::optional<std::string> Dump(const std::string& path) = 0;
  virtual bool SetText(const std::string& path, const std::string& text) = 0;
  virtual bool Click(const std::string& path) = 0;
  virtual void SetScreenSize(int width, int height) = 0;
  // Phase 0 down, 1 move, 2 up; screen pixels, origin at the bottom left.
  virtual void Touch(int phase, int finger, double x, double y) = 0;
  virtual void Swipe(double dx, double dy) = 0;
  // False when the file is no PNG or JPEG picture.
  virtual bool SetCameraPicture(const std::string& path) = 0;
  virtual void SetCameraPermission(bool granted) = 0;
  // How the host's camera is mounted; false without one.
  virtual bool SetCameraSensor(int rotation, bool mirrored) = 0;
  // Both false when no web view is open.
  virtual bool DeliverPageMessage(const std::string& url) = 0;
  virtual bool PressWebViewClose() = 0;
  // A PNG of the current frame at this size; false when it cannot be written.
  virtual bool Screenshot(const std::string& path, int width, int height) = 0;
  // The accessibility tree as the module gives it (JSON), and an action on one of its nodes.
  virtual std::string AccessibilityTree() = 0;
  virtual bool AccessibilityAction(uint32_t id, const std::string& action) = 0;
  // The host's pause and resume, its low-memory signal, the surface's density and safe area
  // (false when refused), the back key (false when nothing handled it).
  virtual void SetPaused(bool paused) = 0;
  virtual void TrimMemory() = 0;
  virtual bool SetScreenDensity(double pixelsPerDp) = 0;
  virtual bool SetSafeArea(int left, int top, int right, int bottom) = 0;
  virtual bool Back() = 0;
};

// The tree's lines as `tree` prints them: a "tree" line for the screen, then a "node" line for
// each element in reading order: ID ROLE "LABEL" X,Y WxH, its states and actions.
std::vector<std::pair<std::string, std::string>> TreeLines(const std::string& json);

// Wall clock for `until`, in seconds from any fixed point.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double Now() = 0;
  virtual void SleepUntil(double time) = 0;
};

class SteadyClock : public Clock {
 public:
  double Now() override;
  void SleepUntil(double time) override;
};

class Runner {
 public:
  // `until` paces its frames to about this rate.
  static constexpr double kLiveFrameSeconds = 1.0 / 60.0;
  // `screenshot` pictures: half the screen, 540 x 960 for the 1080 x 1920 phone it starts as.
  static constexpr int kScreenshotWidth = 540;
  static constexpr int kScreenshotHeight = 960;

  Runner(ModuleControl& module, Output& output, Clock& clock, std::filesystem::path scriptFolder,
         Variables variables);

  // Asked between frames; true stops the script with kExitInterrupted.
  void SetInterruptCheck(std::function<bool()> interrupted) {
    interrupted_ = std::move(interrupted);
  }

  // The reason a command cannot run in this build, or nullopt.
  static std::optional<std::string> Unavailable(const Command& command);

  // Each returns nullopt when the commands ran to their end, else the exit status to stop with;
  // the reason is already written to the output.
  std::optional<int> Execute(const Command& command);
  // Refuses the whole script before running any of it when one command is unavailable.
  std::optional<int> Run(const std::vector<Command>& commands);
  // Reads, parses and runs one line at a time, so another program can drive the host.
  std::optional<int> RunStream(std::istream& in);

 private:
  std::optional<int> Error(const Command& command, const std::string& message);
  std::optional<int> RunFrames(long count, double dt);
  std::optional<int> RunUntil(const Until& until);
  std::optional<int> RunUntilDump(const UntilDump& until);
  // Frames paced to the wall clock until `matched`; `what` names the wait on timeout.
  std::optional<int> RunUntilMatch(const std::function<bool()>& matched, const std::string& what,
                                   double seconds);
  std::optional<int> SendFileContent(const Command& command, const SendFile& send);
  std::optional<int> ShowOnCamera(const Command& command, const Camera& camera);
  std::optional<int> TakeScreenshot(const Command& command, const Screenshot& screenshot);
  std::optional<int> ActivateInTree(const Command& command, const Activate& activate);
  // The screen as the last `screen` set it; screenshots are half its size.
  int screenWidth_ = 1080, screenHeight_ = 1920;

  ModuleControl& module_;
  Output& output_;
  Clock& clock_;
  std::filesystem::path scriptFolder_;
  Variables variables_;
  std::function<bool()> interrupted_;
};

}  // namespace sp::host
