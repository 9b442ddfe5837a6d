// The build profile: the constants that tell the PC build from the Linux
// build. One compile definition, MORVIK_PC, chooses the PC column; every
// other source reads `prof` and never asks which build it is.
#pragma once

#include <cstdint>
#include <span>

// A user machine call of a build: service number 1000 + u, k arguments
// before the service number, what it does and the value it gives.
enum class user_action : uint8_t {
  none,              // nothing
  cursor_underline,  // cursor shape 0
  cursor_hidden,     // cursor shape 1
  cursor_block,      // cursor shape 2
  clear_screen,
  pause,             // waits for its argument
  command_word,      // MC(i, s, max): copies command word i into s
  report,            // MC(on): the error report of nested runs on or off
  end,               // MC(status): ends the process with that status
  fresh_line,        // starts a fresh console line
  input_ended,       // 1 when the last line read met the end of the input
  error_stream,      // MC(on): console output to standard error or back
  program_load,      // MC(s, max): the program of run mode into s
  program_name,      // MC(s, max): its name as errors show it, into s
  error_call,        // MC(): the program's call an error unwound
  shell_line,        // MC(s, max): the shell's line read into s
  terminal,          // 1 when someone types at the console
  error_display,     // MC(res, text, len, form): a run's error shown
};
// The actions from command_word on give a result of their own, not
// `result`.
struct user_call {
  int u;
  int k;
  user_action action;
  int result;
};

struct Profile {
  int int_bits;               // width of the language's int
  int int_width;              // bytes of an int element
  int buffer_size;            // bytes of the program buffer
  int storage_limit;          // offset of the last byte storage may take
  int stack_entries;          // value stack
  int var_records;            // variable table
  int frame_records;          // frame table
  bool char_signed;           // a char datum reads -128..127 (else 0..255)
  bool utf8_console;          // the console shows text as UTF-8 (else a byte a character)
  bool underscore_keyword;    // "_" is a keyword character
  bool report_errors;         // `error` prints the error report
  bool console_setup;         // console_init at start, console_restore at exit
  bool esc_abort;             // ESC aborts a nested run with error 99
  bool command_tail;          // arguments rejoined and split at blanks
  int file_slots;             // open-file slots of the machine calls
  const char* program;        // the interpreter's name
  const char* default_ipl;
  const char* run_ipl;        // the default IPL file of run mode
  const char* title;
  const char* line_end;       // of the banner and the load messages
  std::span<const user_call> user_calls;  // the build's own services from 1000 on
};

// The services from 1010 on, the same calls in both builds.
inline constexpr user_call shared_user_calls[] = {
    {10, 3, user_action::command_word, 0},
    {11, 1, user_action::report, 0},
    {12, 1, user_action::end, 0},
    {13, 0, user_action::fresh_line, 0},
    {14, 0, user_action::input_ended, 0},
    {15, 1, user_action::error_stream, 0},
    {16, 2, user_action::program_load, 0},
    {17, 2, user_action::program_name, 0},
    {18, 0, user_action::error_call, 0},
    {19, 2, user_action::shell_line, 0},
    {29, 0, user_action::terminal, 0},
    {56, 4, user_action::error_display, 0},
};

inline constexpr user_call linux_user_calls[] = {
    {0, 0, user_action::cursor_underline, 0},
    {1, 0, user_action::cursor_hidden, 0},
    {2, 0, user_action::cursor_block, 0},
    {3, 0, user_action::clear_screen, 0},
    {4, 1, user_action::pause, 0},
    {5, 0, user_action::none, 6},
};

inline constexpr user_call pc_user_calls[] = {
    {0, 0, user_action::cursor_underline, 0},
    {1, 0, user_action::cursor_hidden, 0},
    {2, 0, user_action::cursor_block, 0},
    {3, 0, user_action::none, 7},
};

// cmake/ipl.cmake reads buffer_size and storage_limit from here: keep
// each on a line of its own as ".NAME = NUMBER,".
inline constexpr Profile linux_profile{
    .int_bits = 32,
    .int_width = 4,
    .buffer_size = 100002,
    .storage_limit = 100000,
    .stack_entries = 31,
    .var_records = 201,
    .frame_records = 114,
    .char_signed = true,
    .utf8_console = true,
    .underscore_keyword = true,
    .report_errors = true,
    .console_setup = true,
    .esc_abort = false,
    .command_tail = false,
    .file_slots = 10,
    .program = "morvikx",
    .default_ipl = "morvikx.ipl",
    .run_ipl = "morvikxr.ipl",
    .title = "morvik/PC Interpreter  Version Linux-01-01",
    .line_end = "\n",
    .user_calls = linux_user_calls,
};

inline constexpr Profile pc_profile{
    .int_bits = 16,
    .int_width = 2,
    .buffer_size = 32502,
    .storage_limit = 32500,
    .stack_entries = 31,
    .var_records = 201,
    .frame_records = 114,
    .char_signed = false,
    .utf8_console = false,
    .underscore_keyword = false,
    .report_errors = false,
    .console_setup = false,
    .esc_abort = true,
    .command_tail = true,
    .file_slots = 10,
    .program = "morvik",
    .default_ipl = "morvik.ipl",
    .run_ipl = "morvikr.ipl",
    .title = "morvik/PC Interpreter  Version PC-01-07",
    .line_end = "\r\n",
    .user_calls = pc_user_calls,
};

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
