/*
 * Runs the game's states and loads its configuration. SetGameConfig reads the host's collection
 * JSON and starts a routine that downloads the game configuration, makes its addresses absolute,
 * fills the dashboard and moves to the start state; a failure leads to the error state, from which
 * RetryInit tries again. State changes go through SetState, which records the state, drives the
 * screen animator and informs the host. The two configurations are kept here and handed to the
 * club choice and the match when those begin.
 */
#include "dice_football/zoruza_vedevide_scene_handler.h"

#include <cctype>
#include <exception>
#include <string_view>
#include <vector>

#include "bridge/bridge.h"
#include "dice_football/gs_club_choice_handler.h"
#include "dice_football/gs_dashboard_handler.h"
#include "dice_football/gs_dice_roll_handler.h"
#include "dice_football/gs_game_play_handler.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/net/http_service.h"
#include "localisation/localization_manager.h"

namespace sp {
namespace {
constexpr const char* kPrefix = "ZoruzaVedevideSceneHandler: ";
constexpr const char* kLanguageMark = "[LANGUAGE]";

// A scheme is a letter followed by letters, digits, '+', '-' or '.' up to a colon. "data:x" has
// one; "img/a:b" has none, because the slash ends the scan before the colon. The casts matter: the
// character tests are undefined for negative char values.
bool HasScheme(std::string_view ref) {
  if (ref.empty() || !std::isalpha(static_cast<unsigned char>(ref[0]))) return false;
  for (char c : ref) {
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return false;
  }
  return false;
}

// "." and ".." segments of an absolute path taken out.
std::string RemoveDotSegments(std::string_view path) {
  // The scan starts at 1, so the path has to begin with '/'; the segments are views into it.
  // "/a/b/../c.png" collects a and b, drops b at "..", adds c.png and gives "/a/c.png".
  std::vector<std::string_view> out;
  size_t start = 1;
  // "<=" lets a path that ends in '/' yield one last empty segment, which keeps its closing slash:
  // "/a/" stays "/a/".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    const bool last = end == path.size();
    if (segment == "..") {
      // A ".." above the root is ignored. As the last segment it leaves an empty one behind, so
      // "/a/b/.." becomes "/a/".
      if (!out.empty()) out.pop_back();
      if (last) out.emplace_back();
    } else if (segment == ".") {
      if (last) out.emplace_back();
    } else {
      out.push_back(segment);
    }
    start = end + 1;
  }
  std::string result;
  for (std::string_view segment : out) {
    result += '/';
    result += segment;
  }
  return result.empty() ? "/" : result;
}

// A reference read as a link inside the document at `base` (both http(s) addresses; anything
// else stays as it is).
std::string ResolveReference(const std::string& base, const std::string& ref) {
  if (ref.empty() || HasScheme(ref)) return ref;
  const size_t schemeEnd = base.find("://");
  // Without "://" the base offers nothing to resolve against.
  if (schemeEnd == std::string::npos) return ref;
  const size_t pathStart = base.find_first_of("/?#", schemeEnd + 3);
  const std::string origin = base.substr(0, pathStart);
  // A reference starting with "//" names its own host and borrows only the scheme and its colon
  // from the base.
  if (ref.rfind("//", 0) == 0) return base.substr(0, schemeEnd + 1) + ref;
  std::string basePath = pathStart == std::string::npos ? "/" : base.substr(pathStart);
  basePath = basePath.substr(0, basePath.find_first_of("?#"));
  // A base whose query follows the host directly has an empty path by now; it becomes "/", so the
  // search for the last slash below always finds one.
  if (basePath.empty() || basePath[0] != '/') basePath = "/" + basePath;
  if (ref[0] == '?' || ref[0] == '#') return origin + basePath + ref;
  // The query and fragment are set aside so that dots or slashes in them are not taken for path
  // segments.
  const size_t tail = ref.find_first_of("?#");
  const std::string refPath = ref.substr(0, tail);
  const std::string rest = tail == std::string::npos ? "" : ref.substr(tail);
  // A relative path replaces what follows the base's last slash: "../img/a.png" against
  // "/cfg/game.json" gives "/cfg/../img/a.png", then "/img/a.png".
  const std::string merged =
      refPath[0] == '/' ? refPath : basePath.substr(0, basePath.rfind('/') + 1) + refPath;
  return origin + RemoveDotSegments(merged) + rest;
}

// Changes the configuration in place. The language mark passes through as ordinary text and is
// filled in later by ShowInstructions.
void ResolveAddresses(GSGameConfigData& config, const std::string& base) {
  if (config.instruction_url_placeholder)
    config.instruction_url_placeholder =
        ResolveReference(base, *config.instruction_url_placeholder);
  if (!config.clubs) return;
  for (const auto& club : *config.clubs)
    if (club && club->logo) club->logo = ResolveReference(base, *club->logo);
}

// The search resumes behind the inserted text, so a replacement that contains the mark cannot
// loop. `what` must not be empty.
std::string ReplaceAll(std::string text, std::string_view what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}
}  // namespace

