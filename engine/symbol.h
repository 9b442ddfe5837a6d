// Symbol tables and scopes: canonical names, lookup through the current,
// global and library frames, declarations and the opening and closing
// of scopes.
#pragma once

#include <cstdint>

#include "state.h"

// Writes the canonical name of the name between `fname` and `lname`:
// its first 7 characters and its last one when it is longer than 8,
// zero-padded to 8 bytes.
void canon(char out[8]);

// The canonical name of the name from position `first` to `last` as one
// 8-byte integer: its first 7 characters and its last one when it is
// longer than 8, zero-padded. On a little-endian host the 8 bytes at
// `first` are read in one piece and the bytes past the name masked off.
uint64_t name_key(pos first, pos last);

// The record of the name whose canonical name is `key`, searched as
// `addrval` searches and leaving the frames' caches as it leaves them;
// -1 when there is none, with no error recorded. `in` is set to the frame
// it was found in.
int lookup_key(uint64_t key, int& in);


// The record `lookup_key` would find, with every cache left as it is;
// `resolve_in` also sets `in` to the frame it lies in.
int resolve(uint64_t key);
int resolve_in(uint64_t key, int& in);

// The index of the variable record of the name between `fname` and
// `lname`, searched in the current, global and library frames; -1 after
// recording error 26.
int addrval();

// The canonical name of the name of `len` characters at `name`, outside
// the program buffer, as one 8-byte integer as `name_key` gives it; 0 when
// len is not positive.
uint64_t typed_key(const char* name, int len);

// The index of the variable record of the name of `len` characters at
// `name`, found as `addrval` finds a name of the text; -1 when there is
// none (no error is recorded).
int lookup(const char* name, int len);

// Enters a record for the current name in the current frame, with the
// template's class, size and len. A nonzero template value with a nonzero
// class is adopted; otherwise storage is reserved after `prused`, filled
// with the template value (or zeros). Errors 18 and 19. While a scope
// open has failed (error 17) nothing is entered.
void newvar(const var& tmpl);

// Opens a scope above the current one; error 17 when the frame table is
// full (the failed open is then undone by its paired `fundon`). Inline:
// every call opens one, and the open itself is a few stores.
void open_failed();
inline void newfun() {
  ++vm.names_epoch;
  if (vm.failed_opens > 0 || vm.curfun + 1 >= prof.frame_records) return open_failed();
  frame& f = vm.funb[++vm.curfun];
  f.first = vm.nxtvar;
  f.last = vm.nxtvar - 1;
  f.cache = -1;
  f.mark = vm.prused;
  f.shape = 0;
  f.stamp = ++vm.frame_stamps;
}

// Closes the current scope, releasing its records and storage.
void failed_open_closed();
inline void fundon() {
  ++vm.names_epoch;
  if (vm.failed_opens > 0) return failed_open_closed();
  if (vm.curfun < 0) return;
  vm.nxtvar = vm.funb[vm.curfun].first;
  vm.prused = vm.funb[vm.curfun].mark;
  --vm.curfun;
}

// Closes scopes, failed opens first, until frame f is the current one.
void close_to(int f);
