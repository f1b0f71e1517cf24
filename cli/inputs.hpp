// What kvt-lint reads: the manuscripts named on the command line, directories
// expanded, every file read whole before anything is linted.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "intake/document.hpp"

namespace kvt::cli {

// The manuscripts under `root`, in byte order of their paths; hidden and build
// folders are skipped.
std::vector<std::string> expand_directory(const std::string& root);

// The whole file as UTF-8, or nullopt with `error` naming the file and the problem.
std::optional<std::string> read_whole_file(const std::string& path, std::string& error);

// The argument that stands for standard input.
inline constexpr std::string_view kStdinArgument = "-";

// `paths` with every later spelling of an already listed file dropped (the
// same canonical path: `a.tex` and `./a.tex`, or a symlink to it).
std::vector<std::string> without_repeats(const std::vector<std::string>& paths);

// The files `inputs` name, directories expanded, each file once, in order
// (`-` stands for standard input). On the first missing one, returns nullopt
// with `error` set.
std::optional<std::vector<std::string>> input_paths(const std::vector<std::string>& inputs,
                                                    std::string& error);

// The bytes the listed files hold on disk (standard input counts nothing).
std::size_t size_on_disk(const std::vector<std::string>& paths);

// Reads every listed file, in order; `-` reads standard input as a document
// named `stdin_name`. On the first unreadable file, or one that is not UTF-8,
// returns nullopt with `error` set.
std::optional<std::vector<SourceFile>> read_paths(const std::vector<std::string>& paths,
                                                  std::string& error,
                                                  const std::string& stdin_name = "stdin.tex");

}  // namespace kvt::cli
