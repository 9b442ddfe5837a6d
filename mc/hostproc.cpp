// The host process's set-up at start: the standard descriptors and the
// signals that ask the process to end.
#include "hostproc.h"

#include "host.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

volatile std::sig_atomic_t caught;

namespace {
void on_signal(int sig) {
  if (caught == 0) caught = sig;
  hook_wanted = 1;
}

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
}  // namespace

void guard_std() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int n = ::open("/dev/null", O_RDWR);
    if (n >= 0 && n != fd) {
      dup2(n, fd);
      ::close(n);
    }
  }
}

void catch_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a waiting read returns with EINTR
  for (int sig : ending_signals) {
    struct sigaction old {};
    sigaction(sig, &sa, &old);
    if (old.sa_handler == SIG_IGN) sigaction(sig, &old, nullptr);
  }
}

bool wait_readable(int fd) {
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int sig : ending_signals) sigaddset(&ending, sig);
  sigprocmask(SIG_BLOCK, &ending, &before);
  bool ready = false;
  while (!caught) {
    pollfd p{fd, POLLIN, 0};
    const int n = ppoll(&p, 1, nullptr, &before);
    if (n > 0 || (n < 0 && errno != EINTR)) {
      ready = true;
      break;
    }
  }
  // A signal that came while the wait found a byte is still held back:
  // letting it in runs its handler here, before the byte is read.
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return ready && !caught;
}

void end_by_signal(int sig) {
  struct rlimit core {};
  if (getrlimit(RLIMIT_CORE, &core) == 0) {
    core.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &core);
  }
  std::signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(sig);
  _exit(128 + sig);
}
