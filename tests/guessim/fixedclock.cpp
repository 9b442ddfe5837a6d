// The clock of the tests and the benchmark: whatever time they set.
#include "fixedclock.h"

#include "clock.h"

std::time_t fixednow = 0;

std::time_t clocknow() { return fixednow; }
