// The standard library's machine calls: the work of the library's larger
// functions done here, so that the library's own text stays short. Every
// byte they read or write lies in the program buffer: a string, a target
// or an array that reaches outside it is error 24, nothing written.
#include "libcalls.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "custom.h"
#include "stack.h"
#include "state.h"
#include "utility.h"

namespace {
// ---- strings and targets in the buffer ----

// The length of the zero-terminated string at address value a into n;
// false when it does not end inside the buffer.
bool string_at(word a, pos& p, int64_t& n) {
  p = pos_of(a);
  if (!inbuf(p)) return false;
  const void* z = std::memchr(vm.pr + p, 0, static_cast<size_t>(prof.buffer_size - p));
  if (!z) return false;
  n = static_cast<const uint8_t*>(z) - (vm.pr + p);
  return true;
}

// The string at address value a copied out, for a file or variable name.
bool name_at(word a, char* out, int room) {
  pos p;
  int64_t n;
  if (!string_at(a, p, n) || n >= room) return false;
  std::memcpy(out, vm.pr + p, static_cast<size_t>(n) + 1);
  return true;
}

// Stores at most max of the n bytes from src at d, then a zero byte.
void store(word d, word max, const uint8_t* src, int64_t n) {
  const pos p = pos_of(d);
  const int64_t k = n < max ? n : max;
  for (int64_t i = 0; i < k; ++i) poke(p + static_cast<pos>(i), src[i]);
  poke(p + static_cast<pos>(k), 0);
}

// Stores at most max of the n buffer bytes from position from at d, then
// a zero byte; the two may overlap.
void store_from(word d, word max, pos from, int64_t n) {
  static std::array<uint8_t, prof.buffer_size> copy;
  std::memcpy(copy.data(), vm.pr + from, static_cast<size_t>(n));
  store(d, max, copy.data(), n);
}

// An int array of n elements from address value a.
bool array_ok(word a, word n) { return n >= 0 && inbuf(pos_of(a), int64_t{n} * prof.int_width); }
pos element(word a, int64_t i) { return pos_of(a) + static_cast<pos>(i * prof.int_width); }

// ---- formatted text ----

// Where formatted bytes go: into `out` while it has room, every byte
// counted. The console's sink writes each full block out.
struct sink {
  uint8_t* out;
  int64_t room;
  bool console;
  int64_t total = 0;
  int64_t held = 0;

