// The interpreter's entry: banner, state, IPL load, link, first statement.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "enter.h"
#include "host.h"
#include "state.h"

namespace {
// The two credit lines of the banner.
constexpr const char* credits[2] = {
    "A small procedural language, run straight from its text.",
    "Written by the morvik engineers; free to use and share."};

// Where the command line names the IPL file: the last argument, or the
// last word of the command tail when the arguments are joined by spaces
// and split again at spaces and tabs; nullptr when there is none.
const char* ipl_path(int argc, char** argv) {
  if (argc < 2) return nullptr;
  if (!prof.command_tail) return argv[argc - 1];
  for (int i = argc - 1; i >= 1; --i) {
    const char* a = argv[i];
    size_t end = std::strlen(a);
    while (end > 0 && (a[end - 1] == ' ' || a[end - 1] == '\t')) --end;
    if (end == 0) continue;
    size_t start = end;
    while (start > 0 && a[start - 1] != ' ' && a[start - 1] != '\t') --start;
    static char last[4096];
    size_t n = end - start < sizeof last - 1 ? end - start : sizeof last - 1;
    std::memcpy(last, a + start, n);
    last[n] = 0;
    return last;
  }
  return nullptr;
}
}  // namespace

int main(int argc, char** argv) {
  if (prof.console_setup) {
    console_init();
    std::atexit(console_restore);
  }
  // Runs before console_restore: files first, the console last.
  std::atexit(close_files);
  const char* nl = prof.line_end;
  std::printf("%s%s%s%s%s%s%s", nl, prof.title, nl, credits[0], nl, credits[1], nl);
  reset();
  const char* path = ipl_path(argc, argv);
  ipl(path ? path : prof.default_ipl);
  run_top();
  return 0;
}
