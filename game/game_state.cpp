/*
 * Defines the shared game state and registers its return to defaults.
 */
#include "game/game_state.h"

#include "pc/machine/load.h"

namespace game {

using namespace door;

GameState Game;

namespace {
const pc::AtLoad reset(pc::PhaseProgram, [] { Game = {}; });
}  // namespace

}  // namespace game
