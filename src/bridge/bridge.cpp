/*
 * Turns named text commands from the host into scene loads, state changes and settings, and game
 * events into calls on a host object. The constructor registers the commands. A setup command
 * drops the kept controllers and starts a routine that loads the scene, looks up its controller if
 * it has one, keeps it and hands it the configuration. Later state commands go to the kept
 * controller and do nothing while there is none. The outgoing methods skip the test platform and
 * meet in callNative, which connects to the host on first use.
 */
#include "bridge/bridge.h"

#include "bridge/analytic_data.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace sp {

Ref<Bridge> Bridge::bridge;
// controllers.h only declares this static member, so its single definition lives here. It stays
// empty until a loader is registered, and setLanguage throws while it is.
Ref<LanguageLoader> LanguageLoader::registered;

namespace {

// One row per setup command, read by both SetupScene and SetupSceneAsync. The command text is used
// for logging; the name the host calls is the one passed to Expose.
struct SetupInfo {
  const char* command;
  const char* scene;
  const char* tag;          // nullptr: the scene has no controller
  const char* routineName;  // nullptr: the routine logs nothing
  const char* testLanguage;
  const char* sample;  // packaged sample configuration, nullptr: none
};

constexpr SetupInfo kRodiroz{"RODIROZ_SetupScene",
                             "Rodiroz",
                             "RodirozSceneHandler",
                             nullptr,
                             "he",
                             "samples/wall_flick/config.json"};
constexpr SetupInfo kScanner{"SCANNER_SetupScene",     "Scanner", "ScannerSceneHandler",
                             "SetupScannerSceneAsync", "it",      "samples/scanner/config.json"};
constexpr SetupInfo kZoruzaVedevide{"ZORUZAVEDEVIDE_SetupScene",
                                    "ZoruzaVedevide",
                                    "ZoruzaVedevideSceneHandler",
                                    "SetupZoruzaVedevideSceneAsync",
                                    "he",
                                    "samples/dice_football/collection.json"};
constexpr SetupInfo kTestRtl{"TESTRTL_SetupScene",     "RTLTesting", nullptr,
                             "SetupTestRTLSceneAsync", "he",         nullptr};

// The controller component on the tagged object, as the interface the bridge speaks to.
template <class Controller>
Ref<Controller> FindController(const char* tag) {
  // Both lookups can come back empty, and the caller then skips the configuration step. The tag
  // must not be nullptr, which is why the scene without a controller never gets here.
  GameObject* object = Engine::Get().scenes().FindWithTag(tag);
  if (!object) return {};
  Controller* controller = object->GetComponent<Controller>();
  // The controller interfaces do not derive from Component, so a cross-cast on the live object is
  // needed to find the component that the Ref is built with. Casting a null controller just gives
  // null.
  auto* component = dynamic_cast<Component*>(controller);
  if (!controller || !component) return {};
  return Ref<Controller>(controller, *component);
}

}  // namespace

Bridge::Bridge() {
  // The string is the name the host calls, so renaming a method must leave it unchanged. Each
  // handler receives one text argument; commands without a parameter ignore it.
  Expose("RODIROZ_SetupScene", [this](const std::string& t) { RODIROZ_SetupScene(t); });
  Expose("SCANNER_SetupScene", [this](const std::string& t) { SCANNER_SetupScene(t); });
  Expose("ZORUZAVEDEVIDE_SetupScene",
         [this](const std::string& t) { ZORUZAVEDEVIDE_SetupScene(t); });
  Expose("TESTRTL_SetupScene", [this](const std::string& t) { TESTRTL_SetupScene(t); });
  Expose("ZORUZAVEDEVIDE_SetState", [this](const std::string& t) { ZORUZAVEDEVIDE_SetState(t); });
  Expose("ZORUZAVEDEVIDE_TriggerShowInstructions",
         [this](const std::string&) { ZORUZAVEDEVIDE_TriggerShowInstructions(); });
  Expose("RODIROZ_GetState", [this](const std::string&) { RODIROZ_GetState(); });
  Expose("setLanguage", [this](const std::string& t) { setLanguage(t); });
  Expose("setCountry", [this](const std::string& t) { setCountry(t); });
  Expose("clearGame", [this](const std::string&) { clearGame(); });
  Expose("pauseGame", [this](const std::string&) { pauseGame(); });
  Expose("resumeGame", [this](const std::string&) { resumeGame(); });
}

void Bridge::Awake() {
  // One bridge for the life of the process: a later start scene's copy removes itself.
  if (bridge && bridge.get() != this) {
    Engine::Get().Destroy(gameObject());
    return;
  }
  // The setup routine runs on this component while scenes are replaced, so the object has to
  // outlive the scene it started in.
  Engine::Get().scenes().DontDestroyOnLoad(gameObject());
  bridge = Ref<Bridge>(this);
}

void Bridge::Start() {
  // A surplus copy that gave way in Awake must not announce readiness to the host a second time.
  if (bridge.get() != this) return;
  Log("Unity started");
  bridge->SendUnityIsReady();
  Logger::SetEnabled(Engine::Get().settings().developmentBuild);
}

