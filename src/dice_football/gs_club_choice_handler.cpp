/*
 * Runs the choice of the two clubs as a state machine. SetState records the state, gives its
 * number to the animator and, for the two picking states, refills the club grid. Tiles report back
 * through SelectedClub, which reads the current state to tell whose club was picked. After the
 * user's pick the machine waits: a manual choice goes through the grid once more, a random one
 * straight to ReadyToPlay. StartNewGame has to come first, since it stores the configurations that
 * the grid and the draw read.
 */
#include "dice_football/gs_club_choice_handler.h"

#include <string>
#include <vector>

#include "dice_football/gs_club_selection_handler.h"
#include "dice_football/gs_players_handler.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace sp {

const char* GSClubChoiceStateName(GSClubChoiceState state) {
  return EnumName(state, "GSClubChoiceState_Unknown");
}

std::string AnimatorStateName(GSClubChoiceState state) {
  // Reset, the choice is in its intro.
  if (state == GSClubChoiceState::GSClubChoiceState_Init) return GSClubChoiceHandler::kIntroState;
  return NumberedStateName(state);
}

GSClubChoiceHandler::GSClubChoiceHandler() {
  Expose("SelectOpponentManually", [this](const std::string&) { SelectOpponentManually(); });
  Expose("SelectOpponentRandomly", [this](const std::string&) { SelectOpponentRandomly(); });
}

void GSClubChoiceHandler::Start() {
  // An animator on this object replaces one assigned earlier; without one, the assigned reference
  // stays in use.
  if (Animator* own = gameObject().GetComponent<Animator>()) mUIAnimator = own;
  if (!mUIAnimator) LogError("GSClubChoiceHandler: No mUIAnimator");
  if (!mGSClubSelectionHandler) LogError("GSClubChoiceHandler: No mGSClubSelectionHandler");
  if (!mGSPlayersHandler) LogError("GSClubChoiceHandler: No mGSPlayersHandler");
}

void GSClubChoiceHandler::StartNewGame(
    std::shared_ptr<const GSGameConfigData> _gameConfigData,
    std::shared_ptr<const GSCollectionConfigData> _collectionConfig) {
  // The reset has to come before the routine starts: it bumps mFlow, and the routine must carry
  // the new number or it would end without doing anything.
  ResetGame();
  gameConfigData = std::move(_gameConfigData);
  collectionConfig = std::move(_collectionConfig);
  StartRoutine(EnterMyClubSelectionAfterDelay(mFlow));
}

// `flow` is a copy of the number at the start. If it was 3 and ResetGame runs during the delay,
// mFlow is 4 and the routine ends without touching the state.
Routine GSClubChoiceHandler::EnterMyClubSelectionAfterDelay(std::uint64_t flow) {
  co_await Seconds{kStartDelaySeconds};
  // A reset or a new game since then owns the screens now.
  if (flow != mFlow) co_return;
  SetState(GSClubChoiceState::GSClubChoiceState_MyClubSelection);
}

void GSClubChoiceHandler::SelectedClub(std::shared_ptr<GSClubData> clubData) {
  // Tiles of such clubs are disabled; this keeps a direct call from starting a broken match.
  if (!IsClubPlayable(clubData.get())) {
    LogError("GSClubChoiceHandler: SelectedClub: club cannot be played");
    return;
  }
  // The state decides what a pick means. Each accepted pick leaves its picking state at once, so a
  // second tap on a tile falls into the default case and changes nothing.
  switch (mCurrentState) {
    case GSClubChoiceState::GSClubChoiceState_MyClubSelection:
      SetMyClub(std::move(clubData));
      SetState(GSClubChoiceState::GSClubChoiceState_WaitForOtherClubSelection);
      break;
    case GSClubChoiceState::GSClubChoiceState_OpponentClubSelection:
      SetOpponentClub(std::move(clubData));
      SetState(GSClubChoiceState::GSClubChoiceState_ReadyToPlay);
      break;
    default:
      break;
  }
}

void GSClubChoiceHandler::SelectOpponentManually() {
  Log("Manual Opponent Selection");
  // Clears what an earlier random draw may have left, so a club picked by hand is not played by
  // the computer.
  mIsOpponentAI = false;
  SetState(GSClubChoiceState::GSClubChoiceState_OpponentClubSelection);
}

