// The scripted stand-in for DOS, BIOS and the ports. Files are the host's
// files, so the file services work as they do in the program.
#include "dosfake.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dosapi.h"

dosfake fake;

namespace {
// Ctrl-Z stands for a key when the script has run out.
constexpr uint8_t no_more_keys = 26;

void show(uint8_t b) {
  fake.screen += static_cast<char>(b);
  if (fake.passthrough) std::putchar(b);
}

// Reports failure the DOS way, with the carry flag set and an error code in AX, replacing any
// result there.
void fail(regs& r) {
  r.cf = true;
  r.ax = 5;
}

// Ignores the front key's after count, so a key read receives a key that polls still report as
// absent.
uint8_t take_key() {
  if (fake.keys.empty()) return no_more_keys;
  uint8_t c = fake.keys.front().code;
  fake.keys.pop_front();
  return c;
}

// The zero flag set means no key. Each poll that finds a positive after count uses up one: with
// after at 2, two polls see nothing and the third takes the key.
void poll(regs& r) {
  if (fake.keys.empty()) {
    r.zf = true;
    r.set_al(0);
    return;
  }
  if (fake.keys.front().after > 0) {
    --fake.keys.front().after;
    r.zf = true;
    r.set_al(0);
    return;
  }
  r.zf = false;
  r.set_al(take_key());
}

void read(regs& r) {
  auto* dst = static_cast<uint8_t*>(r.buf);
  if (r.bx == stdin_handle) {
    size_t n = fake.input.size() - fake.input_at;
    // A scripted failure shows only once the input is used up; without it, the same point gives a
    // count of 0, the end of the file.
    if (n == 0 && fake.input_fails) return fail(r);
    if (n > r.cx) n = r.cx;
    std::memcpy(dst, fake.input.data() + fake.input_at, n);
    fake.input_at += n;
    r.ax = static_cast<uint16_t>(n);
    return;
  }
  // Any other handle is used directly as a host file descriptor, matching what opened() puts in
  // AX.
  ssize_t got = ::read(r.bx, dst, r.cx);
  if (got < 0) return fail(r);
  r.ax = static_cast<uint16_t>(got);
}

void write(regs& r) {
  ssize_t n = ::write(r.bx, r.buf, r.cx);
  if (n < 0) return fail(r);
  r.ax = static_cast<uint16_t>(n);
}

void opened(regs& r, int fd) {
  if (fd < 0) return fail(r);
  r.ax = static_cast<uint16_t>(fd);
}
}  // namespace

void dos_int21(regs& r) {
  r.cf = false;
  r.zf = false;
  // Logged before the call is served, so DL holds the request: a poll appears with 0xff, not with
  // the key it returned.
  if (r.ah() <= dosfn::getkey) fake.console.push_back(hilo(r.ah(), r.dl()));
  switch (r.ah()) {
    case dosfn::putc:
      show(r.dl());
      return;
    case dosfn::direct:
      // Because this DL value asks for a key, direct output can never show that byte; it may
      // remove a waiting key instead.
      if (r.dl() == poll_request) return poll(r);
      show(r.dl());
      return;
    case dosfn::getkey:
      r.set_al(take_key());
      return;
    case dosfn::create:
      return opened(r, ::open(static_cast<const char*>(r.buf), O_RDWR | O_CREAT | O_TRUNC, 0666));
    case dosfn::open:
      return opened(r, ::open(static_cast<const char*>(r.buf), O_RDWR));
    case dosfn::close:
      if (::close(r.bx) != 0) fail(r);
      return;
    case dosfn::read: return read(r);
    case dosfn::write: return write(r);
    case dosfn::ioctl:
      r.dx = fake.keyboard && r.bx == stdin_handle ? devinfo::device | devinfo::console_in : 0;
      return;
    case dosfn::exit:
      std::fflush(stdout);
      std::exit(r.al());
    default: fail(r);
  }
}

int break_pending() { return fake.signal; }

void break_clear() { fake.signal = 0; }

void bios_int10(regs& r) {
  if (r.ah() == biosfn::cursor_shape) fake.cursor_shapes.push_back(r.cx);
}

// Returns the count before advancing it, so the first read sees the scripted start. The count is
// split into words: 0x2fffe gives CX 2 and DX 0xfffe.
void bios_int1a(regs& r) {
  if (r.ah() != biosfn::ticks) return;
  ++fake.tick_reads;
  r.cx = static_cast<uint16_t>(fake.ticks >> 16);
  r.dx = static_cast<uint16_t>(fake.ticks);
  r.set_al(0);
  fake.ticks += fake.tick_step;
}

const char* dos_environment() { return "MORVIK_TEST=pc\0\0"; }

// The speaker port reads back the last value written, which lets a caller save its bits and
// restore them afterwards.
uint8_t port_in(uint16_t p) { return p == port::speaker ? fake.speaker : 0xff; }

void port_out(uint16_t p, uint8_t value) {
  fake.port_writes.emplace_back(p, value);
  if (p == port::speaker) fake.speaker = value;
}
