// The check of a program: its link as run mode links it, then a walk of
// its functions with the scanner, and the findings read from both.
#include "outline.h"

#include <algorithm>

#include "analyze.h"
#include "enter.h"
#include "host.h"
#include "scan.h"
#include "symbol.h"
#include "utility.h"

outline ol;

namespace {
// Set while a link pass records into `ol`.
bool noting;

int add_item(const item& it) {
  if (ol.nitems == max_items) {
    ol.truncated = true;
    return -1;
  }
  ol.items[ol.nitems] = it;
  return ol.nitems++;
}

void add_finding(finding_kind kind, word code, pos at, int u) {
  if (ol.nfound == max_findings) {
    ol.truncated = true;
    return;
  }
  ol.found[ol.nfound++] = finding{kind, code, at, u};
}
}  // namespace

void note_function(pos name, pos name_last, pos params, pos body, pos body_end) {
  if (!noting) return;
  add_item(item{item_kind::function, 0, false, vm.curfun, -1, name, name_last, params, body, body_end, 0});
}

void note_global(int type) {
  if (!noting || vm.err || vm.nxtvar == 0) return;
  const var& r = vm.varb[vm.nxtvar - 1];
  add_item(item{item_kind::global, static_cast<char>(type), r.cls == 1, vm.curfun, -1, vm.fname, vm.lname, nopos,
                nopos, nopos, 0});
}

namespace {
// The statement keywords; "int" and "char" begin a declaration.
constexpr const char* keywords[] = {"int", "char", "if", "else", "while", "for", "return", "break"};

// A name that the run takes for the machine call: "M" first, "C" last.
bool names_machine_call(pos first, pos last) { return peek(first) == 'M' && peek(last) == 'C'; }

// Walks the text from `from` to before `to` with the scanner: the names
// after "int" and "char" are declared (parameters or locals of function
// `owner`), the other names are uses; a use followed by "(" on its line
// is a call whose arguments are counted at the commas of its own level.
class walker {
 public:
  walker(int owner, item_kind declares, bool uses) : owner_(owner), declares_(declares), uses_(uses) {}

  void walk(pos from, pos to) {
    vm.cursor = from;
    for (;;) {
      const pos before = vm.cursor;
      rem();
      if (vm.cursor >= to || vm.cursor > vm.progend) break;
      if (nopen_ && crossed(before, vm.cursor)) unsure_all();
      token(vm.cursor);
      if (stop_) break;
    }
    unsure_all();
    nopen_ = 0;
  }

  int declared() const { return declared_; }

 private:
  // True when the bytes passed from `a` to `b` hold a line end or a
  // comment: an argument list that spans them is not counted.
  static bool crossed(pos a, pos b) {
    for (pos p = a; p < b; ++p)
      if (peek(p) == '\n' || peek(p) == '/') return true;
    return false;
  }

  void unsure_all() {
    for (int i = 0; i < nopen_; ++i) ol.uses[open_[i].use].plain = false;
  }

  void seen() {
    if (nopen_) open_[nopen_ - 1].seen = true;
  }

