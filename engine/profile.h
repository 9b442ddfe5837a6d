// The build profile: the constants that tell the PC build from the Linux
// build. One compile definition, MORVIK_PC, chooses the PC column; every
// other source reads `prof` and never asks which build it is.
#pragma once

#include <cstdint>

struct Profile {
  int int_bits;               // width of the language's int
  int int_width;              // bytes of an int element
  int buffer_size;            // bytes of the program buffer
  int storage_limit;          // offset of the last byte storage may take
  int stack_entries;          // value stack
  int var_records;            // variable table
  int frame_records;          // frame table
  bool char_signed;           // a char datum reads -128..127 (else 0..255)
  bool underscore_keyword;    // "_" is a keyword character
  bool report_errors;         // `error` prints the error report
  bool console_setup;         // console_init at start, console_restore at exit
  bool esc_abort;             // ESC aborts a nested run with error 99
  bool command_tail;          // arguments rejoined and split at blanks
  int file_slots;             // open-file slots of the machine calls
  const char* default_ipl;
  const char* title;
  const char* line_end;       // of the banner and the load messages
};

inline constexpr Profile linux_profile{
    32, 4, 100002, 100000, 31, 201, 114,
    true, true, true, true, false, false, 10,
    "morvikx.ipl", "morvik/PC Interpreter  Version Linux-01-01", "\n"};

inline constexpr Profile pc_profile{
    16, 2, 32502, 32500, 31, 201, 114,
    false, false, false, false, true, true, 10,
    "morvik.ipl", "morvik/PC Interpreter  Version PC-01-07", "\r\n"};

#ifdef MORVIK_PC
inline constexpr const Profile& prof = pc_profile;
#else
inline constexpr const Profile& prof = linux_profile;
#endif

// A value of the language's int, kept in 32 bits and always already
// reduced to the profile's width.
using word = int32_t;

// Reduces any integer to the profile's int width, two's complement
// (the conversions are modular, so nothing here overflows).
constexpr word wrap(int64_t v) {
  if (prof.int_bits == 16) return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v)));
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// Largest and smallest value of the profile's int.
inline constexpr int64_t int_max = (int64_t{1} << (prof.int_bits - 1)) - 1;
inline constexpr int64_t int_min = -(int64_t{1} << (prof.int_bits - 1));
