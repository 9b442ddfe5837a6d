// Running a program text, at the top level and nested; linking it; and
// calling functions and machine calls: argument lists, parameter binding
// and the call's scope.
#include "enter.h"

#include <cstring>

#include "analyze.h"
#include "decoded/decoded.h"
#include "host.h"
#include "rules.h"
#include "outline.h"
#include "scan.h"
#include "stack.h"
#include "symbol.h"
#include "utility.h"

namespace {
// A function definition at the top level: records the function, then
// passes over its body. Error 22 when no "[" follows the name.
void define() {
  const pos name = vm.fname, name_last = vm.lname, params = vm.cursor;
  var tmpl{};
  tmpl.cls = fun_class;
  tmpl.size = static_cast<uint8_t>(prof.int_width);
  tmpl.len = 1;
  tmpl.value = addr_of(vm.cursor);
  newvar(tmpl);
  while (vm.cursor < vm.progend && peek(vm.cursor) != '[') ++vm.cursor;
  if (vm.cursor > vm.progend || peek(vm.cursor) != '[') {
    error(errcode::no_body);
    return;
  }
  const pos body = vm.cursor++;
  if (skip('[', ']') && !vm.err) note_function(name, name_last, params, body, vm.cursor - 1);
}

void globals(int type) {
  do {
    var_alloc(type, 0);
    note_global(type);
  } while (!vm.err && lit(","));
  lit(";");
}

// True when the argument list at `cursor` is empty.
bool no_arguments() {
  if (lit(")")) return true;
  int c = peek(vm.cursor);
  return c == ']' || c == ';' || c == '/' || c == '\n';
}

// True when the declarator just entered had no size: `cursor` stands on
// the first byte after the blanks behind its name, and that is no "(".
bool sizeless() {
  pos p = vm.lname + 1;
  while (in_class(peek(p), cc_blank)) ++p;
  return p == vm.cursor && peek(p) != '(';
}

// Binds the parameter declarations at `cursor` to the `count` arguments
// from stack entry `base` on; returns the number of parameters. While all
// of them are declarators without a size, each is noted in `seen` (up to
// max_params) and `plain` stays set.
int bind_text(int base, int count, parameter* seen, bool& plain) {
  int n = 0;
  for (;;) {
    rem();
    int type;
    if (lit("int"))
      type = 'I';
    else if (lit("char"))
      type = 'C';
    else
      return n;
    do {
      setarg(type, n < count ? base + n : -1);
      if (plain && !vm.err && n < max_params && sizeless())
        seen[n] = parameter{type == 'C' ? 1 : prof.int_width, vm.fname, vm.lname, vm.cursor, 0, 0, 0};
      else
        plain = false;
      ++n;
    } while (!vm.err && lit(","));
    if (vm.err) return n;
    lit(";");
  }
}

// Enters the parameters of `list` as records of the frame being filled,
// from `nxtvar` and `prused` on, each holding argument n of the `count`
// from stack entry `base` on (0 past them), read as the text's
// declarations read it. The caller has checked that the records and
// the storage are there.
inline void enter_params(const parameter* list, int params, int base, int count) {
  for (int n = 0; n < params; ++n) {
    const parameter& p = list[n];
    var& v = vm.varb[vm.nxtvar++];
    std::memcpy(v.name, &p.key, 8);
    v.cls = 0;
    v.size = static_cast<uint8_t>(p.size);
    v.len = 1;
    const pos at = vm.prused + 1;
    v.value = addr_of(at);
    vm.prused += p.size;
    word arg = 0;
    if (n < count && base + n <= vm.top) {
      const entry& a = vm.stackb[base + n];
      arg = a.lvalue == 'L' ? load(a.value, a.cls, a.size) : a.value;
    }
    pokeint(at, arg, p.size);
  }
}

// Enters the parameters in the fresh frame just opened, all of them at
// once, as `newvar` enters them one by one: their records, their storage
// from `prused` on, each holding its argument's datum read as it is
// entered, and the frame's last record, shape and stamp. False, with
// nothing done, when a record or the storage would run out (one of the
// declarations then records the error).
bool bind_fresh(const parameter* list, int params, int base, int count) {
  frame& f = vm.funb[vm.curfun];
  if (vm.failed_opens > 0 || f.shape != 0 || f.first != vm.nxtvar || vm.nxtvar + params > prof.var_records)
    return false;
  if (params > 0 && int64_t{vm.prused} + list[params - 1].room > vm.storage_top) return false;
  enter_params(list, params, base, count);
  vm.names_epoch += static_cast<uint64_t>(params);
  if (params > 0) {
    f.last = vm.nxtvar - 1;
    f.shape = list[params - 1].shape;
    f.stamp = vm.frame_stamps += static_cast<uint64_t>(params);
    vm.fname = list[params - 1].fname;
    vm.lname = list[params - 1].lname;
  }
  return true;
}

// Binds the parameters as the text declares them, from what reading them
// found before: each is entered with `cursor`, `fname` and `lname` where
// the text leaves them, and the first that fails ends the binding there.
int bind_known(const parameter* list, int params, pos end, int base, int count) {
  if (bind_fresh(list, params, base, count)) {
    vm.cursor = end;
    return params;
  }
  for (int n = 0; n < params;) {
    const parameter& p = list[n];
    vm.cursor = p.at;
    vm.fname = p.fname;
    vm.lname = p.lname;
    const int arg = n < count ? base + n : -1;
    var tmpl{};
    tmpl.cls = 0;
    tmpl.len = 1;
    tmpl.size = static_cast<uint8_t>(p.size);
    tmpl.value = arg >= 0 && arg <= vm.top ? datum(vm.stackb[arg]) : 0;
    newvar(tmpl);
    ++n;
    if (vm.err) return n;
  }
  vm.cursor = end;
  return params;
}

// Opens the call's scope and binds its parameters in one step, when the
// parameters at `where` were read before and the frame table, the
// variable table and the storage all have room for them: what `newfun`
// and binding from the text would do, the frame's fields and the counts
// of the changes set once to where the text's steps leave them, each
// argument's datum read as its parameter is entered. False, with nothing
// done, when the call must open and bind step by step; `params` is set
// to the parameters bound.
bool open_bound(pos where, int base, int count, int& params) {
  pos end;
  const parameter* list = vm.err ? nullptr : params_known(where, params, end);
  if (!list || vm.failed_opens > 0 || vm.curfun + 1 >= prof.frame_records ||
      vm.nxtvar + params > prof.var_records ||
      (params > 0 && int64_t{vm.prused} + list[params - 1].room > vm.storage_top))
    return false;
  auto open = [&] {
    frame& f = vm.funb[++vm.curfun];
    f.first = vm.nxtvar;
    f.cache = -1;
    f.mark = vm.prused;
    enter_params(list, params, base, count);
    f.last = vm.nxtvar - 1;
    vm.names_epoch += 1 + static_cast<uint64_t>(params);
    f.stamp = vm.frame_stamps += 1 + static_cast<uint64_t>(params);
    if (params > 0) {
      f.shape = list[params - 1].shape;
      vm.fname = list[params - 1].fname;
      vm.lname = list[params - 1].lname;
    } else {
      f.shape = 0;
    }
    vm.cursor = end;
  };
  if constexpr (checking_build) {
    parameter seen[max_params];
    bool plain = true;
    int by_text = -1;
    use_piece(
        [&] {
          newfun();
          by_text = bind_text(base, count, seen, plain);
        },
        open, "a call's scope and parameters", where);
    if (by_text >= 0 && by_text != params) disagree("the number of parameters", where);
  } else {
    open();
  }
  return true;
}

// `bind_text` at `cursor`, or what it would do from the parameters read
// there before. Only a binding that starts with no error is recorded or
// replaced: one that does runs from the text.
int bind(int base, int count) {
  const pos where = vm.cursor;
  parameter seen[max_params];
  bool plain = !vm.err;
  int params;
  pos end;
  if (const parameter* list = plain ? params_known(where, params, end) : nullptr) {
    // A binding inside a comparison already under way runs its decoded
    // side alone (the outer comparison judges it), so the text's count
    // is there to compare only when the text's side ran.
    int bound = 0, by_text = -1;
    use_piece([&] { by_text = bind_text(base, count, seen, plain); },
              [&] { bound = bind_known(list, params, end, base, count); }, "parameters", where);
    if (checking_build && by_text >= 0 && bound != by_text) disagree("the number of parameters", where);
    return bound;
  }
  const int n = bind_text(base, count, seen, plain);
  if (plain && !vm.err) params_read(where, seen, n, vm.cursor);
  return n;
}
}  // namespace

