// The error codes as the engine lists them are the ones the guide's table
// explains, in the same order, with the same words; the shell and the
// runner show the engine's own words (machine call 1054).
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fixture.h"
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

rows listed() {
  rows r;
  for (const errinfo& e : error_list) r.emplace_back(static_cast<int>(e.code), std::string(e.meaning));
  return r;
}

TEST(Errors, TheGuideTableHasEveryCodeWithItsMeaning) {
  std::string guide = slurp(MORVIK_SOURCE_DIR "/docs/language.md");
  const size_t at = guide.find("\n## Error codes\n");
  ASSERT_NE(at, std::string::npos);
  const size_t end = guide.find("\n## ", at + 1);
  guide = guide.substr(at, end - at);
  EXPECT_EQ(matches(guide, std::regex(R"(\n\| (\d+) \| ([^|]*[^ |]) \|)")), listed());
}

TEST(Errors, TheShellsWordsComeFromTheList) {
  for (const errinfo& e : error_list) {
    SCOPED_TRACE(static_cast<int>(e.code));
    run("[ MC(" + std::to_string(static_cast<int>(e.code)) + ", 30000, 60, 1054) ]");
    EXPECT_EQ(vm.err, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(vm.pr + pos_of(30000))), e.text);
  }
  run("[ MC(1, 30000, 4, 1054) ]");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(vm.pr + pos_of(30000))), "unkn");
}

}  // namespace
