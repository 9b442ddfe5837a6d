// The browser's stand-in for the PC's DOS, BIOS and ports: the console is
// the page's terminal, the keyboard is what is typed into it, files live
// in the module's in-memory file system, the tick count comes from the
// page's clock, and the speaker gate keeps its state without a sound.
// Stop holds ESC down: every poll and key read finds it, so a nested run
// ends with error 99 at its next statement, whatever it waits for.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "dosapi.h"
#include "webcon.h"

namespace {
constexpr int esc = 27;

// DOS error codes in AX when a function fails.
namespace doserr {
constexpr uint16_t function = 1, not_found = 2, too_many = 4, denied = 5, bad_handle = 6,
                   bad_access = 12;
}

void fail(regs& r, uint16_t code) {
  r.cf = true;
  r.ax = code;
}

uint16_t errno_code() {
  switch (errno) {
    case ENOENT: return doserr::not_found;
    case EMFILE:
    case ENFILE: return doserr::too_many;
    case EBADF: return doserr::bad_handle;
    default: return doserr::denied;
  }
}

// Function 06h with DL = FFh: ZF clear and the key in AL when one is
// waiting; the key is taken.
void poll_key(regs& r) {
  int c = con_key(false);
  if (c < 0 && con_stop_seen()) c = esc;
  r.zf = c < 0;
  r.set_al(r.zf ? 0 : static_cast<uint8_t>(c));
}

// Function 07h: waits for a key.
int read_key() {
  int c = con_key(true);
  return c < 0 ? esc : c;
}

void opened(regs& r, int fd) {
  if (fd < 0) return fail(r, errno_code());
  if (fd > 0xffff) {
    ::close(fd);
    return fail(r, doserr::too_many);
  }
  r.ax = static_cast<uint16_t>(fd);
}

void create(regs& r) {
  opened(r, ::open(static_cast<const char*>(r.buf), O_RDWR | O_CREAT | O_TRUNC, 0666));
}

void open_file(regs& r) {
  static constexpr int access[] = {O_RDONLY, O_WRONLY, O_RDWR};
  unsigned a = r.al() & 7;
  if (a > 2) return fail(r, doserr::bad_access);
  opened(r, ::open(static_cast<const char*>(r.buf), access[a]));
}

void close_file(regs& r) {
  if (::close(r.bx) != 0) fail(r, errno_code());
}

// The standard input handle reads the terminal a line at a time, echoed
// and editable; 0 bytes once the run is stopped.
void read_file(regs& r) {
  auto* dst = static_cast<uint8_t*>(r.buf);
  if (r.bx == stdin_handle) {
    r.ax = static_cast<uint16_t>(con_line(dst, r.cx));
    return;
  }
  ssize_t got = ::read(r.bx, dst, r.cx);
  if (got < 0) return fail(r, errno_code());
  r.ax = static_cast<uint16_t>(got);
}

// Standard output and standard error are the terminal. A count of 0 cuts
// the file at its current position.
void write_file(regs& r) {
  const auto* src = static_cast<const uint8_t*>(r.buf);
  if (r.bx == 1 || r.bx == 2) {
    con_write(src, r.cx);
    r.ax = r.cx;
    return;
  }
  if (r.cx == 0) {
    off_t at = ::lseek(r.bx, 0, SEEK_CUR);
    if (at < 0 || ::ftruncate(r.bx, at) != 0) return fail(r, errno_code());
    r.ax = 0;
    return;
  }
  ssize_t n = ::write(r.bx, src, r.cx);
  if (n < 0) return fail(r, errno_code());
  r.ax = static_cast<uint16_t>(n);
}

// The characters of the PC's screen for the bytes 128 to 255 (code page
// 437), as the page's terminal shows them.
constexpr char16_t upper[128] = {
    u'Ç', u'ü', u'é', u'â', u'ä', u'à', u'å', u'ç', u'ê', u'ë', u'è', u'ï', u'î', u'ì', u'Ä', u'Å',
    u'É', u'æ', u'Æ', u'ô', u'ö', u'ò', u'û', u'ù', u'ÿ', u'Ö', u'Ü', u'¢', u'£', u'¥', u'₧', u'ƒ',
    u'á', u'í', u'ó', u'ú', u'ñ', u'Ñ', u'ª', u'º', u'¿', u'⌐', u'¬', u'½', u'¼', u'¡', u'«', u'»',
    u'░', u'▒', u'▓', u'│', u'┤', u'╡', u'╢', u'╖', u'╕', u'╣', u'║', u'╗', u'╝', u'╜', u'╛', u'┐',
    u'└', u'┴', u'┬', u'├', u'─', u'┼', u'╞', u'╟', u'╚', u'╔', u'╩', u'╦', u'╠', u'═', u'╬', u'╧',
    u'╨', u'╤', u'╥', u'╙', u'╘', u'╒', u'╓', u'╫', u'╪', u'┘', u'┌', u'█', u'▄', u'▌', u'▐', u'▀',
    u'α', u'ß', u'Γ', u'π', u'Σ', u'σ', u'µ', u'τ', u'Φ', u'Θ', u'Ω', u'δ', u'∞', u'φ', u'ε', u'∩',
    u'≡', u'±', u'≥', u'≤', u'⌠', u'⌡', u'÷', u'≈', u'°', u'∙', u'·', u'√', u'ⁿ', u'²', u'■', u'\u00a0',
};

// Writes one character of the PC's screen in UTF-8.
void put_glyph(char16_t c) {
  uint8_t u[3];
  int n = 0;
  if (c < 0x800) {
    u[n++] = static_cast<uint8_t>(0xc0 | (c >> 6));
  } else {
    u[n++] = static_cast<uint8_t>(0xe0 | (c >> 12));
    u[n++] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3f));
  }
  u[n++] = static_cast<uint8_t>(0x80 | (c & 0x3f));
  con_write(u, n);
}

