// What the engine calls above itself, implemented by the machine calls
// (mc/): the machine call, the hooks at fixed points of a run, and what
// the process entry needs around a run (the loader, the console's set-up
// and restore, the files left open). The engine includes nothing else of
// mc/.
#pragma once

// Performs the machine call whose n arguments, the service number last,
// lie on top of the value stack; consumes them and pushes one result.
// Service 10 does not return.
void MC(int n);

// Called by `st` at the start of every statement. C linkage, so that a
// harness can wrap it at link time by its plain name (the fuzzers' budget
// of statements).
extern "C" void stbegin();

// Called by the nested run just before and just after its statement.
void prbegin();
void prdone();

// Loads the file at `path` into the program buffer from `cursor` on and
// sets `progend`. Ends the process when the file cannot be opened, or
// when its text does not fit below the storage limit.
void ipl(const char* path);

// The console's set-up at start and its restore at exit.
void console_init();
void console_restore();

// Writes out and closes every file the machine calls left open in their
// slots; the process entry registers it to run at every process exit.
void close_files();