  void token(pos at) {
    const int pending_call = pending_call_;
    const bool pending_size = pending_size_;
    pending_call_ = -1;
    pending_size_ = false;
    if (decl_ == after_declarator) {
      // A declaration goes on only at a ",".
      decl_ = none;
      if (depth_ == 0 && peek(at) == ',') {
        ++vm.cursor;
        decl_ = declaring;
        return;
      }
    }
    for (int k = 0; k < static_cast<int>(std::size(keywords)); ++k) {
      if (lit(keywords[k])) {
        seen();
        decl_ = k <= 1 && depth_ == 0 ? declaring : none;
        type_ = k == 0 ? 'I' : 'C';
        return;
      }
    }
    if (symname()) {
      seen();
      if (decl_ == declaring) {
        decl_ = after_declarator;
        ++declared_;
        const int i = add_item(item{declares_, type_, next() == '(', -1, owner_, vm.fname, vm.lname, nopos, nopos,
                                    nopos, 0});
        pending_size_ = i >= 0 && ol.items[i].array;
        return;
      }
      if (uses_) name_used();
      return;
    }
    const int c = peek(at);
    if (c == '"' || c == '\'' || in_class(c, cc_digit)) {
      seen();
      if (match_const() == 0 && vm.err) {
        // The quote is not closed before the text's end: nothing after it
        // reads as it would in a run.
        vm.err = 0;
        add_finding(finding_kind::unclosed, 0, at, -1);
        stop_ = true;
      }
      return;
    }
    ++vm.cursor;
    switch (c) {
      case '(':
        seen();
        ++depth_;
        if (pending_call >= 0 && nopen_ < max_open) {
          open_[nopen_++] = call{pending_call, depth_, 0, false};
        } else if (pending_call >= 0) {
          ol.uses[pending_call].plain = false;
        }
        if (pending_size) size_depth_ = depth_;
        break;
      case ')':
        if (nopen_ && open_[nopen_ - 1].depth == depth_) close_call();
        if (size_depth_ == depth_) {
          size_depth_ = -1;
          decl_ = after_declarator;
        }
        if (depth_ > 0) --depth_;
        break;
      case ',':
        if (nopen_ && open_[nopen_ - 1].depth == depth_) {
          call& k = open_[nopen_ - 1];
          if (!k.seen) ol.uses[k.use].plain = false;
          ++k.commas;
          k.seen = false;
        } else {
          seen();
        }
        break;
      case ';':
      case '[':
      case ']':
        // A statement's end or a block: every "(" still open ends here.
        unsure_all();
        nopen_ = 0;
        depth_ = 0;
        size_depth_ = -1;
        decl_ = none;
        break;
      default: seen(); break;
    }
  }

  void close_call() {
    const call k = open_[--nopen_];
    use& u = ol.uses[k.use];
    if (k.commas > 0 && !k.seen) u.plain = false;
    u.args = k.commas == 0 && !k.seen ? 0 : k.commas + 1;
  }

  void name_used() {
    if (ol.nuses == max_uses) {
      ol.truncated = true;
      return;
    }
    const int i = ol.nuses++;
    use& u = ol.uses[i];
    u = use{vm.fname, vm.lname, owner_, nopen_ ? open_[nopen_ - 1].use : -1, -1, true, -1};
    // What the run does after a function's name: "(" opens its argument
    // list; ")", "]", ";", "/" or a line end mean none; anything else is
    // an argument list without parentheses, which is not counted here.
    const int c = next();
    if (c == '(')
      pending_call_ = i;
    else if (c == ')' || c == ']' || c == ';' || c == '/' || c == '\n')
      u.args = 0;
  }

  struct call {
    int use;
    int depth;
    int commas;
    bool seen;  // something stands in the argument since the "(" or the last ","
  };
  static constexpr int max_open = 64;

  const int owner_;
  const item_kind declares_;
  const bool uses_;
  enum { none, declaring, after_declarator } decl_ = none;
  char type_ = 'I';
  int declared_ = 0;
  int depth_ = 0;
  int size_depth_ = -1;
  int pending_call_ = -1;
  bool pending_size_ = false;
  bool stop_ = false;
  call open_[max_open];
  int nopen_ = 0;
};

// Walks a function's statements as a run passes over statements it does
// not execute (`skipst`), but into every block, "if" branch and loop
// body: a "break" that no loop of the function holds and a statement
// after a "return" in the same block are warnings. Expression, "return"
// and "break" statements are passed with `skipst` itself.
class structure {
 public:
  // The body whose "[" is at `body`; false when the walk met an error or
  // went too deep, and stopped.
  bool walk(pos body) {
    vm.cursor = body + 1;
    block(false, 0);
    const bool ok = !vm.err && !stop_;
    vm.err = 0;
    return ok;
  }

 private:
  // The statements of a block from `cursor` to its "]".
  void block(bool in_loop, int level) {
    bool after_return = false;
    pos return_at = nopos;
    for (;;) {
      rem();
      if (stop_ || vm.err || vm.cursor > vm.progend) return;
      if (lit("]")) {
        rem();
        return;
      }
      const pos start = vm.cursor;
      // A quote between the two may hide the return's real end: no warning.
      if (after_return && !quoted(return_at, start)) {
        add_finding(finding_kind::after_return, 0, start, -1);
        after_return = false;
      }
      bool was_return = false;
      statement(in_loop, level + 1, was_return);
      if (was_return) {
        after_return = true;
        return_at = start;
      }
    }
  }

