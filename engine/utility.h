// Errors: recording the first error code of a run, and the common failure
// path of the machine calls.
#pragma once

#include <array>
#include <string_view>

#include "profile.h"
#include "state.h"

// The error codes, named for their cause. The numbers are what a program
// sees: in `err`, in the Linux build's report and in a nested run's
// result area.
enum class errcode : word {
  text_end = 2,     // end of text reached while scanning
  no_name = 3,      // name expected in a declaration
  no_paren = 5,     // ")" expected
  range = 6,        // index out of range
  not_array = 7,    // "(" after a plain variable
  syntax = 9,       // no value where one is needed; a malformed "for"
  not_lvalue = 14,  // the target of an assignment is no location
  underflow = 15,   // a value taken from an empty value stack
  overflow = 16,    // value stack full, or the text nests too deep
  scopes = 17,      // every frame record in use
  names = 18,       // every variable record in use
  storage = 19,     // storage would end beyond the storage limit
  top_item = 20,    // a top-level item that is none of the known ones
  arg_count = 21,   // arguments and parameters differ in number
  no_body = 22,     // no "[" after a function's name
  bad_mc = 24,      // unknown service, or wrong argument count
  undeclared = 26,  // a name declared in none of the scopes searched
  aborted = 99,     // Ctrl-C, ESC or Stop during a nested run, q at a debugger stop
};

// Every error code with its meaning as the guide's table words it and
// as the shell's `errtext` words it, one row per code in the order of
// `errcode`. A unit test holds the guide and the shell to this list.
struct errinfo {
  errcode code;
  std::string_view meaning;  // the guide
  std::string_view text;     // the shell
};
inline constexpr std::array<errinfo, 18> error_list{{
    {errcode::text_end, "end of text while scanning", "a quote or a bracket is not closed"},
    {errcode::no_name, "name expected", "a name is missing in a declaration"},
    {errcode::no_paren, "`)` expected", "a closing parenthesis is missing"},
    {errcode::range, "index out of range", "index out of range"},
    {errcode::not_array, "not an array", "not an array"},
    {errcode::syntax, "syntax error", "syntax error"},
    {errcode::not_lvalue, "not assignable", "cannot assign to this"},
    {errcode::underflow, "stack underflow", "value stack underflow"},
    {errcode::overflow, "too deep", "too deep: value stack or nesting"},
    {errcode::scopes, "too many scopes", "too many calls at once"},
    {errcode::names, "too many names", "too many names"},
    {errcode::storage, "out of storage", "out of storage"},
    {errcode::top_item, "bad top-level item", "not a declaration or a function"},
    {errcode::arg_count, "argument count", "wrong number of arguments"},
    {errcode::no_body, "function without body", "a function without a body"},
    {errcode::bad_mc, "bad machine call", "bad machine call"},
    {errcode::undeclared, "undeclared name", "undeclared name"},
    {errcode::aborted, "aborted", "stopped"},
}};

// What error code `code` means, in the shell's words; "unknown error"
// for a number that is no code.
std::string_view error_text(word code);

// The line and the column, both counted from 1, of position p in the
// text first..last: p past the text counts as its last byte. The column
// counts characters as the console shows them: where it shows UTF-8
// (the Linux build), a continuation byte (128 to 191) takes no column of
// its own; a tab and a carriage return take one each. Every
// "LINE:COLUMN" the interpreter writes comes from here: the top level's
// report, a run's error display and the check's findings.
struct place {
  int line;
  int column;
};
place place_of(pos p, pos first, pos last);

// The Linux build's line after a top-level run that ended with an error,
// on standard error, in the form editors read:
// "FILE:LINE:COLUMN: error N: MEANING", the place that of `errat` in the
// loaded text. Errors 20 and 26, the sign of a program written to run
// with the library, get a second line that says how to run it.
void report_top(const char* file);

// Records `code` with `errat` = `cursor` unless an error is recorded
// already (the first code of a run wins). The Linux build prints the
// error report at once. Always returns 0, the caller's failure result.
word error(errcode code);

// Turns the error report of nested runs (`applvl` above 0) on or off, for
// a program that shows their errors itself; gives the previous setting.
// Errors of the top-level run are reported in any case.
bool report_nested(bool on);

// A malformed machine call: removes `count` entries, records error 24 and
// pushes 0 as the call's value.
void mcerror(int count);

// Writes `n` bytes of the program buffer from position p to the console
// unchanged; bytes past the end of the buffer are not written.
void report_bytes(int p, int n);