// These names reach the host in the state message, so renaming a member changes what the host
// receives.
const char* GSStateName(GSState state) {
  return EnumName(state, "");
}

ZoruzaVedevideSceneHandler::ZoruzaVedevideSceneHandler() {
  Expose("StartNewGame", [this](const std::string&) { StartNewGame(); });
  Expose("PlayWithSelectedClubs", [this](const std::string&) { PlayWithSelectedClubs(); });
  Expose("RollDice", [this](const std::string&) { RollDice(); });
  Expose("RestartGame", [this](const std::string&) { RestartGame(); });
  Expose("RetryInit", [this](const std::string&) { RetryInit(); });
  Expose("ShowInstructions", [this](const std::string&) { ShowInstructions(); });
}

// Only reports missing links. The methods test each link again before use, so the state still
// changes when a handler is absent.
void ZoruzaVedevideSceneHandler::Start() {
  if (!mUIAnimator) LogError(std::string(kPrefix) + "No mUIAnimator");
  if (!mDashboardHandler) LogError(std::string(kPrefix) + "No mDashboardHandler");
  if (!mClubChoiceHandler) LogError(std::string(kPrefix) + "No mClubChoiceHandler");
  if (!mGamePlayHandler) LogError(std::string(kPrefix) + "No mGamePlayHandler");
}

void ZoruzaVedevideSceneHandler::SetGameConfig(const std::string& json) {
  SetState(GSState::GSState_Init);
  collectionConfig = GSCollectionConfigData::CreateFromJSON(json);
  if (!collectionConfig) {
    LogError(std::string(kPrefix) + "SetGameConfig: the collection configuration is null");
    // An empty record stands in for null, so the line below and the handlers get an object; its
    // missing config_url turns into an empty address.
    collectionConfig = std::make_shared<GSCollectionConfigData>();
  }
  StartRoutine(DownloadConfigFile(collectionConfig->config_url.value_or("")));
}

// Other names are ignored: club selection, match and free roll also need the handler calls made by
// their own methods, which a bare state change would leave out.
void ZoruzaVedevideSceneHandler::SetStateFromNative(const std::string& state) {
  if (state == "GSState_Start") SetState(GSState::GSState_Start);
}

// The language is the manager's current one, or "en" without a manager, unless the collection's
// country has a mapping. With a country mapped to "de", each "[LANGUAGE]" in the address becomes
// "de". Does nothing until a configuration has been loaded.
void ZoruzaVedevideSceneHandler::ShowInstructions() {
  if (!gameConfigData) return;
  if (!gameConfigData->instruction_url_placeholder) {
    LogError(std::string(kPrefix) + "missing urlPlaceholder");
    return;
  }
  LocalizationManager* manager = LocalizationManager::instance.get();
  std::string language = manager ? manager->currentLanguage : "en";
  const std::optional<std::string> country =
      collectionConfig ? collectionConfig->country : std::nullopt;
  // A country can be listed with a null value; the language chosen above then stays.
  if (gameConfigData->country_language_mapping && country)
    if (const auto* mapped = gameConfigData->country_language_mapping->Find(*country);
        mapped && *mapped) {
      language = **mapped;
      Log(std::string(kPrefix) + "Language override [" + language + "] for country: " + *country);
    }
  const std::string url =
      ReplaceAll(*gameConfigData->instruction_url_placeholder, kLanguageMark, language);
  Log(std::string(kPrefix) + "ShowInstructions: " + url);
  if (Bridge* bridge = Bridge::GetInstance()) bridge->ZORUZAVEDEVIDE_ShowInstructions(url);
}

void ZoruzaVedevideSceneHandler::StartNewGame() {
  SetState(GSState::GSState_ClubSelection);
  if (GSClubChoiceHandler* choice = mClubChoiceHandler.get())
    choice->StartNewGame(gameConfigData, collectionConfig);
}

