// What the files of the decoded form share among themselves: the pools'
// resets, called when the store forgets everything, and the checking
// build's probe of the state.
#pragma once

#include "../state.h"

// Empty the pool of decoded expressions and that of parameter lists.
void expressions_forget();
void params_forget();

// In the checking build: keeps the state and the tables, and gives them
// back, around a probe of what a decoded piece will find.
void save_state();
void restore_state();
