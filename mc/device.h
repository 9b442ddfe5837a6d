// The device services of a build: console, keyboard, files, speaker,
// cursor and process end, as the machine calls reach them. The Linux
// build's live in lnx, the PC build's in dos.
#pragma once

#include <cstdint>

#include "host.h"
#include "state.h"

// Sets the device layer's own state as at start: in the PC build, no key
// pending from an earlier poll.
void device_reset();

// The speaker: a tone of `frequency` hertz for `duration` clock ticks.
void beep(int frequency, int duration);
void pause(int n);
void cls();
// Cursor shape 0 (underline), 1 (hidden) or 2 (block).
void set_cursor(int shape);

// The abort-key test a statement makes while a nested run executes.
void esc_test();
// True when `esc_test` looks for the abort key at every statement of a
// nested run; false when it has nothing to do.
extern const bool esc_polled;

// A signal that asks the process to end: its number, 0 when none. The
// handler only records it; `stbegin` asks at the start of every
// statement and then calls `sig_end`, and console reads return at once
// while one is pending.
int sig_pending();
// Writes out and closes every open file, flushes and restores the
// console, and ends the process with status 128 + the signal's number.
[[noreturn]] void sig_end();
// True when the pending signal is an interrupt (Ctrl-C, the PC's
// Ctrl-Break); it is then taken away, and console reads wait again.
bool sig_interrupt();

// Services 1, 13 and 14 write to standard error from now on (err true),
// or to standard output again: a run's error display (user machine call
// 1015).
void console_stream(bool err);
// True when standard output is a terminal.
bool console_terminal();
// True when standard error reaches the very file that standard output
// does (2>&1 into a pipe or a file): what goes to one then follows what
// went to the other on the same lines.
bool console_joined();
// True when standard input is a terminal, the keyboard: someone types
// at the console, and Ctrl-C there may ask for a new prompt.
bool console_keyboard();

// Service 1: writes byte b; returns the call's result.
int put_direct(int b);
// Services 13 and 14: writes byte b as console text.
void put_char(int b);
// Service 2: reads a key or character; returns the call's result.
int get_key();
// Service 12: the console status.
int key_status();
// Service 15: reads one line into the program buffer from position p on,
// followed by a zero byte; never writes outside the buffer. False when
// the input had ended before the line's first byte.
bool get_line(pos p);
// One line of standard input for the interpreter itself (the debugger's
// commands): at most room - 1 bytes into out, zero-terminated, the line
// end dropped. Returns its length, or -1 at the end of the input.
int get_text(char* out, int room);

// Ends the line of console output when a program's output (services 1,
// 13 and 14) left one open since its last line end and the last line
// read; 1 when it wrote a line end, else 0. Kept by the machine calls.
int fresh_line();
// 1 when the last line read (service 15) found the input at its end
// before any byte, else 0. Kept by the machine calls.
int input_ended();
// The shell's line read, user machine call 1019: one line as service 15
// reads it, at most max bytes of it (511 at most) and a zero byte from
// address `at` on. Gives its length; -1 at the end of the input; -2 when
// Ctrl-C at the keyboard interrupted it: the line typed is dropped (the
// text is empty) and the interrupt taken away. Kept by the machine calls.
word shell_line(word at, word max);

// Files by handle; a handle is -1 when there is none.
using handle = intptr_t;
inline constexpr handle nofile = -1;
// Opens `name` for writing (created or emptied) or for reading.
handle file_open(const char* name, bool write);
// Opens `name` for reading only: the IPL file.
handle file_load(const char* name);
// Standard input as a file open for reading, for a program read from it;
// not to be closed, nofile where the build has none.
handle file_stdin();
// Reads up to `max` bytes; returns how many, -1 when none were read at
// the end of the file, or read_failed when the file could not be read (a
// directory as standard input, say). Bytes read before a failure are
// returned first; the next read then reports it.
int file_read(handle h, uint8_t* dst, int max);
inline constexpr int read_failed = -2;
// Writes n bytes; returns the result of service 5.
int file_write(handle h, const uint8_t* src, int n);
// Closes the file; 0 on success, -1 on failure.
int file_close(handle h);

// Opens `name` for writing at its end; a missing file is created.
handle file_append(const char* name);
// Deletes the file `name`; 0, or -1 when it cannot be deleted (a
// directory is never deleted).
int file_remove(const char* name);
// Renames the file `from` to `to`; 0, or -1 on failure.
int file_rename(const char* from, const char* to);
// The value of the environment variable `name`: at most room - 1 bytes
// of it into out, zero-terminated. Returns the value's whole length, or
// -1 when the variable is not set.
int env_value(const char* name, char* out, int room);
// Milliseconds since the first reading of the clock in this process.
int64_t clock_ms();
// A number that differs from run to run: the random numbers' seed when
// the program gives none.
uint64_t clock_seed();

// Ends the process with `status` (service 10: 0); files are written out
// and closed first.
[[noreturn]] void sys_exit(int status);
