// The PC's DOS, BIOS and port services as the PC build's device layer
// calls them: registers in, registers out. The host provides them in
// doshost; the tests provide a scripted stand-in.
#pragma once

#include <cstdint>

// The registers a service reads and sets. `buf` stands for DS:DX where a
// service takes a file name or a data buffer.
struct regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  void* buf = nullptr;
  const void* buf2 = nullptr;  // ES:DI where a service takes a second name
  bool cf = false;  // carry: the service failed, AX holds the DOS error code
  bool zf = false;  // zero flag: 06h with DL = FFh found no key waiting

  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(ax); }
  uint8_t dl() const { return static_cast<uint8_t>(dx); }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00ff) | (v << 8)); }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xff00) | v); }
};

// Builds a register from its high and low bytes (AH:AL, CH:CL, ...).
constexpr uint16_t hilo(uint8_t hi, uint8_t lo) { return static_cast<uint16_t>((hi << 8) | lo); }

// DOS int 21h functions, by AH.
namespace dosfn {
inline constexpr uint8_t putc = 0x02;    // DL: character output
inline constexpr uint8_t direct = 0x06;  // DL: direct output; DL = FFh: poll, AL = key, ZF = none
inline constexpr uint8_t getkey = 0x07;  // AL: key read without echo, waits
inline constexpr uint8_t create = 0x3c;  // DS:DX name, CX attributes: AX handle
inline constexpr uint8_t open = 0x3d;    // DS:DX name, AL access (0 r, 1 w, 2 rw): AX handle
inline constexpr uint8_t close = 0x3e;   // BX handle
inline constexpr uint8_t read = 0x3f;    // BX handle, CX count, DS:DX buffer: AX bytes read
inline constexpr uint8_t write = 0x40;   // BX handle, CX count, DS:DX buffer: AX bytes written
inline constexpr uint8_t ioctl = 0x44;   // AL = 00h, BX handle: DX the device information
inline constexpr uint8_t unlink = 0x41;  // DS:DX name: the file is deleted
inline constexpr uint8_t seek = 0x42;    // BX handle, AL origin (0 start, 1 here, 2 end), CX:DX offset
inline constexpr uint8_t rename = 0x56;  // DS:DX old name, ES:DI new name
inline constexpr uint8_t time = 0x2c;    // CH hour, CL minute, DH second, DL hundredths
inline constexpr uint8_t exit = 0x4c;    // AL exit status; does not return
}  // namespace dosfn

// Bits of the device information that function 44h, AL = 00h gives: a
// character device rather than a file, and of those the console's
// keyboard (standard input) and screen (standard output).
namespace devinfo {
inline constexpr uint16_t console_in = 0x01, console_out = 0x02, null = 0x04, device = 0x80;
}

// DL of function 06h that asks for a waiting key instead of writing.
inline constexpr uint8_t poll_request = 0xff;

// The standard input, output and error handles.
inline constexpr uint16_t stdin_handle = 0;
inline constexpr uint16_t stdout_handle = 1;
inline constexpr uint16_t stderr_handle = 2;

// BIOS functions, by AH: int 10h 01h sets the cursor shape (CH start
// line, CL end line); int 1Ah 00h reads the tick count (CX:DX, AL the
// midnight flag).
namespace biosfn {
inline constexpr uint8_t cursor_shape = 0x01;
inline constexpr uint8_t ticks = 0x00;
}  // namespace biosfn

// The PC's I/O ports of the speaker: timer channel 2 data, the timer's
// control port and the speaker gate (bit 0 gates channel 2, bit 1 drives
// the speaker).
namespace port {
inline constexpr uint16_t timer2 = 0x42;
inline constexpr uint16_t timer_control = 0x43;
inline constexpr uint16_t speaker = 0x61;
}  // namespace port

void dos_int21(regs& r);
// The environment block DOS hands the program: strings NAME=VALUE, each
// ended by a zero byte, and an empty string after the last.
const char* dos_environment();
// The host's break flag, the part Ctrl-Break plays on the PC: the number
// of a signal that asks the process to end, 0 when none.
int break_pending();
// Takes the break flag away: what Ctrl-Break asked for has been done.
void break_clear();
void bios_int10(regs& r);
void bios_int1a(regs& r);
uint8_t port_in(uint16_t p);
void port_out(uint16_t p, uint8_t value);
