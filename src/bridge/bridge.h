/*
 * Declares the component through which the host and the game talk, with the host's commands, the
 * calls going out and the state they share. Setup commands fill one of the controller references,
 * and later commands use it. Other code reaches the live instance through GetInstance, which gives
 * null until Awake has run.
 */
#pragma once
// The module's only door to the host: host commands in, host calls out.
#include <optional>
#include <string>

#include "bridge/controllers.h"
#include "engine/core/host_channel.h"
#include "engine/core/object.h"

namespace sp {

class Bridge : public Component {
 public:
  SP_COMPONENT(Bridge)
  Bridge();

  static constexpr const char* ANDROID_BRIDGE = "com.velmora.unity.CustomUnityPlayer";
  // Set by the first instance's Awake; later copies destroy themselves rather than replace it.
  static Ref<Bridge> bridge;
  static Bridge* GetInstance() { return bridge.get(); }

  void Awake() override;
  void Start() override;

  // Host commands.
  void RODIROZ_SetupScene(const std::string& json);
  void SCANNER_SetupScene(const std::string& json);
  void ZORUZAVEDEVIDE_SetupScene(const std::string& json);
  void TESTRTL_SetupScene(const std::string& text);
  void ZORUZAVEDEVIDE_SetState(const std::string& state);
  void ZORUZAVEDEVIDE_TriggerShowInstructions();
  void RODIROZ_GetState();
  void setLanguage(const std::string& code);
  void setCountry(const std::string& code);
  void clearGame();
  void pauseGame();
  void resumeGame();

  // Calls for the host.
  void SendUnityIsReady();
  void SendAnalytics(const std::string& category, const std::string& action,
                     const std::string& label, int value);
  void RODIROZ_SendState(const std::string& state);
  void RODIROZ_ShowHighScore();
  void ZORUZAVEDEVIDE_SendState(const std::string& state);
  void ZORUZAVEDEVIDE_ShowInstructions(const std::string& url);
  void SCANNER_SendState(const std::string& state);
  void SCANNER_ShowWebContent(const std::optional<std::string>& url);

  std::string getCountry() const;
  // Host failures reported as HostCallError are logged, not thrown, so callers get no sign of
  // whether delivery worked.
  void callNative(const std::string& method, const std::optional<std::string>& parameters);

  // The built-in configuration the test platform uses in place of the host's.
  static std::string SampleConfiguration(const std::string& resource);

  void DumpState(boost::json::object& out) const override;

 private:
  // Selects the settings row and, once the scene is loaded, which controller reference is filled.
  enum class SetupKind { Rodiroz, Scanner, ZoruzaVedevide, TestRtl };
  void SetupScene(SetupKind kind, const std::string& argument);
  Routine SetupSceneAsync(SetupKind kind, std::string config);
  bool isTestPlatform() const;
  void CleanUp();

  // Both host handles start empty, are filled by callNative and are then reused.
  HostClass ajc;
  HostObject objBridge;
  // Empty until the matching scene has loaded and its controller was found; each setup command
  // resets all three first.
  Ref<RodirozController> mRodirozSceneHandler;
  Ref<ScannerController> mScannerSceneHandler;
  Ref<ZoruzaVedevideController> mZoruzaVedevideSceneHandler;
  std::string mCurrentCountry = "IT";
};

}  // namespace sp
