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

// The rest of each level from where a decoded expression with calls may
// hand back to the text, each doing exactly what its level does from
// there; `a` is a left operand the level has already taken off the stack.
void asgn_rest();                  // after the reln of an assignment
void reln_rest();                  // after the left expr of a comparison
void reln_finish(int op, word a);  // after the right expr of relation op
void expr_loop();                  // after a term of an expr
void expr_finish(int sign);        // after the right term of "+" (1), "-" (-1)
void term_loop();                  // after a factor of a term
void term_finish(int op, word a);  // after the right factor of "*", "/", "%"
void paren_close();                // after the asgn inside "(" ")"
void element_close(int ri);        // after the index of an element of record ri

// Executes the statement at `cursor`; returns at once while `err` is set.
void st();

// Moves `cursor` past the statement at `cursor` without executing it.
void skipst();

// The parts of `st` that decoded statements hand back to when the text
// has to go on from the middle of a statement, each doing exactly what
// `st` does from there:
void st_form();    // the statement at `cursor` after its hook: its form, its
                   // execution and its end
void st_end();     // a statement's end: the optional ";", then `rem`
void block();      // the rest of a block, from the statement at `cursor`
                   // to its "]"
bool unwinding();  // a "return", a "break" or an error is under way
void end_loop(pos body);  // ends a loop whose body stopped early: passes
                          // over the body from `body`
// The loop of a "while" statement from its condition at `again`, or of a
// "for" statement from its condition at `cond`.
void while_loop(pos again);
void for_loop(pos cond);
// The rest of a pass of a "while" loop whose condition, at `again`, gave
// v: false when the loop has ended, else `cursor` is back at `again`.
bool while_pass(pos again, word v);
// The rest of a pass of a "for" loop whose condition at `cond` left its
// entry on the value stack and `cursor` after it: false when the loop
// has ended, else `cursor` is back at `cond`.
bool for_pass(pos cond);
// What a "for" loop does after its body ran from `body`: false when the
// body stopped early (the loop is then ended); else the step from
// `stepat`, and `cursor` back at the condition `cond`.
bool for_step(pos cond, pos stepat, pos body);
// A "for" statement after its first part: its ";" and then the loop.
void for_rest();

// The statement forms, in the order they are tried: "char", "int", "[",
// "if", "while", "for", ";", "return", "break", else an expression.
enum statement_form {
  form_char, form_int, form_block, form_if, form_while, form_for,
  form_empty, form_return, form_break, form_expression
};
// The form of the statement whose first byte is at `start`, `after` where
// its keyword or bracket ends; `cursor` stays where it is.
statement_form form_at(pos start, pos& after);

// Declares the variable whose declarator begins at `cursor`: type 'C' or
// 'I'; `value` is 0 for a declaration, a parameter's argument otherwise.
void var_alloc(int type, int value);
