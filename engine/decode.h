// The decoded form: what scanning a piece of the text found, kept beside
// the text and used instead of scanning it again. The text stays the
// program: a decoded piece is used only while the bytes it was read from,
// the names it met and the limits it needs are as they were, and it does
// exactly what scanning the text would do; otherwise the text is scanned.
#pragma once

#include "state.h"

// Evaluates the expression at `cursor` from its decoded form, decoding it
// first when it has none: one entry is left on the value stack and
// `cursor`, `fname` and `lname` are where scanning would leave them.
// Decoded are expressions without calls whose assignments all stand at the
// end (a = b = c + d(i)). False, with nothing changed, when the expression
// at `cursor` cannot be run that way now.
bool decoded_asgn();

// Scans that end where the text alone decides: `rem` past line ends and
// comments, `skip` over a block or a parenthesis, `skipst`, and the end
// of a statement (its optional ";", then `rem`).
enum landing_kind { land_rem, land_block, land_paren, land_skipst, land_end, land_kinds };

// Where the scan of kind k from position `from` ended the last time, or
// nopos when that is not known. For `skipst`, `nesting` is how many levels
// deeper than its own the scan went; the landing is not known when that
// would pass the depth limit from the current depth.
pos landing(landing_kind k, pos from, int* nesting = nullptr);

// Records that the scan of kind k from `from` ended at `cursor` having
// read no byte past `reach`, `nesting` levels deeper than its own; a scan
// that was not `clean` (it recorded an error, or could have) is not
// recorded. In the checking build a scan whose landing was `known` runs
// all the same and compares its end with it instead.
void landed(landing_kind k, pos from, pos known, pos reach, int nesting, bool clean = true);

// A function's parameter declarations as binding read them from its text:
// for each declarator without a size ("int a", not "int a(9)") the size of
// its type, its name and where `cursor` stood when it was entered.
constexpr int max_params = 16;
struct parameter {
  int size;
  pos fname, lname, at;
};

// The parameters read from the text at `where` the last time, all of them
// declarators without a size, and in `end` where that scan left `cursor`;
// nullptr when that is not known. `count` is set to their number.
const parameter* params_known(pos where, int& count, pos& end);

// Records the `count` parameters read from `where` to `end`, the scan
// having read no byte past end + 4 (the longest type keyword and the byte
// after it).
void params_read(pos where, const parameter* list, int count, pos end);

// In the checking build: runs `text` with its error report held back and
// undoes what it did, then runs `piece` from the same state, and ends the
// process, naming `what` at `at`, when the two leave anything different.
void run_compared(void (*text)(), void (*piece)(), const char* what, pos at);

// True in the checking build, where every decoded piece is run beside the
// text it stands for and any difference ends the process.
bool checking();

// True while the checking build runs the text for comparison: error
// reports are not printed then, and no decoded piece is used.
extern bool reference_run;

// The shape of a frame: a number that stands for the canonical names and
// classes of its records in order, the same number for the same sequence
// within a run. 0 is the empty frame; -1 a frame whose shape is not kept,
// which no shape equals. The shape after one more record.
int shape_after(int shape, uint64_t key, int cls);

// Forgets every decoded piece (a new run, or bytes they were read from
// changed). The buffer writes call it through `decoded_changed`.
void decoded_forget();
