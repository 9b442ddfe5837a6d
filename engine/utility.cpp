// Errors: the first error code of a run, its position, and the Linux
// build's error report.
#include "utility.h"

#include <cstdio>

#include "decoded/decoded.h"
#include "host.h"
#include "stack.h"
#include "state.h"

namespace {
// Bytes of text the error report shows from the error position on.
constexpr int report_span = 80;
}  // namespace

bool report_nested(bool on) {
  bool was = vm.nested_report;
  vm.nested_report = on;
  return was;
}

void report_bytes(int p, int n) {
  if (!inbuf(p)) return;
  const int k = n < prof.buffer_size - p ? n : prof.buffer_size - p;
  console_out(reinterpret_cast<const char*>(bytes(p, k)), k);
}

word error(errcode code) {
  if (vm.err != 0) return 0;
  vm.err = static_cast<word>(code);
  vm.errat = vm.cursor;
  vm.errcall = nopos;
  // The checking build's second run of a piece prints no second report.
  if (prof.report_errors && (vm.nested_report || vm.applvl == 0) && !reference_run) {
    char head[24];
    const int k = std::snprintf(head, sizeof head, "%s%d%s", "Error ", static_cast<int>(vm.err), "\n");
    console_out(head, k);
    report_bytes(vm.errat, report_span);
    console_out("\n", 1);
  }
  return 0;
}

std::string_view error_text(word code) {
  for (const errinfo& e : error_list)
    if (static_cast<word>(e.code) == code) return e.text;
  return "unknown error";
}

place place_of(pos p, pos first, pos last) {
  if (p > last) p = last;
  place at{1, 1};
  pos start = first;
  for (pos q = first; q < p; ++q) {
    if (peek(q) != '\n') continue;
    ++at.line;
    start = q + 1;
  }
  for (pos q = start; q < p; ++q) at.column += !prof.utf8_console || (peek(q) & 0xc0) != 0x80;
  return at;
}

namespace {
void say_err(std::string_view s) { console_err(s.data(), static_cast<int>(s.size())); }
}  // namespace

void report_top(const char* file) {
  if (!prof.report_errors) return;
  const place at = place_of(vm.errat, 0, vm.progend);
  const std::string_view text = error_text(vm.err);
  char where[64];
  std::snprintf(where, sizeof where, ":%d:%d: error %d: ", at.line, at.column, static_cast<int>(vm.err));
  say_err(file);
  say_err(where);
  say_err(text);
  say_err("\n");
  if (vm.err != static_cast<word>(errcode::top_item) && vm.err != static_cast<word>(errcode::undeclared)) return;
  say_err("hint: a program file runs with the library: ");
  say_err(prof.program);
  say_err(" -r ");
  say_err(file);
  say_err("\n");
}

void mcerror(int count) {
  for (int i = 0; i < count; ++i) pop();
  error(errcode::bad_mc);
  pushint(0);
}
