// The clock guessim reads for its seed and its time lines. The program links
// clock.cpp (the real clock); a build may link another definition instead.
#pragma once

#include <ctime>

// Returns the current time in seconds since the epoch.
std::time_t clocknow();
