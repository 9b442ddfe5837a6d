// The interpreter's entry: the command line, the banner, the state, the
// IPL load, the link and the first statement.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "enter.h"
#include "host.h"
#include "state.h"
#include "utility.h"

#ifndef MORVIK_VERSION
#define MORVIK_VERSION "1.0"
#endif

namespace {
// The two credit lines of the banner.
constexpr const char* credits[2] = {
    "A small procedural language, run straight from its text.",
    "Written by the morvik engineers; free to use and share."};

// The usage text of --help, one line per entry; %s is the program's name.
constexpr const char* usage[] = {
    "usage: %s [word ...] [IPL-FILE]",
    "       %s -r FILE [word ...]",
    "       %s -d FILE [word ...]",
    prof.command_tail ? "       %s -e TEXT" : "       %s -e TEXT [word ...]",
    "       %s --check FILE",
#ifdef MORVIK_LSP
    "       %s --lsp",
#endif
    "",
    "Without an option, loads IPL-FILE (the last argument; without one, %s.ipl,",
    "which holds the standard library and the shell) and runs its first",
    "statement. Words before the IPL file are ignored.",
    "",
    "  -r, --run FILE    run the program FILE with the standard library, then end:",
    "                    exit status 1 when its run fails, else 0; FILE and the",
    "                    words after it are the program's command words. FILE -",
    "                    reads the program from the standard input. Its errors",
    "                    go to the standard error as FILE:LINE:COLUMN: error N",
    "  -d, --debug FILE  as -r, under the shell's debugger: the run stops before",
    "                    its first statement and reads debugger commands (h lists them)",
    prof.command_tail ? "  -e TEXT           as -r, with TEXT, the rest of the command line, as the program;"
                      : "  -e TEXT           as -r, with TEXT as the program; -e is its command word 0",
    prof.command_tail ? "                    -e is its command word 0, and no words follow it" : nullptr,
    "      --check FILE  check the program FILE without running it: its errors as",
    "                    FILE:LINE:COLUMN: error N: MEANING and its warnings as",
    "                    FILE:LINE:COLUMN: warning: ... on the standard error;",
    "                    exit status 1 when it has an error, else 0",
#ifdef MORVIK_LSP
    "      --lsp         serve the language server protocol on the standard",
    "                    input and output: the check's findings, definitions,",
    "                    hovers, completion and the program's symbols",
#endif
    "  -h, --help        show this text",
    "      --version     show the version",
};

// The command words: the arguments after the program's name, or the
// words of the command tail when the arguments are joined by spaces and
// split again at spaces and tabs. A tail longer than its buffer is cut
// where the buffer ends, so the word that reaches past it is kept in part
// and stays the last word, as DOS keeps the start of a command tail.
// Past `max_words` words each further word takes the last place, so the
// last word, the IPL file, is never lost.
constexpr int max_words = 256;
const char* words[max_words];
int nwords;

// The command tail as it was given (the arguments joined by spaces, cut
// at the buffer's end), and the copy of it that holds the words, each
// ended by a zero byte where a blank was: a word's offset in one is its
// offset in the other.
char tail_given[8192];
char tail_words[sizeof tail_given];

void add_word(const char* w) {
  if (nwords == max_words) --nwords;
  words[nwords++] = w;
}

void split_words(int argc, char** argv) {
  if (!prof.command_tail) {
    for (int i = 1; i < argc; ++i) add_word(argv[i]);
    return;
  }
  size_t used = 0;
  for (int i = 1; i < argc && used + 1 < sizeof tail_given; ++i) {
    if (i > 1) tail_given[used++] = ' ';
    const size_t n = std::strlen(argv[i]);
    const size_t room = sizeof tail_given - 1 - used;
    const size_t take = n < room ? n : room;
    std::memcpy(tail_given + used, argv[i], take);
    used += take;
  }
  tail_given[used] = 0;
  std::memcpy(tail_words, tail_given, used + 1);
  for (char* a = tail_words; *a;) {
    if (*a == ' ' || *a == '\t') {
      *a++ = 0;
      continue;
    }
    add_word(a);
    a += std::strcspn(a, " \t");
  }
}

// The text of -e from command word i on. In the command tail it is the
// rest of the tail as given, blanks included: a DOS command line has no
// quotes to hold a text with blanks as one word, so the text takes the
// line to its end and no command words follow it.
const char* text_from(int i) {
  if (!prof.command_tail) return words[i];
  nwords = i + 1;
  return tail_given + (words[i] - tail_words);
}

bool is(const char* w, const char* a, const char* b = nullptr) {
  return std::strcmp(w, a) == 0 || (b && std::strcmp(w, b) == 0);
}

// Ends the process after the help or the version text: status 0 once
// the text reached standard output, else 1 with the reason on standard
// error, so that a text that was lost is not reported as shown.
[[noreturn]] void end_shown() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) std::exit(0);
  std::fprintf(stderr, "Can't write standard output: %s%s", std::strerror(errno), prof.line_end);
  std::exit(1);
}

