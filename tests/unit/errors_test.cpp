// The error codes as the engine lists them are the ones the guide's table
// and the shell's `errtext` explain: the same codes, in the same order,
// with the same words.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "utility.h"

namespace {

using rows = std::vector<std::pair<int, std::string>>;

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every match of `re` in `text` as (code, words).
rows matches(const std::string& text, const std::regex& re) {
  rows r;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    r.emplace_back(std::stoi((*it)[1]), (*it)[2]);
  return r;
}

rows listed(bool shell) {
  rows r;
  for (const errinfo& e : error_list)
    r.emplace_back(static_cast<int>(e.code), std::string(shell ? e.text : e.meaning));
  return r;
}

TEST(Errors, TheGuideTableHasEveryCodeWithItsMeaning) {
  std::string guide = slurp(MORVIK_SOURCE_DIR "/docs/language.md");
  const size_t at = guide.find("\n## Error codes\n");
  ASSERT_NE(at, std::string::npos);
  const size_t end = guide.find("\n## ", at + 1);
  guide = guide.substr(at, end - at);
  EXPECT_EQ(matches(guide, std::regex(R"(\n\| (\d+) \| ([^|]*[^ |]) \|)")), listed(false));
}

TEST(Errors, TheShellsErrtextHasEveryCodeWithItsText) {
  const std::string shell = slurp(MORVIK_SOURCE_DIR "/lib/shell.mv");
  EXPECT_EQ(matches(shell, std::regex(R"re(if \(e == (\d+)\) return "([^"]*)")re")), listed(true));
}

}  // namespace
