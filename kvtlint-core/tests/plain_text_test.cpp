#include "rules/support/plain_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "intake/tex/parser.hpp"

namespace kvt {
namespace {

std::optional<std::string> plain(const char* group_source, PlainTextUse use) {
  const ParsedTex tex = parse_tex_source(group_source);
  EXPECT_EQ(tex.nodes.size(), 1u) << group_source;
  EXPECT_TRUE(tex.nodes.front().is_group()) << group_source;
  return printed_plain_text(tex.nodes.front().children, tex.chars, use);
}

constexpr auto kNone = std::nullopt;

TEST(PlainText, CopiesOnlyWhatTheTitlePrints) {
  struct Case {
    const char* group;
    std::optional<std::string> section;   // PlainTextUse::SectionTitle
    std::optional<std::string> metadata;  // PlainTextUse::Metadata
  };
  const Case cases[] = {
      {"{Using \\pkg{zoo}   with \\emph{care}}", "Using zoo with care", "Using zoo with care"},
      // Math: a plain symbol reads as itself, anything else has no copy.
      {"{The $J$-class model}", "The J-class model", "The J-class model"},
      {"{Bounds for $\\alpha$}", kNone, kNone},
      // Macros that print something of their own.
      {"{Fitting with \\R{}}", kNone, kNone},
      {"{Typesetting with \\TeX}", kNone, kNone},
      {"{After \\citet{key}}", kNone, kNone},
      // Characters written as commands stay as written.
      {"{Models \\& na\\\"ive fits, 50\\% off}", "Models \\& na\\\"ive fits, 50\\% off",
       "Models \\& na\\\"ive fits, 50\\% off"},
      {"{Stra\\ss e and \\bf more}", "Stra\\ss{}e and more", "Stra\\ss{}e and more"},
      // What prints nothing is dropped; what prints space keeps words apart.
      {"{Fits\\label{sec:a}\\index{fit}}", "Fits", "Fits"},
      {"{Title\\thanks{Funded.} here}", "Title here", "Title here"},
      {"{\\includegraphics[width=5cm]{logo}The\\hspace{.5cm}end}", "The end", "The end"},
      {"{A~B\\dots}", "A B...", "A B..."},
      {"{\\texorpdfstring{$\\alpha$}{alpha} fits}", "alpha fits", "alpha fits"},
      {"{See \\href{http://x.org/a_b}{the site}}", "See the site", "See the site"},
      // A closing bracket would end the optional argument.
      {"{Fits [beta]}", kNone, "Fits [beta]"},
      // Dashes and quotes are text in a title, markup in the PDF metadata.
      {"{A -- B}", "A -- B", kNone},
      // Code whose characters TeX reads as markup, or that was masked.
      {"{The \\code{x_1} term}", kNone, kNone},
      {"{The \\code{a$b} term}", kNone, kNone},
      {"{The \\code{lm()} fit}", "The lm() fit", "The lm() fit"},
      {"{\\begin{tabular}{l}a\\end{tabular}}", kNone, kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plain(c.group, PlainTextUse::SectionTitle), c.section) << c.group;
    EXPECT_EQ(plain(c.group, PlainTextUse::Metadata), c.metadata) << c.group;
  }
}

TEST(PlainText, AuthorListKeepsTheNamesBeforeEachLineBreak) {
  struct Case {
    const char* group;
    std::optional<std::string> authors;
  };
  const Case cases[] = {
      {"{Jane Doe \\And John Smith}", "Jane Doe, John Smith"},
      {"{Jane Doe\\\\Univ.\\ of \\textbf{X}, \\email{j@x.org} \\AND John Smith\\thanks{Y}\\\\Z}",
       "Jane Doe, John Smith"},
      {"{\\textbf{Jane} Doe \\and J.~Smith}", "Jane Doe, J. Smith"},
      {"{Jane Doe, \\And, John}", "Jane Doe, John"},
      {"{Jane $\\alpha$ Doe \\And John}", kNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plain(c.group, PlainTextUse::AuthorList), c.authors) << c.group;
}

}  // namespace
}  // namespace kvt
