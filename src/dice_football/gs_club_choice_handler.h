#pragma once
// The choice of the two clubs before a match: the user's club (only complete, playable clubs),
// then an opponent picked by hand from the others or drawn at random for the computer.
//
// Settled here:
// - A club is playable only with at least six action stickers, none of the first six null and
//   each with at least six values (IsClubPlayable). Clubs that are not playable are shown
//   dimmed and are never offered, neither as the user's club nor as an opponent.
// - The random draw picks uniformly among the playable clubs other than the user's. When there
//   is none it logs "GSClubChoiceHandler: SelectOpponentRandomly: No opponent club" as an error
//   and changes nothing (state, opponent and AI flag stay).
// - StartNewGame and ResetGame start a new flow: a delayed transition of an earlier flow that
//   is still waiting finds its flow gone and does nothing. Call ResetGame when leaving the
//   choice so that nothing of it fires later.
#include <cstdint>
#include <memory>

#include "dice_football/records.h"
#include "engine/base/enum_name.h"
#include "engine/core/object.h"
#include "engine/ui/animator.h"
#include "engine/ui/ui.h"

namespace sp {

namespace dice {
struct ScreenKit;
}
class GSClubSelectionHandler;
class GSPlayersHandler;

enum class GSClubChoiceState {
  GSClubChoiceState_Init = 0,
  GSClubChoiceState_MyClubSelection = 1,
  GSClubChoiceState_WaitForOtherClubSelection = 2,
  GSClubChoiceState_OpponentClubSelection = 3,
  GSClubChoiceState_ReadyToPlay = 4,
};
BOOST_DESCRIBE_ENUM(GSClubChoiceState, GSClubChoiceState_Init, GSClubChoiceState_MyClubSelection,
                    GSClubChoiceState_WaitForOtherClubSelection,
                    GSClubChoiceState_OpponentClubSelection, GSClubChoiceState_ReadyToPlay)

const char* GSClubChoiceStateName(GSClubChoiceState state);
// The choice animator's states: "00_IntroState", "01_MyClubSelection" and so on.
std::string AnimatorStateName(GSClubChoiceState state);

class GSClubChoiceHandler : public Component {
 public:
  SP_COMPONENT(GSClubChoiceHandler)
  GSClubChoiceHandler();  // exposes "SelectOpponentManually", "SelectOpponentRandomly"

  static constexpr double kStartDelaySeconds = 0.1;
  static constexpr const char* kIntroState = "00_IntroState";
  static constexpr const char* kStateParameter = "state";  // of the animator
  static constexpr std::size_t kMatchStickers = 6;
  static constexpr std::size_t kDiceColors = 6;

  Ref<GSClubSelectionHandler> mGSClubSelectionHandler;
  Ref<GSPlayersHandler> mGSPlayersHandler;
  Ref<Animator> mUIAnimator;  // taken from this object at Start
  std::shared_ptr<const GSCollectionConfigData> collectionConfig;
  std::shared_ptr<const GSGameConfigData> gameConfigData;
  GSClubChoiceState mCurrentState = GSClubChoiceState::GSClubChoiceState_Init;
  std::shared_ptr<GSClubData> mMyClub;
  std::shared_ptr<GSClubData> mOpponendClub;
  bool mIsOpponentAI = false;

  // Builds "ClubChoiceScreen" on the kit's canvas with the grid of `selection` and the panel
  // of `players`, makes `states` (this object's animator) follow GSClubChoiceState and binds the
  // titles and controls to its states (gs_club_choice_view.cpp).
  GameObject& BuildScreen(const dice::ScreenKit& kit, Animator& states,
                          GSClubSelectionHandler& selection, GSPlayersHandler& players);

  void Start() override;

  // From the scene controller: reset, then after 0.1 s the user's club choice.
  void StartNewGame(std::shared_ptr<const GSGameConfigData> _gameConfigData,
                    std::shared_ptr<const GSCollectionConfigData> _collectionConfig);
  // From a tile.
  void SelectedClub(std::shared_ptr<GSClubData> clubData);
  void SelectOpponentManually();
  void SelectOpponentRandomly();

  // Read by ZoruzaVedevideSceneHandler::PlayWithSelectedClubs.
  std::shared_ptr<GSClubData> GetMyClub() const { return mMyClub; }
  std::shared_ptr<GSClubData> GetOpponentClub() const { return mOpponendClub; }
  bool isOpponentAI() const { return mIsOpponentAI; }
  GSClubChoiceState currentState() const { return mCurrentState; }

  void SetMyClub(std::shared_ptr<GSClubData> clubData);
  void SetOpponentClub(std::shared_ptr<GSClubData> clubData);
  void SetState(GSClubChoiceState state);
  // Back to the start of the choice; ends the current flow.
  void ResetGame();

  // Enough action stickers and values for a match (see above).
  static bool IsClubPlayable(const GSClubData* club);

  void DumpState(boost::json::object& out) const override;

 private:
  Routine EnterMyClubSelectionAfterDelay(std::uint64_t flow);
  std::uint64_t mFlow = 0;  // bumped by every reset; delayed transitions check it
};

}  // namespace sp