void say(std::FILE* to, const char* line) {
  std::fprintf(to, line, prof.program, prof.program);
  std::fputs(prof.line_end, to);
}

// What the command line asks for: the IPL file to load (nullptr for the
// default one) and, in run mode, the index of the program file (or of
// the text of -e) among the words. Help, the version and a malformed
// command line end the process here.
struct request {
  const char* path = nullptr;
  int run = -1;
  bool debug = false;  // -d: the run starts stopped in the debugger
  bool text = false;   // -e: the program is the word itself
  int check = -1;      // --check: the index of the file among the words
  bool lsp = false;    // --lsp
};

request parse() {
  request r;
  for (int i = 0; i < nwords; ++i) {
    const char* w = words[i];
    if (is(w, "-h", "--help")) {
      for (const char* line : usage)
        if (line) say(stdout, line);
      end_shown();
    }
    if (is(w, "--version")) {
      std::printf("%s %s (%s)%s", prof.program, MORVIK_VERSION, prof.title, prof.line_end);
      end_shown();
    }
    if (is(w, "--check")) {
      if (i + 1 == nwords) {
        std::fprintf(stderr, "%s: --check needs a program file%s", prof.program, prof.line_end);
        std::exit(2);
      }
      r.check = i + 1;
      return r;
    }
#ifdef MORVIK_LSP
    if (is(w, "--lsp")) {
      r.lsp = true;
      return r;
    }
#endif
    if (is(w, "-r", "--run") || is(w, "-d", "--debug") || is(w, "-e")) {
      r.text = is(w, "-e");
      if (i + 1 == nwords) {
        std::fprintf(stderr, "%s: %s needs %s%s", prof.program, w, r.text ? "a program text" : "a program file",
                     prof.line_end);
        std::exit(2);
      }
      r.run = i + 1;
      r.debug = is(w, "-d", "--debug");
      return r;
    }
    if (i + 1 == nwords) {
      r.path = w;
    } else if (w[0] == '-' && w[1] != 0) {
      std::fprintf(stderr, "%s: unknown option %s (%s --help shows the options)%s", prof.program, w,
                   prof.program, prof.line_end);
      std::exit(2);
    }
  }
  return r;
}
}  // namespace

int main(int argc, char** argv) {
  split_words(argc, argv);
  const request req = parse();
  // Neither runs a program: no console set-up, no banner.
  if (req.check >= 0) return check_command(words[req.check]);
#ifdef MORVIK_LSP
  if (req.lsp) return serve_lsp();
#endif
  if (prof.console_setup) {
    console_init();
    std::atexit(console_restore);
  }
  // Runs before console_restore: files first, the console last.
  std::atexit(close_files);
  // Opened once the exit handlers are in place, so that the files the
  // process end closes last include the program's.
  if (req.run >= 0) {
    if (req.text) {
      program_text(text_from(req.run));
      // Its place among the command words goes to the option, as the
      // program's name.
      words[req.run] = words[req.run - 1];
    } else if (!open_program(words[req.run])) {
      std::fprintf(stderr, "%s: cannot read %s%s", prof.program, words[req.run], prof.line_end);
      return 1;
    }
    set_words(words + req.run, nwords - req.run);
    if (req.debug) debug_from_start();
  }
  if (req.run < 0) {
    char banner[256];
    const char* nl = prof.line_end;
    const int n = std::snprintf(banner, sizeof banner, "%s%s%s%s%s%s%s", nl, prof.title, nl, credits[0], nl,
                                credits[1], nl);
    console_out(banner, n);
  }
  reset();
  const char* path = req.path ? req.path : default_ipl(req.run >= 0);
  ipl(path);
  run_top();
  if (vm.err == 0) return 0;
  report_top(path);
  return 1;
}
