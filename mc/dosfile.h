// DOS's file functions over the host's file descriptors, for both
// stand-ins for DOS: the host's (doshost) and the browser's (webdos).
// Each stand-in keeps its own console: what goes to the standard handles
// goes through the two calls it provides below.
#pragma once

#include <cstdint>

#include "dosapi.h"

// DOS error codes in AX when a function fails.
namespace doserr {
inline constexpr uint16_t function = 1, not_found = 2, no_path = 3, too_many = 4, denied = 5,
                          bad_handle = 6, bad_access = 12;
}

// Sets the carry flag and the DOS error code in AX.
void dos_fail(regs& r, uint16_t code);

// Functions 3Ch to 42h (create, open, close, read, write, delete, seek)
// and 56h (rename); false, with nothing done, for any other function.
bool dos_file(regs& r);

// The stand-in's console, as the standard handles reach it: reads up to
// n bytes of standard input (0 at its end, -1 when the read failed, with
// errno set: a directory in its place, say), and writes n bytes to
// standard output (handle 1) or standard error (handle 2), returning the
// bytes written.
int std_read(uint8_t* dst, int n);
int std_write(uint16_t h, const uint8_t* src, int n);