  void statement(bool in_loop, int level, bool& was_return) {
    if (level > max_level) {
      stop_ = true;
      return;
    }
    rem();
    const pos start = vm.cursor;
    if (lit("[")) {
      block(in_loop, level);
    } else if (lit("if")) {
      if (lit("(")) skip('(', ')');
      bool ignored = false;
      statement(in_loop, level + 1, ignored);
      if (lit("else")) statement(in_loop, level + 1, ignored);
    } else if (lit("while") || lit("for")) {
      if (lit("(")) skip('(', ')');
      bool ignored = false;
      statement(true, level + 1, ignored);
    } else {
      was_return = lit("return");
      if (!was_return && lit("break") && !in_loop) add_finding(finding_kind::stray_break, 0, start, -1);
      vm.cursor = start;
      skipst();
    }
  }

  static bool quoted(pos a, pos b) {
    for (pos p = a; p < b; ++p)
      if (peek(p) == '"' || peek(p) == '\'') return true;
    return false;
  }

  static constexpr int max_level = 1000;
  bool stop_ = false;
};

// The names of the program's scope and of the library, by canonical key,
// each key's first record in the order a lookup meets them.
struct keyed {
  uint64_t key;
  int rank;  // 0 the program's scope, 1 the library
  int item;
};
keyed scope_names[max_items];
int nscope;

uint64_t key_of(const item& it) { return name_key(it.name, it.name_last); }

void index_scopes() {
  nscope = 0;
  for (int i = 0; i < ol.nitems; ++i) {
    const item& it = ol.items[i];
    if (it.owner >= 0) continue;
    if (it.frame == ol.program_frame)
      scope_names[nscope++] = keyed{key_of(it), 0, i};
    else if (it.frame == 0)
      scope_names[nscope++] = keyed{key_of(it), 1, i};
  }
  std::sort(scope_names, scope_names + nscope, [](const keyed& a, const keyed& b) {
    if (a.key != b.key) return a.key < b.key;
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.item < b.item;
  });
}

int in_scopes(uint64_t key) {
  const keyed* k = std::lower_bound(scope_names, scope_names + nscope, key,
                                    [](const keyed& a, uint64_t b) { return a.key < b; });
  return k != scope_names + nscope && k->key == key ? k->item : -1;
}

// The item a use names, searched as a lookup searches: the function's
// own parameters and locals (declared anywhere in it), then the
// program's scope, then the library's. -2 for the machine call.
int resolve_use(const use& u, int first_local, int last_local) {
  if (names_machine_call(u.name, u.name_last)) return -2;
  const uint64_t key = name_key(u.name, u.name_last);
  for (int i = first_local; i <= last_local; ++i)
    if (ol.items[i].owner == u.owner && key_of(ol.items[i]) == key) return i;
  return in_scopes(key);
}

// Walks the parameters of function item f: gives their count.
int walk_parameters(int f, bool locals) {
  const item& fn = ol.items[f];
  walker w(f, item_kind::parameter, false);
  if (!locals) {
    const int mark = ol.nitems;
    w.walk(fn.params, fn.body);
    ol.nitems = mark;  // the library's parameters are counted, not kept
    return w.declared();
  }
  w.walk(fn.params, fn.body);
  return w.declared();
}

// `linked`: the link went through the whole text, so every global and
// function is known and a name found nowhere is declared nowhere.
void find_calls_and_names(bool linked) {
  for (int u = 0; u < ol.nuses; ++u) {
    const use& x = ol.uses[u];
    // An argument list holding a call without parentheses or a name that
    // nothing declares is not counted: the run may read it otherwise, or
    // stop in it first.
    if ((x.resolved == -1 || (x.resolved >= 0 && ol.items[x.resolved].kind == item_kind::function && x.args < 0)))
      for (int p = x.parent; p >= 0; p = ol.uses[p].parent) ol.uses[p].plain = false;
    if (x.resolved == -1 && linked) add_finding(finding_kind::undeclared, 0, x.name_last + 1, u);
  }
  for (int u = 0; u < ol.nuses; ++u) {
    const use& x = ol.uses[u];
    if (x.resolved < 0 || x.args < 0 || !x.plain) continue;
    const item& fn = ol.items[x.resolved];
    if (fn.kind != item_kind::function || fn.nparams == x.args) continue;
    // A run records the error where the binding of the parameters stops:
    // at the body of the program's function; in the library, the run
    // shows the program's call instead.
    const pos at = fn.frame == 0 ? x.name : fn.body;
    bool again = false;
    for (int i = 0; i < ol.nfound; ++i)
      if (ol.found[i].kind == finding_kind::arg_count && ol.found[i].at == at) again = true;
    if (!again) add_finding(finding_kind::arg_count, static_cast<word>(errcode::arg_count), at, u);
  }
}
}  // namespace