// The PC's screen shows ESC as an arrow, where the page's terminal would
// take it as the start of a control sequence, and the bytes from 128 on
// as the characters of its code page.
void put(uint8_t b) {
  if (b == esc) return put_glyph(u'←');
  if (b >= 128) return put_glyph(upper[b - 128]);
  con_write(&b, 1);
}

uint8_t gate;
}  // namespace

void dos_int21(regs& r) {
  r.cf = false;
  switch (r.ah()) {
    case dosfn::putc:
      put(r.dl());
      r.set_al(r.dl());
      return;
    case dosfn::direct:
      if (r.dl() != poll_request) {
        put(r.dl());
        r.set_al(r.dl());
        return;
      }
      return poll_key(r);
    case dosfn::getkey:
      r.set_al(static_cast<uint8_t>(read_key()));
      return;
    case dosfn::create: return create(r);
    case dosfn::open: return open_file(r);
    case dosfn::close: return close_file(r);
    case dosfn::read: return read_file(r);
    case dosfn::write: return write_file(r);
    case dosfn::exit: std::exit(r.al());
    default: fail(r, doserr::function);
  }
}

// No signal reaches a module in the browser: there is no break flag, and
// Stop holds ESC down instead.
int break_pending() { return 0; }
void break_clear() {}

// The cursor's shape has no form in the page's terminal.
void bios_int10(regs&) {}

// The tick count since the run began, at the PC's 1193182 / 65536 ticks
// a second.
void bios_int1a(regs& r) {
  if (r.ah() != biosfn::ticks) return;
  static timespec origin;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (origin.tv_sec == 0 && origin.tv_nsec == 0) origin = now;
  int64_t ns = (now.tv_sec - origin.tv_sec) * 1000000000LL + (now.tv_nsec - origin.tv_nsec);
  auto t = static_cast<uint32_t>(ns * 1193182 / 1000000000 / 65536);
  r.cx = static_cast<uint16_t>(t >> 16);
  r.dx = static_cast<uint16_t>(t);
  r.set_al(0);
}

// Only the speaker gate keeps what is written to it; the timer's count
// makes no sound here.
uint8_t port_in(uint16_t p) { return p == port::speaker ? gate : 0xff; }

void port_out(uint16_t p, uint8_t value) {
  if (p == port::speaker) gate = value;
}
