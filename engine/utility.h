// Errors: recording the first error code of a run, and the common failure
// path of the machine calls.
#pragma once

#include "profile.h"

// Records `code` with `errat` = `cursor` unless an error is recorded
// already (the first code of a run wins). The Linux build prints the
// error report at once. Always returns 0, the caller's failure result.
word error(word code);

// A malformed machine call: removes `count` entries, records error 24 and
// pushes 0 as the call's value.
void mcerror(int count);

// Writes `n` bytes of the program buffer from position p to the console
// stream unchanged; bytes past the end of the buffer are not written.
void report_bytes(int p, int n);
