#pragma once
// The dice football scene's controller: it takes the host's collection configuration, downloads
// the remote game configuration, runs the screens' state machine, reports every state to the
// host and starts the club choice, the match and the free roll for the scene's controls.
//
// Settled here:
// - A downloaded body that does not decode as a game configuration, is JSON null or has no
//   "clubs" list is a failed download: it is logged, the earlier configuration stays, and the
//   game enters GSState_ConfigDownloadError, from which RetryInit tries again. An empty list is
//   a configuration without clubs; the dashboard says so.
// - A collection configuration that is JSON null counts as an empty one (its download then
//   fails for want of an address).
// - Relative addresses in the game configuration (club logos, the instructions template) are
//   resolved against the configuration's own address, as links in a web page are.
#include <memory>
#include <string>

#include "bridge/controllers.h"
#include "dice_football/analytics.h"
#include "dice_football/records.h"
#include "engine/base/enum_name.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/ui/animator.h"
#include "engine/ui/ui.h"

namespace sp {

class GSDashboardHandler;
class GSClubChoiceHandler;
class GSGamePlayHandler;
class GSDiceRollHandler;

enum class GSState {
  GSState_Init = 0,
  GSState_Start = 1,
  GSState_ClubSelection = 2,
  GSState_Play = 3,
  GSState_ConfigDownloadError = 4,
  GSState_RollDice = 5,
  GSState_End = 6,
};
BOOST_DESCRIBE_ENUM(GSState, GSState_Init, GSState_Start, GSState_ClubSelection, GSState_Play,
                    GSState_ConfigDownloadError, GSState_RollDice, GSState_End)

const char* GSStateName(GSState state);
// The screen animator's states: "00_Init", "01_Start" and so on.
inline std::string AnimatorStateName(GSState state) {
  return NumberedStateName(state);
}

class ZoruzaVedevideSceneHandler : public Component, public ZoruzaVedevideController {
 public:
  SP_COMPONENT(ZoruzaVedevideSceneHandler)
  // Exposes the scene's operations to the message channel: StartNewGame, PlayWithSelectedClubs,
  // RollDice, RestartGame, RetryInit, ShowInstructions.
  ZoruzaVedevideSceneHandler();

  static constexpr const char* ANALYTICS_CATEGORY = kDiceFootballAnalyticsCategory;

  static constexpr const char* kStateParameter = "state";  // of the screen animator

  Ref<Animator> mUIAnimator;
  Ref<GSDashboardHandler> mDashboardHandler;
  Ref<GSClubChoiceHandler> mClubChoiceHandler;
  Ref<GSGamePlayHandler> mGamePlayHandler;
  Ref<GSDiceRollHandler> mDiceRollHandler;
  std::shared_ptr<GSCollectionConfigData> collectionConfig;
  std::shared_ptr<GSGameConfigData> gameConfigData;  // empty until a download succeeds
  GSState mCurrentState = GSState::GSState_Init;

  void Start() override;

  // From the bridge.
  void SetGameConfig(const std::string& json) override;
  void SetStateFromNative(const std::string& state) override;
  void ShowInstructions() override;
  void ZORUZAVEDEVIDE_TriggerShowInstructions() { ShowInstructions(); }

  // Bound to the scene's controls.
  void StartNewGame();
  void PlayWithSelectedClubs();
  void RollDice();
  void RestartGame();
  void RetryInit();

  std::string getCurrentGameState() const;
  void SetState(GSState state);

  void DumpState(boost::json::object& out) const override;

 private:
  Routine DownloadConfigFile(std::string url);
};

}  // namespace sp
