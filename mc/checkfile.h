// The check's findings in words and places, for the command line, the
// language server and the playground alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "outline.h"

// Where a finding lies in the checked program: its line and column from
// 1, the column counting characters as a run's error display counts
// them (bytes in the PC build), and its byte offset from the program's first byte.
struct text_place {
  int line;
  int column;
  int64_t offset;
};
text_place place_in_program(pos at);

// The finding's wording after "error N: " or "warning: ", into `out`
// (zero-terminated, cut to `room`); gives its length.
int finding_message(const finding& f, char* out, size_t room);

// The line a finding is reported as on the command line:
// "NAME:LINE:COLUMN: error N: MEANING" or "NAME:LINE:COLUMN: warning: ...".
int finding_line(const char* name, const finding& f, char* out, size_t room);
