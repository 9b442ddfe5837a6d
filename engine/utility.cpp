// Errors: the first error code of a run, its position, and the Linux
// build's error report.
#include "utility.h"

#include <cstdio>

#include "stack.h"
#include "state.h"

namespace {
// Bytes of text the error report shows from the error position on.
constexpr int report_span = 80;
}  // namespace

void report_bytes(int p, int n) {
  for (int i = 0; i < n; ++i) {
    if (!inbuf(p + i)) break;
    std::putchar(pr[p + i]);
  }
}

word error(word code) {
  if (err != 0) return 0;
  err = code;
  errat = cursor;
  if (prof.report_errors) {
    std::printf("%s%d%s", "Error ", static_cast<int>(code), "\n");
    report_bytes(errat, report_span);
    std::putchar('\n');
  }
  return 0;
}

void mcerror(int count) {
  for (int i = 0; i < count; ++i) pop();
  error(24);
  pushint(0);
}
