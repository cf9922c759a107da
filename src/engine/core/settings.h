#pragma once
// What the host sets when it creates the module.
#include <cstdint>
#include <optional>
#include <string>

namespace sp {

enum class PlatformId { Android, LinuxEditor, OsxEditor, WindowsEditor };

const char* PlatformName(PlatformId id);
std::optional<PlatformId> ParsePlatform(const std::string& name);

struct ModuleSettings {
  std::string dataFolder;       // persistent data folder (picture cache, preferences, shared files)
  std::string resourcesFolder;  // empty: the resources packaged into the library
  PlatformId platform = PlatformId::Android;
  bool developmentBuild = false;
  // Base address of the built-in sample content (the test platform's configurations point here).
  std::string sampleContentBase = "http://127.0.0.1:8642";
  std::string recognitionEndpoint;  // base address of the image-recognition service
  std::string caBundle;             // extra CA certificates for HTTPS (tests, private services)
  std::optional<uint64_t> randomSeed;
  int screenWidth = 1080;
  int screenHeight = 1920;
  int defaultFrameRate = 60;  // what a target frame rate of -1 means when running live
  // The host's accessibility settings: how much larger the system draws text (kMinTextScale to
  // kMaxTextScale), and whether the player asked for less motion.
  float textScale = 1;
  bool reducedMotion = false;
};

inline constexpr float kMinTextScale = 1;
inline constexpr float kMaxTextScale = 2;

}  // namespace sp
