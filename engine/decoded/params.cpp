// Parameter lists: a function's parameter declarations as binding read
// them from its text, kept so that the next call binds without reading
// them again.
#include <array>

#include "../symbol.h"
#include "decoded.h"
#include "pools.h"

param_store params_kept;

namespace {
auto& pool = params_kept.pool;
auto& lists = params_kept.lists;
int pool_used, lists_used;
}  // namespace

void params_forget() { pool_used = lists_used = 0; }

void params_read(pos where, const parameter* list, int count, pos end) {
  if (reference_run || count < 0 || count > max_params || end < where) return;
  // The scan read up to 4 bytes past its end: a text that ends before
  // them is read again each time.
  const int64_t reach = int64_t{end} + 4;
  if (reach > vm.progend || pool_used + count > max_param_records || lists_used >= max_param_records) return;
  const int first = pool_used;
  pool_used += count;
  // Binding entered them in a fresh frame, whose shapes they made: the
  // same steps find them again.
  int shape = 0, room = 0;
  for (int i = 0; i < count; ++i) {
    parameter& p = pool[static_cast<size_t>(first + i)];
    p = list[i];
    p.key = name_key(p.fname, p.lname);
    p.shape = shape = shape_after(shape, p.key, 0);
    p.room = room += p.size;
  }
  const int l = lists_used++;
  lists[static_cast<size_t>(l)] = param_list{first, count, end};
  keep(piece_params, where, piece{0, static_cast<pos>(reach), l, 0, 0});
}
