// Benchmark of guessim: 200 entropy games on a fixed clock, played by the
// program and by the literal game, each in a child process of its own. Prints
// both times, their ratio, each one's peak memory, and whether the reports
// are the same; exits 1 when they differ.
#include "fixedclock.h"
#include "literal.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The program's main, renamed in the build that the benchmark links.
int guessim_main(int argc, char **argv);

namespace {

constexpr std::time_t seed = 1700000000;

struct Measure {
  double seconds;
  double peakmib;
};

// Runs run("guessim -num 200") in a child whose standard output goes to path.
Measure measure(int (*run)(int, char **), const char *path) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    close(fd);
    fixednow = seed;
    char name[] = "guessim", num[] = "-num", count[] = "200";
    char *argv[] = {name, num, count, nullptr};
    run(3, argv);
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return {took.count(), ru.ru_maxrss / 1024.0};
}

std::string slurp(const char *path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

} // namespace

int main() {
  const char *fastout = "guessim-bench-fast.txt";
  const char *literalout = "guessim-bench-literal.txt";
  std::printf("guessim: 200 entropy games, clock fixed at %lld\n",
              static_cast<long long>(seed));
  std::fflush(stdout);
  Measure fast = measure(guessim_main, fastout);
  std::printf("fast:    %9.3f s  peak %6.1f MiB\n", fast.seconds, fast.peakmib);
  std::fflush(stdout);
  Measure slow = measure(literal::run, literalout);
  std::printf("literal: %9.3f s  peak %6.1f MiB\n", slow.seconds, slow.peakmib);
  std::printf("ratio:   %9.1f x faster (target 50 x, peak at most 64 MiB)\n",
              slow.seconds / fast.seconds);
  std::string a = slurp(fastout), b = slurp(literalout);
  bool same = !a.empty() && a == b;
  std::printf("reports: %s (%zu bytes)\n", same ? "identical" : "DIFFERENT",
              a.size());
  return same ? 0 : 1;
}