bool Bridge::isTestPlatform() const {
  PlatformId p = Engine::Get().settings().platform;
  return p == PlatformId::OsxEditor || p == PlatformId::WindowsEditor;
}

// Drops the references only; the controllers themselves are left to their scenes.
void Bridge::CleanUp() {
  mRodirozSceneHandler.reset();
  mScannerSceneHandler.reset();
  mZoruzaVedevideSceneHandler.reset();
}

std::string Bridge::SampleConfiguration(const std::string& resource) {
  auto text = Engine::Get().resources().LoadText(resource);
  if (!text) throw std::runtime_error("Bridge: missing sample configuration " + resource);
  // Sample addresses are written against a placeholder for the sample content server.
  const std::string placeholder = "${CONTENT}";
  const std::string& base = Engine::Get().settings().sampleContentBase;
  // The search resumes after the inserted text, so a base that itself contained the placeholder
  // could not loop forever. With the placeholder at 5 and a base of 20 characters, the next search
  // starts at 25.
  for (size_t at = text->find(placeholder); at != std::string::npos;
       at = text->find(placeholder, at + base.size()))
    text->replace(at, placeholder.size(), base);
  return *text;
}

void Bridge::SetupScene(SetupKind kind, const std::string& argument) {
  // The last branch catches every other kind, so a new SetupKind without its own test would
  // silently load the RTL scene. SetupSceneAsync repeats this chain and must be changed with it.
  const SetupInfo& info = kind == SetupKind::Rodiroz          ? kRodiroz
                          : kind == SetupKind::Scanner        ? kScanner
                          : kind == SetupKind::ZoruzaVedevide ? kZoruzaVedevide
                                                              : kTestRtl;
  // Clearing before the load starts means that state commands arriving while the scene loads find
  // no controller and are dropped, instead of reaching the previous scene's.
  CleanUp();
  Log(std::string("received: ") + info.command);
  if (!isTestPlatform()) {
    StartRoutine(SetupSceneAsync(kind, argument));
    return;
  }
  // No host supplies settings here, so language and country are set locally and the passed
  // argument is ignored in favour of the sample. setLanguage throws when no loader is registered,
  // and then the scene load never starts.
  setLanguage(info.testLanguage);
  setCountry("IT");
  StartRoutine(SetupSceneAsync(kind, info.sample ? SampleConfiguration(info.sample) : ""));
}

// The configuration is taken by value because the coroutine outlives the call that started it; a
// reference could dangle after the first co_await.
Routine Bridge::SetupSceneAsync(SetupKind kind, std::string config) {
  const SetupInfo& info = kind == SetupKind::Rodiroz          ? kRodiroz
                          : kind == SetupKind::Scanner        ? kScanner
                          : kind == SetupKind::ZoruzaVedevide ? kZoruzaVedevide
                                                              : kTestRtl;
  if (info.routineName) Log(std::string("Bridge: ") + info.routineName + ": Start");
  // The controller can be looked up only once its scene exists, so the routine yields a frame at a
  // time until the load reports done.
  auto load = Engine::Get().scenes().LoadSceneAsync(info.scene);
  while (!load->isDone) co_await NextFrame{};

  switch (kind) {
    case SetupKind::Rodiroz:
      if (auto c = FindController<RodirozController>(info.tag)) {
        // The reference is stored before the configuration is applied, so a state command raised
        // during SetGameConfig already finds this controller.
        mRodirozSceneHandler = c;
        c->SetGameConfig(config);
      }
      break;
    case SetupKind::Scanner:
      if (auto c = FindController<ScannerController>(info.tag)) {
        mScannerSceneHandler = c;
        c->SetGameConfig(config);
      }
      break;
    case SetupKind::ZoruzaVedevide:
      if (auto c = FindController<ZoruzaVedevideController>(info.tag)) {
        mZoruzaVedevideSceneHandler = c;
        c->SetGameConfig(config);
      }
      break;
    // This row's tag is nullptr, so there is no controller to find or configure.
    case SetupKind::TestRtl:
      break;
  }
  if (info.routineName) Log(std::string("Bridge: ") + info.routineName + ": Completed");
}

void Bridge::RODIROZ_SetupScene(const std::string& json) {
  SetupScene(SetupKind::Rodiroz, json);
}
void Bridge::SCANNER_SetupScene(const std::string& json) {
  SetupScene(SetupKind::Scanner, json);
}
void Bridge::ZORUZAVEDEVIDE_SetupScene(const std::string& json) {
  SetupScene(SetupKind::ZoruzaVedevide, json);
}
void Bridge::TESTRTL_SetupScene(const std::string& text) {
  SetupScene(SetupKind::TestRtl, text);
}

void Bridge::ZORUZAVEDEVIDE_SetState(const std::string& state) {
  Log("received: ZORUZAVEDEVIDE_SetState");
  // The local copy holds the reference for the length of the call, even if the member is reset
  // meanwhile.
  if (auto c = mZoruzaVedevideSceneHandler) c->SetStateFromNative(state);
}

