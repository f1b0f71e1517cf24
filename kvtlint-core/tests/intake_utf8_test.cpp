// Intake refuses a file that is not valid UTF-8, naming the file, the byte
// and its offset, before any front-end or pattern sees the text.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "intake/document.hpp"
#include "pipeline.hpp"

namespace kvt {
namespace {

std::string intake_error(const std::vector<SourceFile>& files) {
  const auto parsed = ParsedDocument::from_sources(files);
  if (!std::holds_alternative<EngineError>(parsed)) return "<no error>";
  return std::get<EngineError>(parsed).message;
}

TEST(IntakeUtf8, RefusesInvalidTextInEveryKindOfFile) {
  struct Case {
    SourceFile file;
    std::string message;
  };
  const Case cases[] = {
      {{"paper.Rnw", "We fit it.\n<<a>>=\nx <- '\xff'\n@\n"},
       "paper.Rnw: not valid UTF-8 (byte 0xFF at offset 24)"},
      // a sequence cut short by the end of the text
      {{"notes/intro.Rmd", "# Caf\xc3"},
       "notes/intro.Rmd: not valid UTF-8 (byte 0xC3 at offset 5)"},
      // an overlong form and an encoded surrogate are refused like stray bytes
      {{"a.tex", "ok \xc0\xaf"}, "a.tex: not valid UTF-8 (byte 0xC0 at offset 3)"},
      {{"b.ltx", "\xed\xa0\x80"}, "b.ltx: not valid UTF-8 (byte 0xED at offset 0)"},
      {{"refs.BIB", "@book{k, title = {\x80}}"},
       "refs.BIB: not valid UTF-8 (byte 0x80 at offset 18)"},
      // the offset counts the byte-order mark: it is an offset into the file as given
      {{"c.tex", "\xEF\xBB\xBF\xfe"}, "c.tex: not valid UTF-8 (byte 0xFE at offset 3)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(intake_error({{"first.tex", "fine\n"}, c.file}), c.message);
    // The command and the module reach intake through the pipeline, which
    // passes the message on unchanged.
    const LintOutcome outcome = lint_and_render({c.file}, {});
    ASSERT_TRUE(outcome.error.has_value()) << c.message;
    EXPECT_EQ(outcome.error->message, c.message);
  }
}

TEST(IntakeUtf8, AcceptsValidTextAndKeepsTheExtensionErrorFirst) {
  // U+FFFD written out, four-byte characters and a byte-order mark are all valid.
  const auto parsed = ParsedDocument::from_sources({
      {"a.tex", "\xEF\xBB\xBFreplacement \xef\xbf\xbd and \xf0\x9f\x99\x82\n"},
      {"b.Rmd", "# \xc3\xa9t\xc3\xa9\n"},
  });
  ASSERT_TRUE(std::holds_alternative<ParsedDocument>(parsed));
  EXPECT_EQ(std::get<ParsedDocument>(parsed).tex_files.size(), 1u);

  // A file of an unsupported kind is refused for its extension, whatever its bytes.
  EXPECT_EQ(intake_error({{"notes.txt", "\xff"}}),
            "unsupported file extension: 'notes.txt'. Supported: .tex, .ltx, .bib, .Rnw, .Rmd "
            "(case-insensitive).");
}

}  // namespace
}  // namespace kvt
