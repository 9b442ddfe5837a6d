// What the fuzzers put around the engine so that one process can run many
// program texts, one after the other, with nothing carried over from one
// run to the next: service 10 ends only the run, and files live in one
// scratch directory that each run starts empty.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// Thrown by service 10: the harness ends the run there instead of the
// process. Nothing in the engine catches it.
struct end_of_process {};

// Creates the scratch directory that file services are confined to.
void fuzz_device_init();

// Prepares a run: closes every file the last run left open (slots
// replaced while open included), removes the files it created and sets
// the device's state as at start.
void fuzz_device_reset();

// Sets what the stand-in machine keeps between runs as at start (the PC's
// tick count and ports), so that a run depends on its text alone.
void fuzz_machine_reset();

// Opens a file of the scratch directory; -1 when the name is not a plain
// file name (1 to 16 letters, digits, ".", "_" or "-", not beginning with
// "."), the run has made enough files or has enough open, or it fails.
int scratch_open(const char* name, int flags);

// True when fd is a file that scratch_open opened and that is still open.
bool scratch_owns(int fd);

// Reads or writes a scratch file (a file grows to 1 MiB at most); -1 on
// failure or for any other fd.
ssize_t scratch_read(int fd, void* dst, size_t n);
ssize_t scratch_write(int fd, const void* src, size_t n);

// Closes a scratch file; 0 on success, -1 for any other fd.
int scratch_close(int fd);

// Everything a run shows outside the engine's state, as one hash: the
// console's bytes (output and error reports) and the bytes written to
// files. `fuzz_device_reset` starts it again; the harness compares two
// runs of the same text by it.
void fuzz_output(uint64_t tag, const void* data, size_t n);
uint64_t fuzz_output_hash();
