// The help pages of the play loop: three pages of rules and one of keys.
#pragma once

namespace game {

void ShowRules();
void ShowHelp();

}  // namespace game
