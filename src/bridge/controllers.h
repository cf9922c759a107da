#pragma once
// What the bridge needs of the scene controllers and of the localisation manager. The
// experiences implement these, so the bridge knows no experience.
#include <string>

#include "engine/core/ref.h"

namespace sp {

class SceneController {
 public:
  virtual ~SceneController() = default;
  virtual void SetGameConfig(const std::string& json) = 0;
};

class RodirozController : public SceneController {
 public:
  virtual void NotifyStateChanged() = 0;
};

class ZoruzaVedevideController : public SceneController {
 public:
  virtual void SetStateFromNative(const std::string& state) = 0;
  virtual void ShowInstructions() = 0;
};

class ScannerController : public SceneController {};

class LanguageLoader {
 public:
  virtual ~LanguageLoader() = default;
  virtual void LoadLocalizedText(const std::string& language) = 0;
  // The registered loader (the localisation manager), empty until one exists.
  static Ref<LanguageLoader> registered;
};

}  // namespace sp
