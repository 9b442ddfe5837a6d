// Frame shapes: the canonical names and classes of a frame's records in
// order, interned as numbers, so that the frames of two calls of one
// function can be told alike without comparing their records.
#include <array>

#include "decoded.h"

namespace {
// One step of the shapes' tree: the shape of a frame with one record more.
struct shape_step {
  int from;       // -1: a free slot
  uint64_t key;
  int cls;
  int to;
};

constexpr int max_shapes = 8192;   // a power of two
std::array<shape_step, max_shapes> shapes = [] {
  std::array<shape_step, max_shapes> s{};
  for (auto& x : s) x.from = -1;
  return s;
}();
int shapes_used;
}  // namespace

void shapes_forget() {
  for (auto& s : shapes) s.from = -1;
  shapes_used = 0;
}

int shape_after(int shape, uint64_t key, int cls) {
  if (shape < 0) return -1;
  uint64_t h = (key ^ (uint64_t(shape) * 0x9e3779b97f4a7c15u) ^ uint64_t(cls)) * 0xff51afd7ed558ccdu;
  for (size_t i = (h >> 40) & (max_shapes - 1);; i = (i + 1) & (max_shapes - 1)) {
    shape_step& s = shapes[i];
    if (s.from == shape && s.key == key && s.cls == cls) return s.to;
    if (s.from >= 0) continue;
    // Three quarters full: further shapes are not kept.
    if (shapes_used >= max_shapes / 4 * 3) return -1;
    s = shape_step{shape, key, cls, ++shapes_used};
    return s.to;
  }
}
