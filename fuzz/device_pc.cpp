// The fuzzing device, PC build: a key read at the end of input gives
// Ctrl-Z, a line read an empty line, files open read-write as DOS opens
// them, and the PC build's user machine calls.
#include <fcntl.h>

#include "device.h"
#include "fuzzdev_build.h"

int open_flags(bool write) { return write ? O_RDWR | O_CREAT | O_TRUNC : O_RDWR; }

int write_result(int asked, int written) { return written == asked ? asked : 0; }

int get_key() { return 26; }

void get_line(pos p) { poke(p, 0); }

namespace {
// The PC build's user machine calls, 1000 to 1003.
constexpr usercall calls[] = {
    {0, 0, [](word) -> word { set_cursor(0); return 0; }},
    {1, 0, [](word) -> word { set_cursor(1); return 0; }},
    {2, 0, [](word) -> word { set_cursor(2); return 0; }},
    {3, 0, [](word) -> word { return 7; }},
};
}  // namespace

const std::span<const usercall> user_calls{calls};
