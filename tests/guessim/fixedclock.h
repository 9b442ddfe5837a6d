// A clock that stands still: clocknow() returns fixednow, set by the caller.
#pragma once

#include <ctime>

extern std::time_t fixednow;