void Bridge::ZORUZAVEDEVIDE_TriggerShowInstructions() {
  Log("received: ZORUZAVEDEVIDE_TriggerShowInstructions");
  if (auto c = mZoruzaVedevideSceneHandler) c->ShowInstructions();
}

void Bridge::RODIROZ_GetState() {
  // The answer does not come back as a return value; the controller is asked to report its state
  // itself.
  if (auto c = mRodirozSceneHandler) c->NotifyStateChanged();
}

void Bridge::setLanguage(const std::string& code) {
  Log("received: setLanguage: " + code);
  auto loader = LanguageLoader::registered;
  if (!loader)
    throw std::runtime_error("Bridge: setLanguage: no LocalizationManager is registered");
  loader->LoadLocalizedText(code);
}

void Bridge::setCountry(const std::string& code) {
  Log("received: setCountry: " + code);
  // Writes to the registered instance, which may not be this one. Before Awake has registered a
  // bridge the code is logged and dropped.
  if (bridge) bridge->mCurrentCountry = code;
}

void Bridge::clearGame() {
  Log("received: clearGame");
  Engine::Get().scenes().LoadScene("StartScene");
}

void Bridge::pauseGame() {
  Log("received: pauseGame");
  Engine::Get().SetTargetFrameRate(1);
  Engine::Get().Service<AudioService>().SetPaused(true);
}

// Reverses both steps of pauseGame. The earlier frame rate is not saved there, so this sets a
// fixed -1 whatever the rate was before.
void Bridge::resumeGame() {
  Log("received: resumeGame");
  Engine::Get().SetTargetFrameRate(-1);
  Engine::Get().Service<AudioService>().SetPaused(false);
}

std::string Bridge::getCountry() const {
  // Reads the same instance that setCountry writes, and falls back to this object's own value,
  // initially "IT", when none is registered.
  return bridge ? bridge->mCurrentCountry : mCurrentCountry;
}

// ---- calls for the host ----

void Bridge::SendUnityIsReady() {
  if (!isTestPlatform()) callNative("unityIsReady", std::nullopt);
}

void Bridge::SendAnalytics(const std::string& category, const std::string& action,
                           const std::string& label, int value) {
  AnalyticData data(category, action, label, value);
  if (!isTestPlatform()) callNative("onAnalytics", data.ToJSON());
}

void Bridge::RODIROZ_SendState(const std::string& state) {
  if (!isTestPlatform()) callNative("RODIROZ_onState", state);
}

void Bridge::RODIROZ_ShowHighScore() {
  if (!isTestPlatform()) callNative("RODIROZ_onShowHighScore", std::nullopt);
}

void Bridge::ZORUZAVEDEVIDE_SendState(const std::string& state) {
  if (!isTestPlatform()) callNative("ZORUZAVEDEVIDE_onState", state);
}

void Bridge::ZORUZAVEDEVIDE_ShowInstructions(const std::string& url) {
  if (!isTestPlatform()) callNative("ZORUZAVEDEVIDE_onShowInstructions", url);
}

void Bridge::SCANNER_SendState(const std::string& state) {
  if (!isTestPlatform()) callNative("SCANNER_onState", state);
}

void Bridge::SCANNER_ShowWebContent(const std::optional<std::string>& url) {
  // A missing address sends nothing, while an empty but present string is still passed on.
  if (!url) return;
  if (!isTestPlatform()) callNative("SCANNER_onShowWebContent", url);
}

void Bridge::callNative(const std::string& method, const std::optional<std::string>& parameters) {
  // Logged before the editor check, so calls can be followed there too. A missing parameter is
  // logged as empty text but reaches the host as nullopt.
  Log("Calling Native Method: " + method + " with params: " + parameters.value_or(""));
  if (Engine::Get().IsEditor()) return;
  HostChannel& host = Engine::Get().hostChannel();
  // A host that is not ready yet must not break the game: the call is reported and dropped,
  // and the next call asks for the host object again.
  if (!ajc) ajc = host.Connect(ANDROID_BRIDGE);
  if (!ajc) {
    LogError(std::string("Bridge: callNative: host class not found: ") + ANDROID_BRIDGE);
    return;
  }
  // The class handle is kept apart from the instance, so after a failed lookup the next call
  // repeats only this step.
  if (!objBridge) {
    try {
      objBridge = host.Receiver(ajc);
    } catch (const HostCallError& e) {
      LogError(std::string("Bridge: callNative: getInstance failed: ") + e.what());
      return;
    }
  }
  if (!objBridge) {
    LogError("Bridge: callNative: getInstance returned no object; " + method + " not delivered");
    return;
  }
  try {
    host.Call(objBridge, method, parameters);
  } catch (const HostCallError& e) {
    // The error ends here and the cached host object is kept, so the next call uses it again.
    LogError("Bridge: callNative: " + method + " failed: " + e.what());
  }
}

void Bridge::DumpState(boost::json::object& out) const {
  out["country"] = mCurrentCountry;
  out["rodiroz"] = static_cast<bool>(mRodirozSceneHandler);
  out["scanner"] = static_cast<bool>(mScannerSceneHandler);
  out["zoruzavedevide"] = static_cast<bool>(mZoruzaVedevideSceneHandler);
}

}  // namespace sp
