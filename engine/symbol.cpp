// Symbol tables and scopes: one flat variable table, and frame records
// that mark which stretch of it belongs to which open scope.
#include "symbol.h"

#include <cstring>

#include "utility.h"

namespace {
// The empty record a fresh scope's cache designates; its name matches
// no canonical name.
const var nullvar{};

// Scope opens that failed with error 17, still to be paired with their
// `fundon`, and the state the first of them found.
int failed_opens;
int failed_nxtvar;
pos failed_prused;

bool same(const char a[8], const char b[8]) { return std::memcmp(a, b, 8) == 0; }

const var& cached(const frame& f) { return f.cache >= 0 ? varb[f.cache] : nullvar; }

// Searches one frame: its cache first, then its records in order.
int search(int fi, const char name[8]) {
  frame& f = funb[fi];
  if (same(cached(f).name, name)) return f.cache;
  for (int i = f.first; i <= f.last; ++i) {
    if (same(varb[i].name, name)) {
      f.cache = i;
      return i;
    }
  }
  return -1;
}
}  // namespace

void scope_reset() { failed_opens = 0; }

void canon(char out[8]) {
  std::memset(out, 0, 8);
  int n = 0;
  for (pos p = fname; p <= lname && n < 8; ++p) out[n++] = static_cast<char>(peek(p));
  if (n == 8) out[7] = static_cast<char>(peek(lname));
}

int addrval() {
  char name[8];
  canon(name);
  const int order[3] = {curfun, curglobal, 0};
  for (int k = 0; k < 3; ++k) {
    int fi = order[k];
    if (fi < 0 || fi > curfun) continue;
    if ((k >= 1 && fi == order[0]) || (k == 2 && fi == order[1])) continue;
    int r = search(fi, name);
    if (r >= 0) return r;
  }
  error(26);
  return -1;
}

void newvar(const var& tmpl) {
  // A scope that failed to open has no frame record to hold the name;
  // entering it would extend the frame below, which outlives the call.
  if (failed_opens > 0) return;
  if (nxtvar >= prof.var_records) {
    error(18);
    return;
  }
  var& v = varb[nxtvar];
  canon(v.name);
  v.cls = tmpl.cls;
  v.size = tmpl.size;
  v.len = tmpl.len;
  if (tmpl.value != 0 && tmpl.cls != 0) {
    v.value = tmpl.value;
  } else {
    int64_t count = int64_t{tmpl.size} * tmpl.len;
    v.value = addr_of(prused + 1);
    if (count < 0 || count > int_max || prused + count > prof.storage_limit) {
      error(19);
    } else {
      pos at = prused + 1;
      prused += static_cast<pos>(count);
      if (tmpl.value != 0)
        pokeint(at, tmpl.value, tmpl.size);
      else
        for (int64_t i = 0; i < count; ++i) poke(at + static_cast<pos>(i), 0);
    }
  }
  if (curfun >= 0) funb[curfun].last = nxtvar;
  ++nxtvar;
}

void newfun() {
  if (failed_opens > 0 || curfun + 1 >= prof.frame_records) {
    if (failed_opens++ == 0) {
      failed_nxtvar = nxtvar;
      failed_prused = prused;
    }
    error(17);
    return;
  }
  frame& f = funb[++curfun];
  f.first = nxtvar;
  f.last = nxtvar - 1;
  f.cache = -1;
  f.mark = prused;
}

void fundon() {
  if (failed_opens > 0) {
    if (--failed_opens == 0) {
      nxtvar = failed_nxtvar;
      prused = failed_prused;
    }
    return;
  }
  if (curfun < 0) return;
  nxtvar = funb[curfun].first;
  prused = funb[curfun].mark;
  --curfun;
}

void close_to(int f) {
  while (failed_opens > 0 || curfun > f) fundon();
}
