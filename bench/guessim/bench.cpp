// Benchmark of guessim on a fixed clock, each run in a child process of its
// own: 200 entropy games played by the program and by the literal game, and
// 10 000 entropy games played by the program. Prints each run's CPU and
// wall-clock time and peak memory, the ratio of the 200-game CPU times, and
// whether the two 200-game reports are the same; exits 1 when they differ.
#include "fixedclock.h"
#include "guessim.h"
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

namespace {

constexpr std::time_t seed = 1700000000;

struct Measure {
  double cpu, wall, peakmib;
};

double seconds(const timeval &t) { return t.tv_sec + t.tv_usec / 1e6; }

// Runs run("guessim -num games") in a child whose standard output goes to
// path.
Measure measure(int (*run)(int, char **), const char *games, const char *path) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    close(fd);
    fixednow = seed;
    std::string name = "guessim", num = "-num", count = games;
    char *argv[] = {name.data(), num.data(), count.data(), nullptr};
    run(3, argv);
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return {seconds(ru.ru_utime) + seconds(ru.ru_stime), took.count(),
          ru.ru_maxrss / 1024.0};
}

void show(const char *what, const Measure &m) {
  std::printf("%-16s cpu %9.4f s  wall %9.4f s  peak %6.1f MiB\n", what, m.cpu,
              m.wall, m.peakmib);
  std::fflush(stdout);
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
  const char *longout = "guessim-bench-10000.txt";
  std::printf("guessim: entropy games, clock fixed at %lld\n",
              static_cast<long long>(seed));
  std::fflush(stdout);
  Measure fast = measure(guessim, "200", fastout);
  show("200 fast:", fast);
  Measure slow = measure(literal::run, "200", literalout);
  show("200 literal:", slow);
  Measure many = measure(guessim, "10000", longout);
  show("10000 fast:", many);
  std::printf("ratio: %.0f x faster in CPU time (target 1000 x)\n",
              slow.cpu / fast.cpu);
  std::printf("10000 games: %.3f s of CPU time (target under 1 s)\n", many.cpu);
  std::printf("peak memory at most 64 MiB: %s\n",
              fast.peakmib <= 64 && many.peakmib <= 64 ? "yes" : "NO");
  std::string a = slurp(fastout), b = slurp(literalout);
  bool same = !a.empty() && a == b;
  std::printf("reports: %s (%zu bytes)\n", same ? "identical" : "DIFFERENT",
              a.size());
  return same ? 0 : 1;
}
