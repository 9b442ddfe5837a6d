// What a build adds around the engine: loading the IPL file, the user
// machine calls and the hooks the engine calls at fixed points (`ipl`,
// `stbegin`, `prbegin` and `prdone` are declared in the engine's host.h).
#pragma once

#include "host.h"

// A user machine call: k arguments before the service number, u = the
// service number - 1000. Errors go through `mcerror`.
void usermc(int k, int u);