  void put(int b) {
    if (held == room) {
      if (!console) {
        ++total;
        return;
      }
      flush();
    }
    out[held++] = static_cast<uint8_t>(b);
    ++total;
  }
  void put(const char* s, int64_t n) {
    for (int64_t i = 0; i < n; ++i) put(static_cast<uint8_t>(s[i]));
  }
  void flush() {
    if (console) console_text(out, static_cast<int>(held));
    held = 0;
  }
};

// Widths above this are taken as this. A precision only limits a
// string, so it may be as long as the buffer: %.1000s leaves a string of
// 500 characters whole.
constexpr int max_width = 255;
constexpr int max_precision = prof.buffer_size;

// One directive: flags, width, precision and its conversion letter.
struct directive {
  bool left = false, zero = false;
  int width = 0, precision = -1;
  int conv = 0;
};

// Reads a directive from position p on (just after its %); the position
// after it, or nopos when the format ends first.
pos read_directive(pos p, pos end, directive& d) {
  for (; p < end; ++p) {
    if (vm.pr[p] == '-') d.left = true;
    else if (vm.pr[p] == '0') d.zero = true;
    else break;
  }
  for (; p < end && vm.pr[p] >= '0' && vm.pr[p] <= '9'; ++p) d.width = std::min(max_width, d.width * 10 + (vm.pr[p] - '0'));
  if (p < end && vm.pr[p] == '.') {
    d.precision = 0;
    for (++p; p < end && vm.pr[p] >= '0' && vm.pr[p] <= '9'; ++p)
      d.precision = std::min(max_precision, d.precision * 10 + (vm.pr[p] - '0'));
  }
  if (p == end) return nopos;
  d.conv = vm.pr[p];
  return p + 1;
}

// The digits of v's unsigned form at the int width, in base 10 or 16.
int unsigned_digits(word v, int base, bool upper, char* out) {
  uint32_t u = static_cast<uint32_t>(v);
  if (prof.int_bits == 16) u &= 0xffff;
  const char* digit = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char rev[16];
  int n = 0;
  do {
    rev[n++] = digit[u % static_cast<uint32_t>(base)];
    u /= static_cast<uint32_t>(base);
  } while (u != 0);
  for (int i = 0; i < n; ++i) out[i] = rev[n - 1 - i];
  return n;
}

// Writes `body` (n bytes, after `sign`) padded to the directive's width.
void padded(sink& s, const directive& d, const char* sign, const char* body, int64_t n) {
  const int64_t len = static_cast<int64_t>(std::strlen(sign)) + n;
  const int64_t pad = d.width > len ? d.width - len : 0;
  const bool zeros = d.zero && !d.left && d.conv != 's' && d.conv != 'c';
  if (!d.left && !zeros)
    for (int64_t i = 0; i < pad; ++i) s.put(' ');
  s.put(sign, static_cast<int64_t>(std::strlen(sign)));
  if (zeros)
    for (int64_t i = 0; i < pad; ++i) s.put('0');
  s.put(body, n);
  if (d.left)
    for (int64_t i = 0; i < pad; ++i) s.put(' ');
}

// Writes value v as directive d asks; false when d is no conversion or
// its string does not end inside the buffer (set in `bad`).
bool convert(sink& s, const directive& d, word v, bool& bad) {
  char digits[16];
  switch (d.conv) {
    case 'd':
    case 'i': {
      const int64_t x = v;
      int n = unsigned_digits(static_cast<word>(x < 0 ? -x : x), 10, false, digits);
      padded(s, d, x < 0 ? "-" : "", digits, n);
      return true;
    }
    case 'u': padded(s, d, "", digits, unsigned_digits(v, 10, false, digits)); return true;
    case 'x': padded(s, d, "", digits, unsigned_digits(v, 16, false, digits)); return true;
    case 'X': padded(s, d, "", digits, unsigned_digits(v, 16, true, digits)); return true;
    case 'c': {
      const char c = static_cast<char>(v & 0xff);
      padded(s, d, "", &c, 1);
      return true;
    }
    case 's': {
      pos p;
      int64_t n;
      if (!string_at(v, p, n)) {
        bad = true;
        return false;
      }
      if (d.precision >= 0 && n > d.precision) n = d.precision;
      padded(s, d, "", reinterpret_cast<const char*>(vm.pr + p), n);
      return true;
    }
    default: return false;
  }
}

// Formats the string at address value f with the values v[0..nv-1] into
// s. A directive with no value left, or an unknown one, is written as it
// stands; \n, \t and \\ are a line feed, a tab and a backslash. False
// when the format or a %s string does not end inside the buffer.
bool format(sink& s, word f, const word* v, int nv) {
  pos p;
  int64_t n;
  if (!string_at(f, p, n)) return false;
  const pos end = p + static_cast<pos>(n);
  int next = 0;
  while (p < end) {
    const int c = vm.pr[p];
    if (c == '\\' && p + 1 < end) {
      const int e = vm.pr[p + 1];
      const int b = e == 'n' ? '\n' : e == 't' ? '\t' : e == '\\' ? '\\' : 0;
      if (b) {
        s.put(b);
        p += 2;
        continue;
      }
    }
    if (c != '%') {
      s.put(c);
      ++p;
      continue;
    }
    if (p + 1 < end && vm.pr[p + 1] == '%') {
      s.put('%');
      p += 2;
      continue;
    }
    directive d;
    const pos after = read_directive(p + 1, end, d);
    const pos stop = after == nopos ? end : after;
    bool bad = false;
    if (after == nopos || next >= nv || !convert(s, d, v[next], bad)) {
      if (bad) return false;
      s.put(reinterpret_cast<const char*>(vm.pr + p), stop - p);
    } else {
      ++next;
    }
    p = stop;
  }
  return true;
}

// The values of a formatting call: at most this many after the format.
constexpr int max_values = 20;

// The formatted text of the calls below, before it goes out.
std::array<uint8_t, prof.buffer_size> text;

// A length as the program sees it: one beyond the int's range (20 long
// strings in the PC build) is its largest value, never a negative one.
word length_word(int64_t n) { return static_cast<word>(std::min(n, int_max)); }

// MC(f, v1, ..., vk, 1030): the formatted text on the console; the
// number of bytes written. The text is made whole first, so that a bad
// %s string stops the call before anything is written; a text longer
// than the block is made again and written block by block.
word print_formatted(const word* a, int k) {
  sink s{text.data(), static_cast<int64_t>(text.size()), false};
  if (!format(s, a[0], a + 1, k - 1)) return error(errcode::bad_mc);
  if (s.total == s.held) {
    console_text(text.data(), static_cast<int>(s.held));
  } else {
    sink c{text.data(), static_cast<int64_t>(text.size()), true};
    format(c, a[0], a + 1, k - 1);
    c.flush();
  }
  return length_word(s.total);
}

// MC(d, max, f, v1, ..., vk, 1031): the formatted text into d, at most
// max characters and a zero byte; the whole text's length.
word format_into(const word* a, int k) {
  if (!target_ok(a[0], a[1])) return error(errcode::bad_mc);
  sink s{text.data(), static_cast<int64_t>(text.size()), false};
  if (!format(s, a[2], a + 3, k - 3)) return error(errcode::bad_mc);
  store(a[0], a[1], text.data(), s.held);
  return length_word(s.total);
}

// ---- random numbers and the clock ----

// The generator: a 64-bit linear congruential state whose output is
// permuted to 32 bits (the PCG family), the same in both builds.
struct generator {
  uint64_t state = 0, inc = 0;
  bool seeded = false;