namespace {
// A text whose first line begins with "#!", the line that names the
// program a script runs with, is read from that line's end on, as if the
// line were empty: gives where the text from p on is read.
pos start_of(pos p) {
  if (p + 1 > vm.progend || peek(p) != '#' || peek(p + 1) != '!') return p;
  while (p < vm.progend && peek(p) != '\n') ++p;
  return p;
}
}  // namespace

void link_top() {
  vm.prused = vm.progend;
  vm.cursor = start_of(0);
  link();
}

void run_top() {
  link_top();
  newfun();
  vm.cursor = start_of(0);
  st();
}

void link_nested(pos first, pos last) {
  vm.bottom = vm.top + 1;
  vm.first = first;
  vm.progend = vm.prused = last;
  vm.cursor = start_of(first);
  // The level counts from the link on, so that an error found while
  // linking the text belongs to the nested run too (its report follows
  // the nested runs' setting); no statement runs before prbegin.
  ++vm.applvl;
  hook_update();
  link();
  vm.curglobal = vm.curfun;
}

word run_nested(pos first, pos last, pos entry, word& offset) {
  const context caller = vm;
  const int fun = vm.curfun;
  link_nested(first, last);
  vm.cursor = entry == first ? start_of(first) : entry;
  newfun();
  if (vm.err == 0) {
    prbegin();
    st();
    prdone();
  }
  --vm.applvl;
  hook_update();
  close_to(fun);
  const word code = vm.err;
  offset = wrap(int64_t{code ? vm.errat : vm.cursor} - first);
  static_cast<context&>(vm) = caller;
  vm.err = 0;
  return code;
}

