// The console's line read at a terminal: the line is edited (arrows,
// Home and End, Ctrl-A and Ctrl-E, word delete) and Up and Down recall
// earlier lines, kept from one run to the next in ~/.morvik_history.
#pragma once

// True when standard input and standard output are both terminals; the
// line read edits its lines only then.
bool edit_wanted();

// Notes one byte written to the console, so that the line read can show
// what stands on the output line (the prompt) again while editing.
void edit_track(int b);

// Reads one edited line; the console's output line so far is its prompt.
// Gives the line without its line end, valid until the next call, or
// nullptr at the end of the input.
const char* edit_line();
