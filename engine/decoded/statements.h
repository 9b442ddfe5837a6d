// Decoded statements: what reading a statement's text found, as a tree of
// records, one per statement, each naming the positions where the
// statement and its parts begin and end by the text's own rules. Reading
// (read.cpp) runs nothing; running (statement.cpp) walks the records.
//
// A statement's record says where `st` begins (`at`), where its hook sees
// `cursor` (`start`, after the blanks, line ends and comments before it),
// and where `st` leaves `cursor` when the statement completes with no
// "return", "break" or error under way (`end`; nopos when that is not
// known or not one place). Its parts stand in the pools below:
//
//   an expression statement  its decoded expression, with or without calls
//   a block                  its statements, then the statement from which
//                            the rest of it runs from the text (`tail`)
//   "if"                     its condition, the branch run when it holds
//                            and where the statement then ends, the branch
//                            run when it does not and where it then ends
//   "while", "for"           the condition (and the first part and the step
//                            of a "for"), the body, and where the statement
//                            ends when the condition fails
//   ";"                      nothing
//   "return", "break"        where a "return" statement's value begins,
//                            or where its end begins when it has none
//   a text statement         nothing: `st` runs it from the text, and the
//                            code around it goes on when it ends at `end`
//                            (where its last run from the text ended)
//
// A record is read only from bytes at or below `progend`, its parts from
// pieces of the store usable when it was read; while the store's
// generation is the same, every byte the tree was read from holds what it
// held then.
#pragma once

#include <array>
#include <cstdint>

#include "../state.h"

enum statement_kind : uint8_t {
  statement_expression,
  statement_block,
  statement_if,
  statement_while,
  statement_for,
  statement_empty,
  statement_exit,   // "return" and "break"
  statement_text,
};

// Where the text's end of a statement (its optional ";", then `rem`)
// landed from `from`, with no other byte read: `to`, nopos while not
// known. Its last byte read is `to` + 1.
struct kept_end {
  pos from, to;
};

struct statement {
  statement_kind kind;
  // True when no part of it runs from the text: the checking build then
  // compares it with the text as a whole.
  bool whole;
  pos at, start, end;
  // Expressions (decoded expression nodes, -1 none): an expression
  // statement's (one with calls makes the statement not `whole`), a
  // condition; a "for" statement's first part and step; a "return"
  // statement's value when it calls functions.
  int expr, init, step;
  // "while": after the keyword, where each pass's condition begins; "for":
  // where its condition begins. "if": after the condition's ")", where the
  // branch begins. "return" and "break": below.
  pos head;
  // Loops: where the body begins. "for": where its step begins.
  pos body_at, step_at;
  // "for": where its condition ends (its ";" follows).
  pos cond_end;
  // Records in the pool (-1 none): a loop's body in `a`; an "if"
  // statement's branches in `a` (condition true) and `b` (false: after
  // "else"); a block's statements from `a`, `b` of them.
  int a, b;
  // "if": where the statement ends when its condition held (nopos: the
  // text goes on after the branch), and when it did not (nopos: the text
  // skips the branch and goes on). Loops: where the statement ends when
  // the condition fails (nopos: the text skips the body and goes on).
  pos true_end, false_end;
  // "if" with its condition false: an "else" follows the skipped branch.
  bool false_else;
  // A block: where the rest of it runs from the text, or nopos.
  pos tail;
  // "return" (else "break"), and one without a value: the value 0, and
  // its end from `body_at`. `head`: where its value begins; "break":
  // where its end begins. `false_end`: where the statement ends (for a
  // value, when the value ends at `cond_end`); nopos when not known.
  bool returns, none;
  // Loops: a whole loop whose condition and step are expressions that
  // call nothing and store at most once (the condition never), its body
  // such an expression statement or a block of them, of "if" statements
  // without "else" whose condition is one, and of other statements that
  // end where the block goes on: the loop can run its passes with the
  // names found once on entry (statement.cpp). "if": its branch is such
  // an expression statement.
  bool fast;
  // Ends of the statement found by the text where the records do not
  // know them, kept as the text first finds them (statement.cpp):
  // `unwound`, where the statement around this one ends its part of a
  // "return" or "break" that this one left under way; `ended`, a
  // "return" statement's end after a value that ended where its record
  // does not say. Read and written only while the generation the record
  // was read in lasts.
  mutable kept_end unwound, ended;
  // Where the `st` of the piece whose reading made this record begins.
  pos top;
};

// An "if" statement of a fast loop's body whose condition the fast loop
// runs: it has no "else", its condition calls nothing and stores nothing,
// and it ends at one place whichever way it goes (a branch the fast loop
// does not run may end otherwise: the decoded loop then runs it).
bool fast_condition(const statement& s);

// Statements of a fast loop's body block, at most.
constexpr int max_fast_members = 16;

// The records, and the lists of blocks' statements (read.cpp).
constexpr int max_statement_records = 32768;
constexpr int max_block_members = 32768;
extern std::array<statement, max_statement_records> statement_records;
extern std::array<int, max_block_members> block_members;

inline const statement& statement_record(int i) { return statement_records[static_cast<size_t>(i)]; }
inline int block_member(int first, int i) { return block_members[static_cast<size_t>(first + i)]; }

// Reads the statement whose `st` begins at `at` into records, from the
// pieces of the store and the text, without running anything; changes
// nothing but the pools (`cursor` is given back). When `settled` is false
// a part the text has not run yet (an expression never scanned) makes the
// reading fail, with -1, so that it is tried again after the text ran it;
// when set, such a part runs from the text instead. Otherwise the record
// of the statement, -2 when the pools are full, or -3 when the statement
// is not worth reading (it runs from the text as a whole). `reach`,
// `nesting` and `entries`: the last byte read, the levels of the descent
// below `st`'s caller and the value stack entries its run needs.
int read_statement(pos at, bool settled, pos& reach, int& nesting, int& entries);
