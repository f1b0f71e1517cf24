// Invariants every fuzz target checks on top of "no crash". A failed check
// prints what broke and aborts, which libFuzzer (and the replay program)
// reports as a crash with the input that caused it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "intake/document.hpp"
#include "report/report.hpp"

namespace kvt::fuzz {

[[noreturn]] void fail(std::string_view what, std::string_view detail = {});
inline void require(bool condition, std::string_view what, std::string_view detail = {}) {
  if (!condition) fail(what, detail);
}

std::string_view as_text(const std::uint8_t* data, std::size_t size);

// Every finding names a submitted file, its line and column lie inside that
// file's text as submitted, and its fix span lies inside the file and does
// not end before it starts.
void check_findings(const std::vector<SourceFile>& files, const std::vector<Violation>& findings);

// The same check against one text.
void check_findings_in(std::string_view path, std::string_view text,
                       const std::vector<Violation>& findings);

// Characters in each line of `text` as the file at `path` counts lines: R
// Markdown files break lines where Python's str.splitlines does (a carriage
// return, a form feed, U+2028, ...; CR LF once), everything else at '\n' only.
std::vector<std::size_t> line_lengths(std::string_view path, std::string_view text);

// The text parses as JSON.
void check_json(std::string_view text, std::string_view what);

}  // namespace kvt::fuzz