void link() {
  newfun();
  while (vm.cursor < vm.progend - 1 && !vm.err) {
    rem();
    if (vm.cursor >= vm.progend - 1) return;
    if (lit("["))
      skip('[', ']');
    else if (lit("int"))
      globals('I');
    else if (lit("char"))
      globals('C');
    else if (lit("endlibrary"))
      newfun();
    else if (symname())
      define();
    else
      error(errcode::top_item);
  }
}

void setarg(int type, int arg) {
  var_alloc(type, arg >= 0 && arg <= vm.top ? datum(vm.stackb[arg]) : 0);
}

void enter(pos where) {
  // `name_factor` calls with the function's name scanned last.
  const pos name = vm.fname;
  const int base = vm.top + 1;
  lit("(");
  if (no_arguments()) return enter_call(name, where, base, 0);
  asgn();
  enter_args(name, where, base, 1);
}

void enter_args(pos name, pos where, int base, int count) {
  while (!vm.err && lit(",")) {
    asgn();
    ++count;
  }
  if (vm.err) {
    if (vm.top >= base) vm.top = base - 1;
    pushint(0);
    return;
  }
  lit(")");
  enter_call(name, where, base, count);
}

void enter_call(pos name, pos where, int base, int count) {
  if (where == nopos) {
    MC(count);
    return;
  }
  pos back = vm.cursor;
  vm.cursor = where;
  int params;
  if (!open_bound(where, base, count, params)) {
    newfun();
    params = bind(base, count);
  }
  if (params != count) error(errcode::arg_count);
  if (vm.top >= base) vm.top = base - 1;
  if (!vm.err) st();
  if (vm.err && vm.errcall == nopos && name >= vm.first && name <= vm.progend) vm.errcall = name;
  if (vm.leave) {
    // The returned value becomes the call's result in its place: what
    // popping it as an int and pushing that does.
    if (vm.top >= vm.bottom) {
      entry& r = vm.stackb[vm.top];
      r = entry{0, 'A', static_cast<uint8_t>(prof.int_width), r.lvalue == 'L' ? load(r.value, r.cls, r.size) : r.value};
    } else {
      pushint(toptoi());
    }
    vm.leave = 0;
  } else {
    pushint(0);
  }
  if (vm.returns_watched) returned();
  vm.cursor = back;
  fundon();
}
