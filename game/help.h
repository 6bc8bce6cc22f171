// The help pages of the play loop: three pages of rules and one of keys.
#pragma once

void ShowRules();
void ShowHelp();