void GSClubChoiceHandler::SelectOpponentRandomly() {
  Log("Random Opponent Selection");
  // Only clubs that can be played, so the draw always ends.
  std::vector<std::shared_ptr<GSClubData>> candidates;
  // The user's club is left out by pointer, not by name, so mMyClub has to be an object from this
  // same list for the exclusion to work.
  if (gameConfigData && gameConfigData->clubs)
    for (const auto& club : *gameConfigData->clubs)
      if (club && club != mMyClub && IsClubPlayable(club.get())) candidates.push_back(club);
  if (candidates.empty()) {
    LogError("GSClubChoiceHandler: SelectOpponentRandomly: No opponent club");
    return;
  }
  mIsOpponentAI = true;
  // The upper end has to be exclusive, as the result is used directly as an index: 5 candidates
  // need 0 to 4. The empty list was turned away above.
  const int index = Engine::Get().random().Range(0, static_cast<int>(candidates.size()));
  SetOpponentClub(candidates[static_cast<std::size_t>(index)]);
  SetState(GSClubChoiceState::GSClubChoiceState_ReadyToPlay);
}

void GSClubChoiceHandler::SetMyClub(std::shared_ptr<GSClubData> clubData) {
  // After the move `clubData` is empty, so the member is what gets passed on. The players handler
  // also receives collectionConfig, which StartNewGame must have set by then.
  mMyClub = std::move(clubData);
  if (GSPlayersHandler* players = mGSPlayersHandler.get())
    players->SetMyClub(mMyClub, collectionConfig);
}

void GSClubChoiceHandler::SetOpponentClub(std::shared_ptr<GSClubData> clubData) {
  mOpponendClub = std::move(clubData);
  if (GSPlayersHandler* players = mGSPlayersHandler.get())
    players->SetOpponentClub(mOpponendClub, collectionConfig);
}

void GSClubChoiceHandler::SetState(GSClubChoiceState state) {
  Log(std::string("GSClubChoiceHandler: Setting state: ") + GSClubChoiceStateName(state) +
      " from state: " + GSClubChoiceStateName(mCurrentState));
  // Recorded before the animator and the grid are told, so anything they call back sees the new
  // state. Setting the same state again is not filtered out: in a picking state it rebuilds the
  // grid.
  mCurrentState = state;
  if (Animator* animator = mUIAnimator.get())
    animator->SetInteger(kStateParameter, static_cast<int>(state));
  GSClubSelectionHandler* grid = mGSClubSelectionHandler.get();
  if (!grid) return;
  // The user may pick only completed clubs. For the opponent completeness is not asked for, but
  // the user's own club is excluded.
  if (state == GSClubChoiceState::GSClubChoiceState_MyClubSelection)
    grid->SetupClubs(this, gameConfigData, collectionConfig, true, nullptr);
  else if (state == GSClubChoiceState::GSClubChoiceState_OpponentClubSelection)
    grid->SetupClubs(this, gameConfigData, collectionConfig, false, mMyClub);
}

void GSClubChoiceHandler::ResetGame() {
  // Bumped first, so a transition still waiting from the previous flow is already outdated when
  // the state goes back to Init.
  ++mFlow;
  SetState(GSClubChoiceState::GSClubChoiceState_Init);
  if (Animator* animator = mUIAnimator.get()) animator->Play(kIntroState);
  // Both clubs and both configurations are kept; a later pick or StartNewGame replaces them.
  mIsOpponentAI = false;
  if (GSPlayersHandler* players = mGSPlayersHandler.get()) players->Reset();
}

bool GSClubChoiceHandler::IsClubPlayable(const GSClubData* club) {
  // The size check comes first because the loop indexes without bounds checks. Only the first six
  // stickers count: with eight, a null at index 6 does not matter.
  if (!club || !club->stickers || club->stickers->size() < kMatchStickers) return false;
  for (std::size_t i = 0; i < kMatchStickers; ++i) {
    const auto& sticker = (*club->stickers)[i];
    if (!sticker || !sticker->actions_values || sticker->actions_values->size() < kDiceColors)
      return false;
  }
  return true;
}

void GSClubChoiceHandler::DumpState(boost::json::object& out) const {
  out["state"] = GSClubChoiceStateName(mCurrentState);
  out["myClub"] = mMyClub ? mMyClub->name.value_or("") : "";
  out["opponentClub"] = mOpponendClub ? mOpponendClub->name.value_or("") : "";
  out["isOpponentAI"] = mIsOpponentAI;
}

}  // namespace sp
