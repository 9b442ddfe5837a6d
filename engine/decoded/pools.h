// What the files of the decoded form share among themselves: the pools'
// resets, called when the store forgets everything, and the checking
// build's probe of the state.
#pragma once

#include "../rules.h"
#include "../state.h"

// Empty the pools of decoded expressions, parameter lists and statements.
void expressions_forget();
void params_forget();
void statements_forget();
// Forgets that expressions with calls are running (a new run).
void calls_reset();

// Decoded expressions as decoded statements use them.
// Evaluates expression `node` and takes its value as `toptoi` would,
// its names found as the text finds them, and `cursor`, `fname`, `lname`
// where the text leaves them; false, with nothing changed, when a name is
// not what it was decoded for.
bool expression_value(int node, word& v);
// True when it calls a function: it runs only through `decoded_asgn` or
// `expression_with_calls`.
bool expression_calls(int node);
// Evaluates expression `node`, one that calls functions, with `cursor` at
// its start, exactly as `asgn` there would: one entry left on the value
// stack, `cursor`, `fname` and `lname` where the text leaves them,
// `leave` and `brake` as a callee left them, and after a call that
// recorded an error, started a new generation or left the frames
// otherwise, the rest of it run from the text. The records of the
// statements must not be read after it before the generation is
// compared. False, with nothing changed, when `asgn` would not run this
// node now (it is not the usable piece at `cursor`, its names are not
// found, an error is recorded, or this is the checking build).
bool expression_with_calls(int node);
// True when it stores anything; where it ends.
bool expression_stores(int node);
pos expression_end(int node);

// Expressions of loops whose names are found once on entry (statement.cpp).
// True when it calls nothing and stores at most once: `expression_try`
// can run it.
bool expression_tryable(int node);
// True when its names are bound to records that hold now, found without
// a lookup.
bool expression_bound(int node);
// With its names bound: evaluates it and takes its value as `toptoi`
// would, but leaves `cursor`, `fname` and `lname` to `expression_finish`. False, with
// nothing changed, when its run could record an error (an element out of
// bounds, a store through no lvalue) or change a byte a decoded piece was
// read from: it then runs the ordinary way, which does that.
bool expression_try(int node, word& v);
// `cursor`, `fname` and `lname` as its evaluation leaves them.
void expression_finish(int node);

// The binary operations in the order of the decoded operations: the
// arithmetic, then the relations in the order of `relation`.
enum operation : uint8_t {
  operate_add, operate_subtract, operate_multiply, operate_divide, operate_remainder, operate_relation
};
[[gnu::always_inline]] inline word operate(int op, word a, word b) {
  switch (op) {
    case operate_add: return wrap(int64_t{a} + b);
    case operate_subtract: return wrap(int64_t{a} - b);
    case operate_multiply: return wrap(int64_t{a} * b);
    case operate_divide: return quotient(a, b);
    case operate_remainder: return remainder(a, b);
    default: return relate(static_cast<relation>(op - operate_relation), a, b);
  }
}

// An expression of a fast loop as the loop runs it for as long as its
// names stay bound: the storage of the scalars it reads and writes, the
// record of the array it indexes, taken once on the loop's entry. Each form does what the expression's
// operations do, in their order:
enum quick_form : uint8_t {
  quick_general,        // any other: `expression_try`
  quick_name_k,         // x < 9: a scalar and a constant
  quick_element,        // a(i): an element indexed by a scalar
  quick_name_gets_k,    // k = k + 1: a scalar gets a scalar and a constant
  quick_name_gets_names,  // k = k + p: a scalar gets two scalars
  quick_element_gets_k,   // a(i) = 0: an element indexed by a scalar gets a constant
  quick_gets_k,         // m = 0: a scalar gets a constant
  quick_steps,          // the operations as steps on the storage found
                        // (`quick_step`), run by `quick_run`
};

// One step of an expression's operations with its names' storage taken
// on the loop's entry: a scalar's location and size, an array's record
// (whose address value an assignment to the array's name may change).
struct quick_step {
  uint8_t code;         // what the step does (expression.cpp)
  uint8_t op;           // an `operation`
  uint8_t size, bsize;  // of the scalars at a and b
  word a, b, k;
  const var* array;
};
// Steps of all the expressions of one fast loop, at most.
constexpr int max_quick_steps = 96;

struct quick {
  quick_form form;
  uint8_t op;           // an `operation`
  uint8_t size, bsize, tsize;
  word a, b, t;         // the storage of the scalars read (a, b) and written (t)
  const var* array;
  word k;
  int node;
  const quick_step* steps;  // quick_steps: the first of them
};
// The quick form of expression `node`, its names bound, as a fast loop
// entered now runs it; a form of steps takes them from `room`, `left` of
// them free, and counts down `left` by those it took.
quick expression_quick(int node, quick_step* room, int& left);

// Runs the steps of a quick_steps form: the expression's value in v, or
// false, with nothing done, when a step would need more than the data in
// the buffer and the element in range (`expression_try` then runs it,
// which does the rest).
bool quick_run(const quick_step* steps, word& v);
