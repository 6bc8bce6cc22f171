#include "game/game_state.h"

#include "pc/machine/load.h"

GameState Game;

namespace {
const pc::AtLoad reset(pc::PhaseProgram, [] { Game = {}; });
}  // namespace
