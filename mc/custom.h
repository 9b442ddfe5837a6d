// What a build adds around the engine: loading the IPL file, the user
// machine calls and the hooks the engine calls at fixed points.
#pragma once

// Loads the file at `path` into the program buffer from `cursor` on and
// sets `progend`. Ends the process when the file cannot be opened, or
// when its text does not fit below the storage limit.
void ipl(const char* path);

// A user machine call: k arguments before the service number, u = the
// service number - 1000. Errors go through `mcerror`.
void usermc(int k, int u);

// Called by `st` at the start of every statement.
void stbegin();

// Called by the nested run just before and just after its statement.
void prbegin();
void prdone();
