// The check of a program without running it: the program is linked as
// run mode links it, after the library of run mode's IPL file, and the
// scanner then walks every function of it. What the link pass records
// (functions, globals, the first link error) and what the walk finds
// (parameters, locals, the names used, the calls with their argument
// lists) make the outline, kept in fixed blocks; the findings are read
// from it.
//
// What is read: the link pass is the run's own, so a link error is the
// code and position a run records. The walk reads the function bodies
// token by token with the run's scanner (`rem`, `lit`, `symname`,
// `match_const`); it follows no statement, so what it reports beyond the
// link's error holds for any order of running: a name that nothing
// declares (a warning, made only when the link went through the whole
// text) and a call whose argument count differs from the function's
// parameters where the call's text leaves no doubt (error 21). A second
// walk passes over the statements as a run passes over those it does not
// execute (`skipst`), into every block and branch: a "break" outside the
// function's loops and a statement after a "return" in its block are
// warnings. Nothing
// runs: where the link would run code (a global's size that calls a
// function), it stops with a warning.
#pragma once

#include <cstdint>

#include "state.h"

enum class item_kind : uint8_t { function, global, parameter, local };

// A name the program (or the library) declares.
struct item {
  item_kind kind;
  char type;          // 'I' or 'C' for a variable, 0 for a function
  bool array;         // a variable declared with a size
  int frame;          // the scope the link entered it in (0 the library); -1 for parameters and locals
  int owner;          // a parameter's or local's function (an item index), else -1
  pos name, name_last;
  pos params;         // a function: where its parameter declarations begin
  pos body, body_end;  // a function: the "[" and the "]" of its body
  int nparams;        // a function: how many parameters it declares
};

// A name used in a function's body.
struct use {
  pos name, name_last;
  int owner;          // the function item whose body holds it
  int parent;         // the use whose argument list holds this one, or -1
  int args;           // arguments of a call with "(", 0 when nothing can follow, -1 unknown
  bool plain;         // the argument list is one line without a comment or an unparenthesised call
  int resolved;       // the item it names (see `resolve_uses`), -1 none
};

enum class finding_kind : uint8_t {
  link_error,   // the link pass recorded `code` at `at`
  arg_count,    // error 21 where a run records it; `use` the call
  undeclared,   // a warning: `use` names nothing declared
  unclosed,     // a warning: a quote at `at` is not closed
  too_big,      // an error without a code: the program does not fit in run mode's room
  runs_code,    // a warning: the link would run code at `at` (a global's size that calls)
  stray_break,  // a warning: a "break" at `at` that no loop of its function holds
  after_return, // a warning: a statement at `at` after a "return" in the same block
};

struct finding {
  finding_kind kind;
  word code;          // the error code, -1 an error without one, 0 a warning
  pos at;             // where a run records it (for a warning, where the scanner stood)
  int use;            // the use it is about, or -1
  bool error() const { return code != 0; }
};

// The fixed blocks of the outline and its findings.
inline constexpr int max_items = 8192;
inline constexpr int max_uses = 32768;
inline constexpr int max_findings = 1024;

struct outline {
  item items[max_items];
  int nitems;
  use uses[max_uses];
  int nuses;
  finding found[max_findings];
  int nfound;
  bool truncated;     // more items, uses or findings than the blocks hold
  pos first, last;    // the program's text in the buffer
  int program_frame;  // the scope of the program's globals and functions
  int64_t size;       // bytes the program has, as loaded
  int64_t room;       // bytes run mode's runner keeps for a program
};
extern outline ol;

// Checks the program of `n` bytes at `text` as run mode would run it
// with the IPL file at `ipl_path` (which `ipl` loads as a run does, and
// which ends the process when it cannot be read): zero bytes and carriage
// returns are dropped as the program loader drops them, a line end is
// added after a last line without one, the program is linked where the
// runner puts it, and its functions are walked. Leaves the findings in
// `ol`, sorted by position; returns the number of errors among them.
// The engine's state is the check's afterwards: `reset` before a run.
int check_program(const char* ipl_path, const uint8_t* text, int64_t n);

// Called by the link pass for every function and global it enters.
void note_function(pos name, pos name_last, pos params, pos body, pos body_end);
void note_global(int type);
