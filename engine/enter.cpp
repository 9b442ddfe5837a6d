// Running a program text, at the top level and nested; linking it; and
// calling functions and machine calls: argument lists, parameter binding
// and the call's scope.
#include "enter.h"

#include "analyze.h"
#include "host.h"
#include "scan.h"
#include "stack.h"
#include "symbol.h"
#include "utility.h"

namespace {
// A function definition at the top level: records the function, then
// passes over its body. Error 22 when no "[" follows the name.
void define() {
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
  ++vm.cursor;
  skip('[', ']');
}

void globals(int type) {
  do var_alloc(type, 0);
  while (!vm.err && lit(","));
  lit(";");
}

// True when the argument list at `cursor` is empty.
bool no_arguments() {
  if (lit(")")) return true;
  int c = peek(vm.cursor);
  return c == ']' || c == ';' || c == '/' || c == '\n';
}

// Binds the parameter declarations at `cursor` to the `count` arguments
// from stack entry `base` on; returns the number of parameters.
int bind(int base, int count) {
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
      ++n;
    } while (!vm.err && lit(","));
    if (vm.err) return n;
    lit(";");
  }
}
}  // namespace

void run_top() {
  vm.prused = vm.progend;
  vm.cursor = 0;
  link();
  newfun();
  vm.cursor = 0;
  st();
}

word run_nested(pos first, pos last, pos entry, word& offset) {
  const context caller = vm;
  const int fun = vm.curfun;
  vm.bottom = vm.top + 1;
  vm.cursor = first;
  vm.progend = vm.prused = last;
  // The level counts from the link on, so that an error found while
  // linking the text belongs to the nested run too (its report follows
  // the nested runs' setting); no statement runs before prbegin.
  ++vm.applvl;
  link();
  vm.curglobal = vm.curfun;
  vm.cursor = entry;
  newfun();
  if (vm.err == 0) {
    prbegin();
    st();
    prdone();
  }
  --vm.applvl;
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
  int base = vm.top + 1;
  lit("(");
  int count = 0;
  if (!no_arguments()) {
    do {
      asgn();
      ++count;
    } while (!vm.err && lit(","));
    if (vm.err) {
      if (vm.top >= base) vm.top = base - 1;
      pushint(0);
      return;
    }
    lit(")");
  }
  if (where == nopos) {
    MC(count);
    return;
  }
  pos back = vm.cursor;
  vm.cursor = where;
  newfun();
  int params = bind(base, count);
  if (params != count) error(errcode::arg_count);
  if (vm.top >= base) vm.top = base - 1;
  if (!vm.err) st();
  if (vm.leave) {
    pushint(toptoi());
    vm.leave = 0;
  } else {
    pushint(0);
  }
  vm.cursor = back;
  fundon();
}