  uint32_t next() {
    const uint64_t old = state;
    state = old * 6364136223846793005ULL + inc;
    const auto mixed = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
    const auto rot = static_cast<uint32_t>(old >> 59);
    return (mixed >> rot) | (mixed << ((32 - rot) & 31));
  }
  void seed(uint64_t s) {
    state = 0;
    inc = (0x6d6f7276696bULL << 1) | 1;
    next();
    state += s;
    next();
    seeded = true;
  }
};
generator rng;

// MC(n, 1033): a number from 0 to n - 1, every one as likely; -1 when n
// is below 1. Seeded from the clock at the first call without a seed.
word random_below(const word* a, int) {
  const word n = a[0];
  if (n < 1) return -1;
  if (!rng.seeded) rng.seed(clock_seed());
  const auto m = static_cast<uint32_t>(n);
  const uint32_t floor = (0u - m) % m;  // 2^32 mod m: values below it would favour the small
  uint32_t r;
  do r = rng.next();
  while (r < floor);
  return static_cast<word>(r % m);
}

// MC(seed, 1034): the same seed gives the same numbers in both builds.
word seed_random(const word* a, int) {
  rng.seed(static_cast<uint64_t>(int64_t{a[0]}));
  return 0;
}

// MC(unit, 1035): milliseconds (unit 0) or seconds (unit 1) since the
// first reading; the milliseconds wrap at the int's width.
word clock_reading(const word* a, int) {
  const int64_t ms = clock_ms();
  if (a[0] == 0) return wrap(ms);
  if (a[0] == 1) return wrap(ms / 1000);
  return -1;
}

// MC(1032): how many command words there are.
word count_words(const word*, int) { return word_count(); }

// ---- numbers from text ----

bool blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// MC(s, r, 1036): the number the whole string s holds, blanks around it
// and a sign allowed, into the int at r. 1 when it is one, 0 when s is
// not a number (r gets 0), -1 when it does not fit the int (r gets the
// nearest int).
word parse_number(const word* a, int) {
  pos p;
  int64_t n;
  const pos r = pos_of(a[1]);
  if (!string_at(a[0], p, n) || !inbuf(r, prof.int_width)) return error(errcode::bad_mc);
  const pos end = p + static_cast<pos>(n);
  while (p < end && blank(vm.pr[p])) ++p;
  bool neg = false;
  if (p < end && (vm.pr[p] == '-' || vm.pr[p] == '+')) neg = vm.pr[p++] == '-';
  int64_t v = 0;
  int digits = 0;
  for (; p < end && vm.pr[p] >= '0' && vm.pr[p] <= '9'; ++p, ++digits) v = std::min(v * 10 + (vm.pr[p] - '0'), int64_t{1} << 40);
  while (p < end && blank(vm.pr[p])) ++p;
  if (digits == 0 || p != end) {
    pokeint(r, 0, prof.int_width);
    return 0;
  }
  if (neg) v = -v;
  pokeint(r, wrap(std::clamp(v, int_min, int_max)), prof.int_width);
  return v > int_max || v < int_min ? -1 : 1;
}

// ---- lines of files ----

// MC(slot, s, max, 1037): the next line of the slot's file into s, at
// most max characters and a zero byte, without its line end (a carriage
// return before the line feed is dropped too); the rest of a longer line
// is read and dropped. The characters stored; -1 at the end of the file
// or when the slot holds no file. A read that fails ends the line as the
// end of the file does; 1057 then tells that it failed.
word read_file_line(const word* a, int) {
  if (!target_ok(a[1], a[2])) return error(errcode::bad_mc);
  const handle h = slot_file(a[0]);
  if (h == nofile) return -1;
  const pos p = pos_of(a[1]);
  const word max = a[2];
  int64_t n = 0;
  bool any = false;
  uint8_t c, prev = 0;
  int got;
  while ((got = file_read(h, &c, 1)) == 1) {
    any = true;
    if (c == '\n') break;
    if (n < max) poke(p + static_cast<pos>(n), c);
    prev = c;
    ++n;
  }
  slot_read_failed(a[0], got == read_failed);
  if (!any) return -1;
  // Only the line's own last byte can be the carriage return of its end;
  // one within a line that was cut stays.
  if (prev == '\r') --n;
  if (n > max) n = max;
  poke(p + static_cast<pos>(n), 0);
  return wrap(n);
}

// ---- fields of a line ----

// Walks the fields of a string: with the separator ' ', runs of blanks
// and tabs separate them and blanks at either end are no field; with any
// other separator each one ends a field, so fields may be empty. An empty
// string has no field.
struct fields {
  pos at, end;
  int sep;
  bool done;

