// Each test, run through ctest alone (as the README's single-test command
// does), gets the whole environment `make test` runs it with: the
// sanitizers' options beside the offscreen platform, not only the first entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The path a suppressions=PATH option names, up to the next option.
std::string SuppressionsFile(const std::string& options) {
  const std::string key = "suppressions=";
  const auto start = options.find(key);
  if (start == std::string::npos) return "";
  const auto from = start + key.size();
  return options.substr(from, options.find(':', from) - from);
}

TEST(TestEnvironment, CarriesEverySanitizerOption) {
  const struct {
    const char* variable;
    const char* option;
  } cases[] = {
      {"QT_QPA_PLATFORM", "offscreen"},     {"ASAN_OPTIONS", "allocator_may_return_null=1"},
      {"ASAN_OPTIONS", "detect_leaks=1"},   {"LSAN_OPTIONS", "suppressions="},
      {"UBSAN_OPTIONS", "halt_on_error=1"}, {"TSAN_OPTIONS", "suppressions="},
  };
  for (const auto& c : cases) {
    EXPECT_NE(Variable(c.variable).find(c.option), std::string::npos)
        << c.variable << " lacks " << c.option << ": '" << Variable(c.variable) << "'";
  }
  for (const char* variable : {"LSAN_OPTIONS", "TSAN_OPTIONS"}) {
    const std::string file = SuppressionsFile(Variable(variable));
    EXPECT_TRUE(std::filesystem::is_regular_file(file)) << variable << " names no file: '" << file << "'";
  }
}

}  // namespace
