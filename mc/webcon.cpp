// The browser's console: output and keys through the page's worker, and
// the line mode of service 15 and of the Linux build's character reads.
#include "webcon.h"

#include <cstdio>
#include <cstring>

namespace {
// Standard output, which carries the banner and the messages, goes out
// byte by byte as the console does, so the two keep their order.
struct stdout_setup {
  stdout_setup() { std::setvbuf(stdout, nullptr, _IONBF, 0); }
} setup;

// The line read last, with its line feed, and how much of it is taken.
uint8_t line[512];
int line_len, line_at;
// Stop, once a call has found it pressed.
bool stop;
// The end of the input, once Ctrl-D has given it: a terminal's input,
// like a pipe's, stays ended.
bool ended;
constexpr int end_key = 4;

void echo(const char* s) { con_write(reinterpret_cast<const uint8_t*>(s), static_cast<int>(std::strlen(s))); }

// Reads keys until Enter: printable keys are echoed and kept, Backspace
// and Delete take the last one back; 0 when stopped or at the end of the
// input, else the length. Ctrl-D, as at a terminal, ends the input at the
// start of a line and elsewhere hands over the keys typed so far, without
// a line feed.
int read_line() {
  int n = 0;
  for (;;) {
    int c = con_key(true);
    if (c < 0) return 0;
    if (c == end_key) {
      if (n == 0) con_end();
      return n;
    }
    if (c == '\r' || c == '\n') {
      echo("\r\n");
      line[n++] = '\n';
      return n;
    }
    if (c == 8 || c == 127) {
      if (n > 0) {
        --n;
        echo("\b \b");
      }
      continue;
    }
    if (c < 32 && c != '\t') continue;
    if (n < static_cast<int>(sizeof line) - 1) {
      line[n++] = static_cast<uint8_t>(c);
      uint8_t b = static_cast<uint8_t>(c);
      con_write(&b, 1);
    }
  }
}
}  // namespace

void con_reset() {
  line_len = line_at = 0;
  stop = false;
  ended = false;
}

void con_write(const uint8_t* src, int n) { web_write(src, n); }

int con_key(bool wait) {
  if (stop) return -1;
  // Past the end of the input no key comes, but Stop is still seen.
  if (ended) {
    con_stopped();
    return -1;
  }
  int c = web_key(wait ? 1 : 0);
  if (c == -2) stop = true;
  return c < 0 ? -1 : c;
}

bool con_stopped() {
  if (!stop) stop = web_stopped() != 0;
  return stop;
}

bool con_stop_seen() { return stop; }

void con_end() { ended = true; }

bool con_ended() { return ended; }

int con_line(uint8_t* dst, int n) {
  if (line_at == line_len) {
    line_len = read_line();
    line_at = 0;
    if (line_len == 0) return 0;
  }
  int k = line_len - line_at < n ? line_len - line_at : n;
  std::memcpy(dst, line + line_at, static_cast<size_t>(k));
  line_at += k;
  return k;
}