  fields(pos p, pos e, int s) : at(p), end(e), sep(s), done(p == e) {}
  bool is_sep(int c) const { return sep == ' ' ? c == ' ' || c == '\t' : c == sep; }
  // The next field as [first, last); false when there is none. `at`
  // then stands on its separator, or at the end.
  bool next(pos& first, pos& last) {
    if (done) return false;
    if (sep == ' ') {
      while (at < end && is_sep(vm.pr[at])) ++at;
      if (at == end) return done = true, false;
    }
    first = at;
    while (at < end && !is_sep(vm.pr[at])) ++at;
    last = at;
    if (at == end) done = true;
    return true;
  }
  // Steps over the separator `next` stopped on.
  void skip() {
    if (at < end) ++at;
  }
};

// MC(s, sep, i, d, max, 1038): field i (from 0) of s into d, at most max
// characters and a zero byte; the field's whole length, -1 when s has no
// field i.
word copy_field(const word* a, int) {
  pos p;
  int64_t n;
  if (!string_at(a[0], p, n) || !target_ok(a[3], a[4])) return error(errcode::bad_mc);
  fields f(p, p + static_cast<pos>(n), a[1] & 0xff);
  pos first, last;
  for (word i = 0; f.next(first, last); ++i, f.skip()) {
    if (i != a[2]) continue;
    store_from(a[3], a[4], first, last - first);
    return wrap(last - first);
  }
  return -1;
}

// MC(s, sep, f, n, 1039): splits s in place: a zero byte over each
// separator that ends a field, and the address of field i in element i
// of the int array f of n elements. When there are more than n fields,
// the last element's field holds the rest of s, separators and all. The
// number of fields stored.
word split_fields(const word* a, int) {
  pos p;
  int64_t n;
  const word count = a[3];
  if (!string_at(a[0], p, n) || !array_ok(a[2], count)) return error(errcode::bad_mc);
  const pos end = p + static_cast<pos>(n);
  fields f(p, end, a[1] & 0xff);
  pos first, last;
  word i = 0;
  while (i < count && f.next(first, last)) {
    pokeint(element(a[2], i), addr_of(first), prof.int_width);
    ++i;
    f.skip();
    // The last element keeps the rest when more fields follow.
    fields rest = f;
    pos rf, rl;
    if (i == count && rest.next(rf, rl)) break;
    if (last < end) poke(last, 0);
  }
  return i;
}

// ---- sorting ----

// Room for the elements of the largest int array the buffer can hold.
constexpr int max_elements = prof.buffer_size / prof.int_width + 1;
std::array<word, max_elements> keys, partner;
std::array<int32_t, max_elements> order;

// Sorts order[0..n-1] by the keys, equal keys kept in their order.
template <class Less>
void sort_order(word n, Less less) {
  for (int32_t i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
  std::sort(order.begin(), order.begin() + n, [&](int32_t x, int32_t y) {
    if (less(keys[static_cast<size_t>(x)], keys[static_cast<size_t>(y)])) return true;
    if (less(keys[static_cast<size_t>(y)], keys[static_cast<size_t>(x)])) return false;
    return x < y;
  });
}

// Reads n elements of the int array at a into `to`.
void read_array(word a, word n, std::array<word, max_elements>& to) {
  for (word i = 0; i < n; ++i) to[static_cast<size_t>(i)] = peekint(element(a, i));
}

// Writes the elements of `from` to the int array at a in sorted order.
void write_sorted(word a, word n, const std::array<word, max_elements>& from) {
  for (word i = 0; i < n; ++i)
    pokeint(element(a, i), from[static_cast<size_t>(order[static_cast<size_t>(i)])], prof.int_width);
}

// MC(a, n, 1040): the n ints of array a in ascending order.
word sort_ints(const word* a, int) {
  const word n = a[1];
  if (!array_ok(a[0], n)) return error(errcode::bad_mc);
  read_array(a[0], n, keys);
  sort_order(n, [](word x, word y) { return x < y; });
  write_sorted(a[0], n, keys);
  return 0;
}

// MC(a, b, n, 1041): a in ascending order, and the n ints of b moved as
// a's are, equal elements of a kept in their order.
word sort_pairs(const word* a, int) {
  const word n = a[2];
  if (!array_ok(a[0], n) || !array_ok(a[1], n)) return error(errcode::bad_mc);
  read_array(a[0], n, keys);
  read_array(a[1], n, partner);
  sort_order(n, [](word x, word y) { return x < y; });
  write_sorted(a[0], n, keys);
  write_sorted(a[1], n, partner);
  return 0;
}

// MC(a, n, 1042): the n addresses of strings in array a, ordered so that
// their strings ascend, byte by byte (0 to 255).
word sort_strings(const word* a, int) {
  const word n = a[1];
  if (!array_ok(a[0], n)) return error(errcode::bad_mc);
  read_array(a[0], n, keys);
  for (word i = 0; i < n; ++i) {
    pos p;
    int64_t len;
    if (!string_at(keys[static_cast<size_t>(i)], p, len)) return error(errcode::bad_mc);
  }
  sort_order(n, [](word x, word y) {
    return std::strcmp(reinterpret_cast<const char*>(vm.pr + pos_of(x)), reinterpret_cast<const char*>(vm.pr + pos_of(y))) < 0;
  });
  write_sorted(a[0], n, keys);
  return 0;
}

// ---- maps from strings to ints ----
//
// A map lives in a char array of the program's: a header, a hash table
// of record offsets, the records from below (each its entry number, its
// value and its key with a zero byte) and, from the top down, the record
// offsets in the order the keys came. Every offset is checked against
// the header before it is used, so a map the program overwrote reads as
// no map (error 24) and never reaches outside its array.
constexpr uint32_t map_magic = 0x706d766d;  // "mvmp"
constexpr int64_t header = 20, min_map = 64;
enum : int { f_magic = 0, f_size = 4, f_slots = 8, f_count = 12, f_end = 16 };

uint32_t get32(pos p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint32_t>(peek(p + i));
  return v;
}
void put32(pos p, uint32_t v) {
  for (int i = 0; i < 4; ++i, v >>= 8) poke(p + i, static_cast<int>(v & 0xff));
}

struct map {
  pos base = 0;
  uint32_t size = 0, slots = 0, count = 0, end = 0;

  int64_t first_record() const { return header + int64_t{4} * slots; }
  uint32_t capacity() const { return slots / 4 * 3; }
  uint32_t field(int f) const { return get32(base + f); }
  // The record offset of entry i, from the order at the top.
  uint32_t record_of(uint32_t i) const { return get32(base + static_cast<pos>(size - 4 * (i + 1))); }
  // True when a record offset read from the map names a whole record.
  // Reckoned in 64 bits: an offset near 2^32 must not wrap round to a
  // small one.
  bool record_ok(uint32_t r) const {
    if (r < first_record() || int64_t{r} + 9 > end) return false;
    return std::memchr(vm.pr + base + r + 8, 0, static_cast<size_t>(end - r - 8)) != nullptr;
  }
  const char* key(uint32_t r) const { return reinterpret_cast<const char*>(vm.pr + base + r + 8); }
};

// The map at address value m, its header checked.
bool open_map(word m, map& t) {
  t.base = pos_of(m);
  if (!inbuf(t.base, header) || get32(t.base + f_magic) != map_magic) return false;
  t.size = t.field(f_size);
  t.slots = t.field(f_slots);
  t.count = t.field(f_count);
  t.end = t.field(f_end);
  if (t.size < min_map || !inbuf(t.base, t.size)) return false;
  // In 64 bits, so that a hash table of 2^30 slots or more is not taken
  // for a small one.
  if (t.slots < 4 || (t.slots & (t.slots - 1)) != 0 || t.first_record() > t.size) return false;
  return t.count <= t.capacity() && t.end >= t.first_record() && t.end <= t.size - int64_t{4} * t.count;
}

uint32_t hash(const char* s) {
  uint32_t h = 2166136261u;
  for (; *s; ++s) h = (h ^ static_cast<uint8_t>(*s)) * 16777619u;
  return h;
}

// Looks key up: its entry number and record r, or -1 with `slot` the
// free slot where it would go; -2 when the map is damaged.
int64_t lookup(const map& t, const char* key, uint32_t& slot, uint32_t& r) {
  slot = hash(key) & (t.slots - 1);
  for (uint32_t tries = 0; tries < t.slots; ++tries, slot = (slot + 1) & (t.slots - 1)) {
    r = get32(t.base + static_cast<pos>(header + 4 * slot));
    if (r == 0) return -1;
    if (!t.record_ok(r)) return -2;
    if (std::strcmp(t.key(r), key) != 0) continue;
    const uint32_t i = get32(t.base + static_cast<pos>(r));
    return i < t.count ? i : -2;
  }
  return -2;
}

// MC(m, size, 1043): makes the size bytes from m an empty map; the
// number of keys it can take, -1 when size is below 64.
word map_init(const word* a, int) {
  const pos p = pos_of(a[0]);
  const word size = a[1];
  if (size < min_map) return inbuf(p) ? -1 : error(errcode::bad_mc);
  if (!inbuf(p, size)) return error(errcode::bad_mc);
  uint32_t slots = 4;
  while (slots * 2 <= static_cast<uint32_t>(size) / 16) slots *= 2;
  put32(p + f_magic, map_magic);
  put32(p + f_size, static_cast<uint32_t>(size));
  put32(p + f_slots, slots);
  put32(p + f_count, 0);
  put32(p + f_end, static_cast<uint32_t>(header) + 4 * slots);
  for (uint32_t i = 0; i < slots; ++i) put32(p + static_cast<pos>(header + 4 * i), 0);
  return static_cast<word>(slots / 4 * 3);
}

// MC(m, key, 1044): the entry number of key, -1 when it is not there.
word map_find(const word* a, int) {
  map t;
  pos kp;
  int64_t kn;
  if (!open_map(a[0], t) || !string_at(a[1], kp, kn)) return error(errcode::bad_mc);
  uint32_t slot, r;
  const int64_t i = lookup(t, reinterpret_cast<const char*>(vm.pr + kp), slot, r);
  return i == -2 ? error(errcode::bad_mc) : static_cast<word>(i);
}

// MC(m, key, v, add, 1045): gives key the value v (add 0) or adds v to
// its value (add not 0), a new key starting from 0; the key's entry
// number, -1 when the map has no room for a new key.
word map_set(const word* a, int) {
  map t;
  pos kp;
  int64_t kn;
  if (!open_map(a[0], t) || !string_at(a[1], kp, kn)) return error(errcode::bad_mc);
  static char key[prof.buffer_size];
  std::memcpy(key, vm.pr + kp, static_cast<size_t>(kn) + 1);
  uint32_t slot, r;
  const int64_t i = lookup(t, key, slot, r);
  if (i == -2) return error(errcode::bad_mc);
  if (i >= 0) {
    const word was = wrap(static_cast<int32_t>(get32(t.base + static_cast<pos>(r) + 4)));
    put32(t.base + static_cast<pos>(r) + 4, static_cast<uint32_t>(a[3] ? wrap(int64_t{was} + a[2]) : a[2]));
    return static_cast<word>(i);
  }
  const int64_t need = 8 + kn + 1;
  if (t.count == t.capacity() || t.end + need > t.size - 4 * (t.count + 1)) return -1;
  r = t.end;
  put32(t.base + static_cast<pos>(r), t.count);
  put32(t.base + static_cast<pos>(r) + 4, static_cast<uint32_t>(a[2]));
  for (int64_t j = 0; j <= kn; ++j) poke(t.base + static_cast<pos>(r + 8 + j), static_cast<uint8_t>(key[j]));
  put32(t.base + static_cast<pos>(header + 4 * slot), r);
  put32(t.base + static_cast<pos>(t.size - 4 * (t.count + 1)), r);
  put32(t.base + f_count, t.count + 1);
  put32(t.base + f_end, static_cast<uint32_t>(r + need));
  return static_cast<word>(t.count);
}

// The record of entry i of the map at m, 0 when there is no entry i;
// false when m is no map.
bool entry(word m, word i, map& t, uint32_t& r) {
  if (!open_map(m, t)) return false;
  r = 0;
  if (i < 0 || static_cast<uint32_t>(i) >= t.count) return true;
  r = t.record_of(static_cast<uint32_t>(i));
  return t.record_ok(r);
}

// MC(m, i, 1046): the value of entry i; 0 when there is none.
word map_value(const word* a, int) {
  map t;
  uint32_t r;
  if (!entry(a[0], a[1], t, r)) return error(errcode::bad_mc);
  return r ? wrap(static_cast<int32_t>(get32(t.base + static_cast<pos>(r) + 4))) : 0;
}

// MC(m, i, d, max, 1047): the key of entry i into d, at most max
// characters and a zero byte; its whole length, -1 when there is none.
word map_key(const word* a, int) {
  map t;
  uint32_t r;
  if (!entry(a[0], a[1], t, r) || !target_ok(a[2], a[3])) return error(errcode::bad_mc);
  if (!r) return -1;
  const int64_t n = static_cast<int64_t>(std::strlen(t.key(r)));
  store_from(a[2], a[3], t.base + static_cast<pos>(r) + 8, n);
  return wrap(n);
}

// MC(m, 1048): the number of keys.
word map_count(const word* a, int) {
  map t;
  if (!open_map(a[0], t)) return error(errcode::bad_mc);
  return static_cast<word>(t.count);
}

// ---- standard error, files by name, the environment ----

// MC(first, last, 1049): the bytes first to last on standard error.
word write_error(const word* a, int) {
  const pos p = pos_of(a[0]);
  const int64_t n = int64_t{a[1]} - a[0] + 1;
  if (n < 0 || (n > 0 && !inbuf(p, n))) return error(errcode::bad_mc);
  if (n > 0) console_err(reinterpret_cast<const char*>(vm.pr + p), static_cast<int>(n));
  return 0;
}

char name1[prof.buffer_size], name2[prof.buffer_size];

// MC(name, 1050): deletes the file; 0, or -1.
word remove_file(const word* a, int) {
  if (!name_at(a[0], name1, sizeof name1)) return error(errcode::bad_mc);
  return file_remove(name1);
}

// MC(from, to, 1051): renames the file; 0, or -1.
word rename_file(const word* a, int) {
  if (!name_at(a[0], name1, sizeof name1) || !name_at(a[1], name2, sizeof name2)) return error(errcode::bad_mc);
  return file_rename(name1, name2);
}

// MC(name, slot, 1052): opens the file in the slot for writing at its
// end, created when missing; 0, or -1.
word append_file(const word* a, int) {
  if (!name_at(a[0], name1, sizeof name1)) return error(errcode::bad_mc);
  if (a[1] < 0 || a[1] >= prof.file_slots) return -1;
  const handle h = file_append(name1);
  slot_put(a[1], h);
  return h == nofile ? -1 : 0;
}

// MC(name, d, max, 1053): the environment variable's value into d, at
// most max characters and a zero byte; its whole length, -1 when unset.
word environment(const word* a, int) {
  if (!name_at(a[0], name1, sizeof name1) || !target_ok(a[1], a[2])) return error(errcode::bad_mc);
  const int n = env_value(name1, name2, sizeof name2);
  if (n >= 0) store(a[1], a[2], reinterpret_cast<const uint8_t*>(name2), std::min<int64_t>(n, sizeof name2 - 1));
  return n;
}

// MC(e, d, max, 1054): what error code e means, as the shell and the
// runner show it, into d; its whole length. A code that is none gives
// "unknown error".
word error_meaning(const word* a, int) {
  if (!target_ok(a[1], a[2])) return error(errcode::bad_mc);
  std::string_view text = "unknown error";
  for (const errinfo& e : error_list)
    if (static_cast<word>(e.code) == a[0]) text = e.text;
  store(a[1], a[2], reinterpret_cast<const uint8_t*>(text.data()), static_cast<int64_t>(text.size()));
  return static_cast<word>(text.size());
}

// MC(slot, 1057): 1 when the last read of the slot's file (service 4 or
// 1037) gave -1 because the file could not be read, not at its end; 0
// otherwise, and for a slot that holds no file.
word read_failure(const word* a, int) { return slot_unreadable(a[0]) ? 1 : 0; }

// MC(first, last, 1055): the characters the console shows for the bytes
// first to last: with UTF-8, the bytes 128 to 191 go on a character;
// otherwise each byte is one. The column of an error display.
word characters(const word* a, int) {
  const pos p = pos_of(a[0]);
  const int64_t n = int64_t{a[1]} - a[0] + 1;
  if (n < 0 || (n > 0 && !inbuf(p, n))) return error(errcode::bad_mc);
  int64_t count = 0;
  for (int64_t i = 0; i < n; ++i) count += !prof.utf8_console || (vm.pr[p + i] & 0xc0) != 0x80;
  return static_cast<word>(count);
}

// The library's calls: service number 1000 + u, the fewest and the most
// arguments before it, and what the call does with them (in the order
// they were written).
struct lib_call {
  int u;
  int kmin, kmax;
  word (*run)(const word* a, int k);
};
constexpr lib_call calls[] = {
    {30, 1, 1 + max_values, print_formatted},
    {31, 3, 3 + max_values, format_into},
    {32, 0, 0, count_words},
    {33, 1, 1, random_below},
    {34, 1, 1, seed_random},
    {35, 1, 1, clock_reading},
    {36, 2, 2, parse_number},
    {37, 3, 3, read_file_line},
    {38, 5, 5, copy_field},
    {39, 4, 4, split_fields},
    {40, 2, 2, sort_ints},
    {41, 3, 3, sort_pairs},
    {42, 2, 2, sort_strings},
    {43, 2, 2, map_init},
    {44, 2, 2, map_find},
    {45, 4, 4, map_set},
    {46, 2, 2, map_value},
    {47, 4, 4, map_key},
    {48, 1, 1, map_count},
    {49, 2, 2, write_error},
    {50, 1, 1, remove_file},
    {51, 2, 2, rename_file},
    {52, 2, 2, append_file},
    {53, 3, 3, environment},
    {54, 3, 3, error_meaning},
    {55, 2, 2, characters},
    {57, 1, 1, read_failure},
};
}  // namespace

bool lib_mc(int k, int u) {
  for (const lib_call& call : calls) {
    if (call.u != u) continue;
    if (k < call.kmin || k > call.kmax) {
      mcerror(k);
      return true;
    }
    word a[3 + max_values] = {};
    for (int i = k - 1; i >= 0; --i) a[i] = toptoi();
    pushint(call.run(a, k));
    return true;
  }
  return false;
}
