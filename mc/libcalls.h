// The standard library's machine calls, the same in both builds
// (1030 to 1055, 1057): formatted text, the command words, random numbers
// and the clock, numbers read from text, lines of files and why a read
// stopped, fields of a line, sorting, maps from strings to ints, files by
// name, standard error, the environment, and what an error code means.
#pragma once

#include "device.h"

// Performs user machine call 1000 + u with its k arguments on the stack
// when u is one of the library's; a wrong k goes through `mcerror`.
// False, with nothing done, for any other u.
bool lib_mc(int k, int u);

// ---- what the dispatcher (mc) lends them ----

// The file open in slot s; nofile when there is none or s is no slot.
handle slot_file(word s);
// Puts h into slot s, as service 3 does; false when s is no slot.
bool slot_put(word s, handle h);
// Notes whether the last read of slot s stopped at a failure; and tells
// it (false for no slot, or a slot whose file was read to its end).
void slot_read_failed(word s, bool failed);
bool slot_unreadable(word s);
// Writes n bytes as console text, as service 13 does.
void console_text(const uint8_t* s, int n);
