// The real clock: the system's current time.
#include "clock.h"

std::time_t clocknow() { return std::time(nullptr); }