// The clubs come from the choice handler; without one the match gets null clubs and no computer
// opponent.
void ZoruzaVedevideSceneHandler::PlayWithSelectedClubs() {
  SetState(GSState::GSState_Play);
  GSGamePlayHandler* play = mGamePlayHandler.get();
  if (!play) return;
  GSClubChoiceHandler* choice = mClubChoiceHandler.get();
  play->StartPlaying(gameConfigData, collectionConfig, choice ? choice->GetMyClub() : nullptr,
                     choice ? choice->GetOpponentClub() : nullptr,
                     choice ? choice->isOpponentAI() : false);
}

void ZoruzaVedevideSceneHandler::RollDice() {
  SetState(GSState::GSState_RollDice);
  if (GSDiceRollHandler* roll = mDiceRollHandler.get()) roll->PrepareRoll();
}

// Keeps the configuration already loaded; nothing is downloaded again.
void ZoruzaVedevideSceneHandler::RestartGame() {
  SetState(GSState::GSState_Start);
}

void ZoruzaVedevideSceneHandler::RetryInit() {
  SetState(GSState::GSState_Init);
  StartRoutine(
      DownloadConfigFile(collectionConfig ? collectionConfig->config_url.value_or("") : ""));
}

std::string ZoruzaVedevideSceneHandler::getCurrentGameState() const {
  GSStateData data;
  data.currentState = GSStateName(mCurrentState);
  return data.ToJSON();
}

void ZoruzaVedevideSceneHandler::SetState(GSState state) {
  Log(std::string(kPrefix) + "Setting state: " + GSStateName(state) +
      " from state: " + GSStateName(mCurrentState));
  // Has to come before the message to the host, because getCurrentGameState reads this member.
  // Setting the same state again still sends a message.
  mCurrentState = state;
  if (Animator* animator = mUIAnimator.get())
    animator->SetInteger(kStateParameter, static_cast<int>(state));
  if (Bridge* bridge = Bridge::GetInstance())
    bridge->ZORUZAVEDEVIDE_SendState(getCurrentGameState());
}

// The address is taken by value because the routine outlives the call: a reference to the caller's
// temporary would dangle after the first wait.
Routine ZoruzaVedevideSceneHandler::DownloadConfigFile(std::string url) {
  Log(std::string(kPrefix) + "DownloadConfigFile ...");
  HttpRequestPtr request = Engine::Get().Service<HttpService>().Get(url);
  co_await Await(request);
  if (!request->error().empty()) {
    Log(std::string(kPrefix) + "Error Downloading config file" + request->error());
    SetState(GSState::GSState_ConfigDownloadError);
  } else {
    Log(std::string(kPrefix) + "DownloadedConfigFile!");
    // Decoded into a local and checked first, so a failed attempt leaves the previous
    // gameConfigData in place.
    std::shared_ptr<GSGameConfigData> decoded;
    std::string problem;
    try {
      decoded = GSGameConfigData::CreateFromJSON(request->text());
      if (!decoded)
        problem = "the body is null";
      else if (!decoded->clubs)
        problem = "no clubs";
    } catch (const std::exception& e) {
      problem = e.what();
    }
    if (!problem.empty()) {
      LogError(std::string(kPrefix) + "Error Decoding config file: " + problem);
      ReportError(ErrorCode::Decode, "game configuration " + url + ": " + problem);
      SetState(GSState::GSState_ConfigDownloadError);
    } else {
      // Done before the dashboard sees the clubs, so that it gets absolute logo addresses.
      ResolveAddresses(*decoded, url);
      gameConfigData = decoded;
      Log(std::string(kPrefix) + "Found " + std::to_string(gameConfigData->clubs->size()) +
          " clubs!");
      // Awaited before the state changes, so the loading screen stays up until the dashboard's
      // setup is done.
      if (GSDashboardHandler* dashboard = mDashboardHandler.get())
        co_await dashboard->Setup(gameConfigData, collectionConfig);
      SetState(GSState::GSState_Start);
    }
  }
  request.reset();
  Log(std::string(kPrefix) + "Finished DownloadConfigFile");
}

void ZoruzaVedevideSceneHandler::DumpState(boost::json::object& out) const {
  out["state"] = GSStateName(mCurrentState);
  // Zero means either no configuration yet or an empty club list.
  out["clubs"] = gameConfigData && gameConfigData->clubs ? gameConfigData->clubs->size() : 0;
}

}  // namespace sp
