// Symbol tables and scopes: one flat variable table, and frame records
// that mark which stretch of it belongs to which open scope.
#include "symbol.h"

#include <bit>
#include <cstring>

#include "decoded/decoded.h"
#include "rules.h"
#include "utility.h"

namespace {
// The empty record a fresh scope's cache designates; its name matches
// no canonical name.
const var nullvar{};

// A canonical name as one 8-byte integer. Canonical names are zero-padded,
// so two names are the same exactly when their integers are equal.
uint64_t key_of(const char name[8]) {
  uint64_t k;
  std::memcpy(&k, name, 8);
  return k;
}

const var& cached(const frame& f) { return f.cache >= 0 ? vm.varb[f.cache] : nullvar; }

// Searches one frame: its cache first, then its records in order. The
// record found there becomes the cache when `keep` is set. Either way the
// result is the frame's first record with the name: a cache is -1 (a
// frame opens so) or a record this search in order found first, and
// while a frame is open its records keep their names and new ones come
// after its last. The empty record's name, all zeros, is no record's:
// every name entered begins with a letter.
int search(int fi, uint64_t key, bool keep) {
  frame& f = vm.funb[fi];
  if (key_of(cached(f).name) == key) return f.cache;
  for (int i = f.first; i <= f.last; ++i) {
    if (key_of(vm.varb[i].name) == key) {
      if (keep) f.cache = i;
      return i;
    }
  }
  return -1;
}

// The frames of `frames_searched` in order. `in` is set to the frame
// where the record was found.
int walk(uint64_t key, bool keep, int& in) {
  const search_order order = frames_searched();
  for (int i = 0; i < order.count; ++i) {
    const int r = search(in = order.frame[i], key, keep);
    if (r >= 0) return r;
  }
  return -1;
}

// The canonical name of a name of `len` characters as one 8-byte integer:
// its first 7 characters and its last one when it is longer than 8,
// zero-padded. `first` holds at least its first min(len, 8) characters.
uint64_t key_from(const char* first, int64_t len, char last) {
  char name[8] = {};
  const int n = len < 8 ? static_cast<int>(len) : 8;
  for (int i = 0; i < n; ++i) name[i] = first[i];
  if (len >= 8) name[7] = last;
  return key_of(name);
}

// `name_key` byte by byte, for a name of `len` characters near the
// buffer's end or on a big-endian host. Kept out of line: its array would
// cost the fast path a stack frame of its own on every lookup.
[[gnu::cold]] [[gnu::noinline]] uint64_t name_key_bytes(pos first, pos last, int64_t len) {
  char name[8] = {};
  for (int i = 0; i < len && i < 8; ++i) name[i] = static_cast<char>(peek(first + i));
  return key_from(name, len, static_cast<char>(peek(last)));
}

// The record of the name with this canonical key in the current frame,
// then the global frame, then the library frame, each open frame once;
// -1 when none holds it.
int find(uint64_t key) {
  int in;
  return walk(key, true, in);
}
}  // namespace

uint64_t name_key(pos first, pos last) {
  const int64_t len = int64_t{last} - first + 1;
  const uint8_t* b = len > 0 ? bytes(first, 8) : nullptr;
  if (std::endian::native == std::endian::little && b) {
    uint64_t k;
    std::memcpy(&k, b, 8);
    if (len < 8) return k & ((uint64_t{1} << (8 * len)) - 1);
    return (k & ~(uint64_t{0xff} << 56)) | (uint64_t{static_cast<uint8_t>(peek(last))} << 56);
  }
  return name_key_bytes(first, last, len);
}

void canon(char out[8]) {
  const uint64_t key = name_key(vm.fname, vm.lname);
  std::memcpy(out, &key, 8);
}

int lookup_key(uint64_t key, int& in) { return walk(key, true, in); }

int resolve(uint64_t key) {
  int in;
  return walk(key, false, in);
}

int resolve_in(uint64_t key, int& in) { return walk(key, false, in); }

int addrval() {
  const int r = find(name_key(vm.fname, vm.lname));
  if (r >= 0) return r;
  error(errcode::undeclared);
  return -1;
}

uint64_t typed_key(const char* name, int len) { return len > 0 ? key_from(name, len, name[len - 1]) : 0; }

int lookup(const char* name, int len) {
  if (len <= 0) return -1;
  return find(typed_key(name, len));
}

void newvar(const var& tmpl) {
  // A scope that failed to open has no frame record to hold the name;
  // entering it would extend the frame below, which outlives the call.
  if (vm.failed_opens > 0) return;
  ++vm.names_epoch;
  if (vm.nxtvar >= prof.var_records) {
    error(errcode::names);
    return;
  }
  var& v = vm.varb[vm.nxtvar];
  canon(v.name);
  v.cls = tmpl.cls;
  v.size = tmpl.size;
  v.len = tmpl.len;
  if (tmpl.value != 0 && tmpl.cls != 0) {
    v.value = tmpl.value;
  } else {
    int64_t count = int64_t{tmpl.size} * tmpl.len;
    v.value = addr_of(vm.prused + 1);
    if (count < 0 || count > int_max || vm.prused + count > vm.storage_top) {
      error(errcode::storage);
    } else {
      pos at = vm.prused + 1;
      vm.prused += static_cast<pos>(count);
      if (tmpl.value != 0)
        pokeint(at, tmpl.value, tmpl.size);
      else
        for (int64_t i = 0; i < count; ++i) poke(at + static_cast<pos>(i), 0);
    }
  }
  if (vm.curfun >= 0) {
    frame& f = vm.funb[vm.curfun];
    f.last = vm.nxtvar;
    f.shape = shape_after(f.shape, key_of(v.name), v.cls);
    f.stamp = ++vm.frame_stamps;
  }
  ++vm.nxtvar;
}

// The open of a scope the frame table has no room for, or of one above
// a scope that failed to open: counted, so that the paired `fundon`
// undoes it.
void open_failed() {
  if (vm.failed_opens++ == 0) {
    vm.failed_nxtvar = vm.nxtvar;
    vm.failed_prused = vm.prused;
  }
  error(errcode::scopes);
}

// The close of a scope that failed to open: the last of them gives back
// the records and storage taken since the first.
void failed_open_closed() {
  if (--vm.failed_opens == 0) {
    vm.nxtvar = vm.failed_nxtvar;
    vm.prused = vm.failed_prused;
  }
}

void close_to(int f) {
  while (vm.failed_opens > 0 || vm.curfun > f) fundon();
}
