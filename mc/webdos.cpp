// The browser's stand-in for the PC's DOS, BIOS and ports: the console is
// the page's terminal, the keyboard is what is typed into it, files live
// in the module's in-memory file system (through dosfile), the tick count
// comes from the page's clock, and the speaker gate keeps its state
// without a sound.
// Stop holds ESC down: every poll and key read finds it once a look at
// the page has seen it, so a nested run ends with error 99 within a few
// hundred statements, whatever it waits for.
#include <cstdlib>
#include <ctime>

#include "dosapi.h"
#include "dosfile.h"
#include "webcon.h"

namespace {
constexpr int esc = 27;
// Ctrl-D typed ends the console's input, as the end of a pipe does on the
// host: past it a poll finds no key and a key read gets Ctrl-Z (26),
// DOS's end-of-file key, each time, so that a program reading keys ends
// instead of waiting for ever.
constexpr int end_key = 4;
constexpr int eof_key = 26;

// A key from the terminal, -1 for none; Ctrl-D ends the input.
int take_key(bool wait) {
  int c = con_key(wait);
  if (c != end_key) return c;
  con_end();
  return -1;
}

// Polls between two looks at the page's keys and its Stop button. A look
// is a call out of the module, and a nested run polls before every
// statement: a look at each of them took longer than most statements
// themselves. A key's moment is the typist's: finding it a few hundred
// statements (well under a millisecond) after it came instead of at the
// next one changes nothing a program can tell.
constexpr unsigned look_interval = 256;
unsigned unlooked;

// Makes the next poll look: after a read of the tick count, since a
// program that waits by the clock (the speaker's tone) may run only a
// few statements a second.
void look_next() { unlooked = look_interval - 1; }

// Function 06h with DL = FFh: ZF clear and the key in AL when one is
// waiting; the key is taken. Between looks a poll finds no key, but Stop,
// once seen, is ESC at every poll.
void poll_key(regs& r) {
  int c = -1;
  if (con_stop_seen()) {
    c = esc;
  } else if (++unlooked >= look_interval) {
    unlooked = 0;
    c = take_key(false);
    if (c < 0 && con_stop_seen()) c = esc;
  }
  r.zf = c < 0;
  r.set_al(r.zf ? 0 : static_cast<uint8_t>(c));
}

// Function 07h: waits for a key.
int read_key() {
  int c = take_key(true);
  if (c >= 0) return c;
  return con_stop_seen() ? esc : eof_key;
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

// The standard input handle reads the terminal a line at a time, echoed
// and editable; 0 bytes once the run is stopped or the input has ended.
int std_read(uint8_t* dst, int n) { return con_line(dst, n); }

// Standard output and standard error are the terminal, which shows their
// bytes as it shows the console's: from 128 on as the code page's
// characters.
int std_write(uint16_t, const uint8_t* src, int n) {
  for (int i = 0; i < n; ++i) put(src[i]);
  return n;
}

void dos_int21(regs& r) {
  r.cf = false;
  // The poll first: it comes before every statement of a nested run.
  if (r.ah() == dosfn::direct && r.dl() == poll_request) return poll_key(r);
  if (dos_file(r)) return;
  switch (r.ah()) {
    case dosfn::putc:
      put(r.dl());
      r.set_al(r.dl());
      return;
    case dosfn::direct:
      put(r.dl());
      r.set_al(r.dl());
      return;
    case dosfn::getkey:
      r.set_al(static_cast<uint8_t>(read_key()));
      return;
    case dosfn::exit: std::exit(r.al());
    default: dos_fail(r, doserr::function);
  }
}

// A page has no environment.
const char* dos_environment() { return "\0"; }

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
  look_next();
}

// Only the speaker gate keeps what is written to it; the timer's count
// makes no sound here.
uint8_t port_in(uint16_t p) { return p == port::speaker ? gate : 0xff; }

void port_out(uint16_t p, uint8_t value) {
  if (p == port::speaker) gate = value;
}
