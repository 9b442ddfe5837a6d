// The store of decoded pieces: one record per kind and position, tagged
// with the generation it was made in, and the map of the bytes pieces
// were read from, by which a write forgets them.
#include <array>

#include "decoded.h"
#include "pools.h"

piece_store pieces_kept;
bool reference_run;
pos decoded_hi = -1;

namespace {
constexpr int granule_shift = 4;   // bytes 16 at a time in the map
constexpr int granules = (prof.buffer_size >> granule_shift) + 1;

// Granules some piece was read from.
std::array<uint8_t, (granules + 7) / 8> covered;

void cover(pos from, pos to) {
  for (pos g = from >> granule_shift; g <= to >> granule_shift; ++g)
    covered[static_cast<size_t>(g >> 3)] |= static_cast<uint8_t>(1u << (g & 7));
  if (to > decoded_hi) decoded_hi = to;
}

bool is_covered(pos g) { return covered[static_cast<size_t>(g >> 3)] & (1u << (g & 7)); }
}  // namespace

void keep(piece_kind k, pos from, piece p, bool covers) {
  if (reference_run || !inbuf(from) || p.reach < from || p.reach > vm.progend) return;
  if (covers) cover(from, p.reach);
  p.generation = pieces_kept.generation;
  pieces_kept.pieces[k][static_cast<size_t>(from)] = p;
}

void decoded_forget() {
  if (++pieces_kept.generation == 0) {
    // After 2^32 generations the oldest tags could match again.
    for (auto& kind : pieces_kept.pieces)
      for (auto& p : kind) p.generation = 0;
    pieces_kept.generation = 1;
  }
  covered.fill(0);
  decoded_hi = -1;
  expressions_forget();
  params_forget();
  statements_forget();
}

void decoded_changed(pos p, int64_t n) {
  // The text's run of a comparison forgets nothing: the decoded run
  // before it made the same writes from the same pieces, and forgot then.
  if (n <= 0 || p > decoded_hi || reference_run) return;
  if (p < 0) p = 0;
  const int64_t last = int64_t{p} + n - 1 < decoded_hi ? int64_t{p} + n - 1 : decoded_hi;
  for (pos g = p >> granule_shift; g <= static_cast<pos>(last >> granule_shift); ++g) {
    if (is_covered(g)) {
      decoded_forget();
      return;
    }
  }
}

void landed(piece_kind k, pos from, pos reach, int nesting, bool clean) {
  if (!clean) return;
  piece p{};
  p.reach = reach;
  p.ref = vm.cursor;
  p.nesting = static_cast<int16_t>(nesting);
  keep(k, from, p);
}
