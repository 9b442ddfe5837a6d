// The fuzzing device, Linux build: console reads meet the end of input,
// files open as "wb" and "rb", and the Linux build's user machine calls.
#include <fcntl.h>

#include "device.h"
#include "fuzzdev_build.h"

int open_flags(bool write) { return write ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY; }

int write_result(int, int written) { return written; }

int get_key() { return -1; }

// At the end of input the buffer is left as it was.
void get_line(pos) {}

namespace {
// The Linux build's user machine calls, 1000 to 1005.
constexpr usercall calls[] = {
    {0, 0, [](word) -> word { set_cursor(0); return 0; }},
    {1, 0, [](word) -> word { set_cursor(1); return 0; }},
    {2, 0, [](word) -> word { set_cursor(2); return 0; }},
    {3, 0, [](word) -> word { cls(); return 0; }},
    {4, 1, [](word n) -> word { pause(n); return 0; }},
    {5, 0, [](word) -> word { return 6; }},
};
}  // namespace

const std::span<const usercall> user_calls{calls};
