// The PC's DOS, BIOS and ports for fuzzing, under the PC build's own device
// layer (mc/dos.cpp): console output goes nowhere but into the run's
// output hash, no key is ever typed and standard input is empty, files are
// scratch files, function 4Ch ends the run, and the tick count runs fast so
// that tones end at once (and starts again with each run).
#include <fcntl.h>

#include "dosapi.h"
#include "fuzzdev.h"

namespace {
// DOS error codes put in AX when a function fails.
constexpr uint16_t bad_function = 1, not_found = 2, bad_handle = 6;

// The key read and the poll find no key; a key read that cannot wait for
// one gets Ctrl-Z, as the host's stand-in gives past the end of its input.
constexpr uint8_t eof_key = 26;

uint32_t tick_count;
uint8_t ports[3];

void fail(regs& r, uint16_t code) {
  r.cf = true;
  r.ax = code;
}

void open_file(regs& r, int flags) {
  int fd = scratch_open(static_cast<const char*>(r.buf), flags);
  if (fd < 0) return fail(r, not_found);
  r.ax = static_cast<uint16_t>(fd);
}

void transfer(regs& r, bool write) {
  if (r.bx == stdin_handle && !write) {
    r.ax = 0;
    return;
  }
  if (write && (r.bx == 1 || r.bx == 2)) {
    fuzz_output(r.bx, r.buf, r.cx);
    r.ax = r.cx;
    return;
  }
  ssize_t n = write ? scratch_write(r.bx, r.buf, r.cx) : scratch_read(r.bx, r.buf, r.cx);
  if (n < 0) return fail(r, bad_handle);
  r.ax = static_cast<uint16_t>(n);
}

int port_index(uint16_t p) { return p == port::timer2 ? 0 : p == port::timer_control ? 1 : 2; }
}  // namespace

void dos_int21(regs& r) {
  r.cf = false;
  switch (r.ah()) {
    case dosfn::putc: {
      const uint8_t c = r.dl();
      fuzz_output(3, &c, 1);
      return;
    }
    case dosfn::direct: {
      if (r.dl() == poll_request) {
        r.zf = true;
        r.set_al(0);
        return;
      }
      const uint8_t c = r.dl();
      fuzz_output(4, &c, 1);
      return;
    }
    case dosfn::getkey:
      r.set_al(eof_key);
      return;
    case dosfn::create:
      return open_file(r, O_RDWR | O_CREAT | O_TRUNC);
    case dosfn::open: {
      const int access[] = {O_RDONLY, O_WRONLY, O_RDWR};
      if (r.al() > 2) return fail(r, bad_function);
      return open_file(r, access[r.al()]);
    }
    case dosfn::close:
      if (scratch_close(r.bx) < 0) fail(r, bad_handle);
      return;
    case dosfn::read:
      return transfer(r, false);
    case dosfn::write:
      return transfer(r, true);
    case dosfn::exit:
      throw end_of_process{};
    default:
      return fail(r, bad_function);
  }
}

void fuzz_machine_reset() {
  tick_count = 0;
  ports[0] = ports[1] = ports[2] = 0;
}

const char* dos_environment() { return "\0"; }

int break_pending() { return 0; }
void break_clear() {}

void bios_int10(regs& r) {
  const uint16_t call[] = {r.ax, r.bx, r.cx, r.dx};
  fuzz_output(5, call, sizeof call);
}

void bios_int1a(regs& r) {
  if (r.ah() != biosfn::ticks) return;
  tick_count += 1000;
  r.cx = static_cast<uint16_t>(tick_count >> 16);
  r.dx = static_cast<uint16_t>(tick_count);
  r.set_al(0);
}

uint8_t port_in(uint16_t p) { return ports[port_index(p)]; }

void port_out(uint16_t p, uint8_t value) { ports[port_index(p)] = value; }
