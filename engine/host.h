// What the engine calls above itself, implemented by the machine calls
// (mc/): the machine call, the hooks at fixed points of a run, and what
// the process entry needs around a run (the loader, the console's set-up
// and restore, the files left open). The engine includes nothing else of
// mc/. The machine call and the end of a watched call go through the
// engine's `MC` and `returned` below, the statement hook through
// `statement_hook` (decoded/decoded.h), so that the checking build makes
// each once.
#pragma once

#include <csignal>
#include <cstdint>

#include "state.h"

// Performs the machine call whose n arguments, the service number last,
// lie on top of the value stack; consumes them and pushes one result.
// Service 10 does not return. The engine makes it through `MC`.
void machine_call(int n);

// The hook at the start of every statement. `st` calls it while
// `hook_wanted` is set, which is the one test a statement makes: the hook
// has work only while a signal is pending, the debugger watches the run,
// or the device layer looks for its abort key in a nested run. C linkage,
// so that a harness can wrap it at link time by its plain name (the
// fuzzers' budget of statements).
extern "C" void stbegin();

// Set by a signal handler, and by `hook_update`, whenever `stbegin` may
// have work at the next statement.
extern volatile std::sig_atomic_t hook_wanted;

// Sets `hook_wanted` from what `stbegin` has to do now: called at the end
// of the hook and wherever the nesting of runs or the debugger changes.
void hook_update();

// Called by the nested run just before and just after its statement.
void prbegin();
void prdone();

// Called by `enter` while `returns_watched` is set, as a function call
// ends: its value on top of the value stack, its scope still open. The
// engine calls it through `returned`.
void call_returned();

// ---- the engine's side of the calls above ----

// The calls above that a run of the checking build makes once: the
// machine call, the statement hook and the end of a watched call.
enum class host_call : uint8_t { machine, hook, returned };

// In the checking build, the call `what` (n arguments on the value
// stack): made and recorded while a comparison's decoded piece runs,
// taken from that record while its text runs, else just made
// (engine/decoded/check.cpp).
void checked_call(host_call what, int n);

inline void MC(int n) {
  if constexpr (checking_build)
    checked_call(host_call::machine, n);
  else
    machine_call(n);
}

inline void returned() {
  if constexpr (checking_build)
    checked_call(host_call::returned, 1);
  else
    call_returned();
}

// Loads the file at `path` into the program buffer from `cursor` on and
// sets `progend`. Ends the process with status 1, the reason on standard
// error, when the file cannot be opened, a read of it fails, or its text
// does not fit below the storage limit.
void ipl(const char* path);

// The build's default IPL file, the shell's (`run` false) or run mode's,
// which holds the library and a runner instead of the shell; looked for
// in the current directory, then beside the running program, then in the
// installed data directory (share/morvik). The first that can be read;
// the bare name when none can, so that the load reports it missing under
// that name.
const char* default_ipl(bool run);

// Run mode: the program is the file at `path`, or standard input when
// `path` is "-". Opens it once, here, for user machine call 1016 to
// read; false when it cannot be opened. A read that fails later ends the
// process as a file that cannot be opened does: `PROGRAM: cannot read
// PATH`, status 1.
bool open_program(const char* path);
// Run mode -e: the program is `text`, which lives for the whole process.
void program_text(const char* text);

// Hands the IPL program its command words (user machine call 1010): the
// `n` strings stay the caller's and must live for the whole process.
void set_words(const char* const* words, int n);

// Run mode -d: the first nested run that the IPL program has the debugger
// watch stops before its first statement, whatever its settings.
void debug_from_start();

// While set, nothing runs: the statement hook and every machine call
// record error 99 at once. The check sets it around its link, where a
// global's size may call a function or make a machine call.
void refuse_runs(bool on);
bool runs_refused();

// --check FILE: checks the program FILE ("-" the standard input) without
// running it and writes the findings on standard error; gives the exit
// status, 1 when an error was found, else 0.
int check_command(const char* path);

// --lsp: the language server on standard input and output, until the
// client ends it; gives the exit status.
int serve_lsp();

// The console's set-up at start and its restore at exit.
void console_init();
void console_restore();

// Writes n bytes to the console unchanged: the banner and the Linux
// build's error report.
void console_out(const char* s, int n);

// Writes n bytes unchanged to standard error, after what the console
// holds: the messages about a run (the loader's, where an error lies).
void console_err(const char* s, int n);

// Writes out and closes every file the machine calls left open in their
// slots; the process entry registers it to run at every process exit.
void close_files();
