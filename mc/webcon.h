// The browser's console, shared by both builds' browser device layers:
// bytes go to the page's terminal, keys come from what is typed into it,
// and the page's Stop button ends the run. The page's worker provides the
// calls below it (web/src/console.js).
#pragma once

#include <cstdint>

// Writes n bytes to the terminal, in order with what the engine writes
// to standard output.
void con_write(const uint8_t* src, int n);
// The next key typed, taken from the keyboard: -1 when none is waiting
// and `wait` is false, once the run is stopped, or past the end of the
// input.
int con_key(bool wait);
// True once Stop has been pressed.
bool con_stopped();
// True once a call here has found Stop pressed; asks the page nothing.
bool con_stop_seen();
// Reads one line as a terminal in line mode does: the keys are echoed,
// Backspace erases, Enter ends the line, Ctrl-D at its start ends the
// input. Copies at most n bytes of the line and its line feed to dst and
// keeps the rest for the next call; 0 once the run is stopped or the
// input has ended.
int con_line(uint8_t* dst, int n);
// Ends the console's input: from now on no key comes and no line.
void con_end();
// True once the input has ended.
bool con_ended();

// Forgets the rest of a line read before.
void con_reset();

// The worker's side, imported by the module.
extern "C" {
void web_write(const uint8_t* src, int n);
int web_key(int wait);  // a key, -1 for none, -2 once stopped
int web_stopped();
}
