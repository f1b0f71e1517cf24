// Every pattern of the program compiles, and a pattern that does not is an
// error naming it rather than the end of the process.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "base/errors.hpp"
#include "base/regex.hpp"

namespace kvt {
namespace {

// Deliberately broken; the only instance the whole-program check skips.
const LazyRegex UNCLOSED_GROUP_RE{"(?i)(unclosed"};
// Built at first use; the registry holds built patterns too.
std::string built_pattern() {
  return "b(u)ilt";
}
const LazyRegex BUILT_RE{built_pattern};

TEST(LazyRegexRegistry, EveryPatternInTheProgramCompiles) {
  static_assert(std::is_trivially_destructible_v<LazyRegex>);
  const std::vector<const LazyRegex*> all = LazyRegex::instances();
  bool saw_built = false;
  bool saw_suppression = false;  // one of the engine's patterns, from another file
  for (const LazyRegex* regex : all) {
    if (regex == &UNCLOSED_GROUP_RE) continue;
    const char* declared = regex->declared_pattern();
    std::string pattern = declared != nullptr ? declared : "<built>";
    try {
      const Regex& compiled = regex->get();
      pattern = compiled.pattern();
      EXPECT_GE(compiled.group_count(), 1u) << pattern;
    } catch (const InternalError& error) {
      ADD_FAILURE() << error.what();
    }
    saw_built = saw_built || regex == &BUILT_RE;
    saw_suppression = saw_suppression || pattern.find("kvt-lint:") != std::string::npos;
  }
  EXPECT_TRUE(saw_built);
  EXPECT_TRUE(saw_suppression);
}

TEST(LazyRegexRegistry, ABadPatternIsAnInternalErrorNamingIt) {
  for (int attempt = 0; attempt < 2; ++attempt) {  // nothing is cached after a failure
    try {
      UNCLOSED_GROUP_RE.get();
      ADD_FAILURE() << "compiled";
    } catch (const InternalError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("pattern '(?i)(unclosed' does not compile at offset"),
                std::string::npos)
          << message;
    }
  }
  EXPECT_THROW(Regex("[z-a]"), InternalError);
}

TEST(LazyRegexRegistry, ThreadsArrivingTogetherShareOneCompiledPattern) {
  static const LazyRegex kShared{"(?i)shared\\s+first\\s+use"};
  std::vector<const Regex*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] {
      seen[i] = &kShared.get();
      EXPECT_TRUE(seen[i]->is_match("Shared  first use"));
    });
  for (std::thread& t : threads)
    t.join();
  for (const Regex* r : seen)
    EXPECT_EQ(r, seen[0]);
}

}  // namespace
}  // namespace kvt
