// The expression evaluator and the statement executor, both working
// straight from the program text at `cursor`.
#pragma once

#include "state.h"

// The expression levels, highest first; each evaluates its part of the
// expression at `cursor` and leaves one entry on the value stack.
void asgn();    // assignment "=", right to left: a whole expression
void asgn_text();  // `asgn` from the text, never from a decoded form of it
void reln();    // one comparison "==", "!=", "<=", ">=", ">", "<"
void expr();    // "+" and "-", left to right
void term();    // "*", "/" and "%", left to right
void factor();  // "(" ")", prefix "++" "--" "-" "+" "!", constants, names, calls

// Executes the statement at `cursor`; returns at once while `err` is set.
void st();

// Moves `cursor` past the statement at `cursor` without executing it.
void skipst();

// The parts of `st` that a decoded loop hands back to when the text has
// to go on from the middle of a statement, each doing exactly what `st`
// does from there:
void st_form();    // the statement at `cursor` after its hook: its form, its
                   // execution and its end
void st_end();     // a statement's end: the optional ";", then `rem`
void block();      // the rest of a block, from the statement at `cursor`
                   // to its "]"
bool unwinding();  // a "return", a "break" or an error is under way
void end_loop(pos body);  // ends a loop whose body stopped early: passes
                          // over the body from `body`
// The loop of a "while" statement from its condition at `again`, or of a
// "for" statement from its condition at `cond`: each pass tries the
// decoded loop first when `decoded` is set.
void while_loop(pos again, bool decoded);
void for_loop(pos cond, bool decoded);
// What a "for" loop does after its body ran from `body`: false when the
// body stopped early (the loop is then ended); else the step from
// `stepat`, and `cursor` back at the condition `cond`.
bool for_step(pos cond, pos stepat, pos body);
// True when the statement whose first byte is at `start` is an expression
// statement; `cursor` stays where it is.
bool expression_form(pos start);
// True when the statement whose first byte is at `start` is an "if"
// statement, `after` then where its keyword ends; `cursor` stays.
bool if_form(pos start, pos& after);

// Declares the variable whose declarator begins at `cursor`: type 'C' or
// 'I'; `value` is 0 for a declaration, a parameter's argument otherwise.
void var_alloc(int type, int value);