int check_program(const char* ipl_path, const uint8_t* text, int64_t n) {
  reset();
  ol.nitems = ol.nuses = ol.nfound = 0;
  ol.truncated = false;
  ol.size = ol.room = 0;
  ol.first = ol.last = nopos;
  ol.program_frame = -1;
  noting = true;
  ipl(ipl_path);
  link_top();
  // The program's link runs nothing: a global's size that calls a
  // function or makes a machine call stops it.
  refuse_runs(true);
  // The runner's own errors go unreported, as in its run.
  report_nested(false);
  // The runner keeps the program in its array "text"; without one the
  // program goes after the IPL file's storage.
  pos at = vm.prused + 1;
  int64_t room = int64_t{vm.storage_top} - at;
  const int r = lookup("text", 4);
  if (r >= 0 && vm.varb[r].cls == 1) {
    at = pos_of(vm.varb[r].value);
    room = vm.varb[r].len - 1;
  }
  int64_t kept = 0;
  for (int64_t i = 0; i < n; ++i) {
    if (text[i] == 0 || text[i] == '\r') continue;
    if (kept < room) poke(at + static_cast<pos>(kept), text[i]);
    ++kept;
  }
  ol.size = kept;
  ol.room = room;
  if (kept > room) {
    noting = false;
    refuse_runs(false);
    add_finding(finding_kind::too_big, -1, 0, -1);
    return 1;
  }
  if (kept == 0) {
    noting = false;
    refuse_runs(false);
    return 0;
  }
  if (peek(at + static_cast<pos>(kept) - 1) != '\n') poke(at + static_cast<pos>(kept++), '\n');
  ol.first = at;
  ol.last = at + static_cast<pos>(kept) - 1;
  const int library_items = ol.nitems;
  link_nested(ol.first, ol.last);
  noting = false;
  refuse_runs(false);
  ol.program_frame = vm.curglobal;
  const bool linked = vm.err == 0;
  if (vm.err == static_cast<word>(errcode::aborted))
    // Stopped in a function the size calls: at the program's call.
    add_finding(finding_kind::runs_code, 0,
                vm.errat >= ol.first && vm.errat <= ol.last ? vm.errat : vm.errcall != nopos ? vm.errcall : ol.first, -1);
  else if (vm.err)
    add_finding(finding_kind::link_error, vm.err, vm.errat, -1);
  vm.err = 0;
  const int functions = ol.nitems;
  index_scopes();
  for (int f = 0; f < functions; ++f) {
    item& fn = ol.items[f];
    if (fn.kind != item_kind::function) continue;
    if (fn.frame == 0) {
      fn.nparams = walk_parameters(f, false);
    } else if (f >= library_items && fn.frame == ol.program_frame) {
      const int first_local = ol.nitems;
      const int first_use = ol.nuses;
      ol.items[f].nparams = walk_parameters(f, true);
      walker(f, item_kind::local, true).walk(ol.items[f].body + 1, ol.items[f].body_end);
      structure().walk(ol.items[f].body);
      // Resolved against the function's own parameters and locals.
      for (int u = first_use; u < ol.nuses; ++u)
        ol.uses[u].resolved = resolve_use(ol.uses[u], first_local, ol.nitems - 1);
    }
  }
  find_calls_and_names(linked);
  // By position, findings at one position in the order they were made.
  for (int i = 1; i < ol.nfound; ++i)
    for (int j = i; j > 0 && ol.found[j - 1].at > ol.found[j].at; --j) std::swap(ol.found[j - 1], ol.found[j]);
  int errors = 0;
  for (int i = 0; i < ol.nfound; ++i) errors += ol.found[i].error();
  return errors;
}
