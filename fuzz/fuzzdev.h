// The fuzzing harness's device layer: what it adds to the device
// interface so that one process can run many program texts, one after
// the other, with nothing carried over from one run to the next.
#pragma once

// Thrown by service 10: the harness ends the run there instead of the
// process. Nothing in the engine catches it.
struct end_of_process {};

// Creates the scratch directory that file services are confined to.
void fuzz_device_init();

// Prepares a run: closes every file the last run left open (slots
// replaced while open included) and removes the files it created.
void fuzz_device_reset();
