// What kvt-lint reads: the manuscripts named on the command line, directories
// expanded, every file read whole before anything is linted.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "intake/document.hpp"

namespace kvt::cli {

// The manuscripts under `root`, in byte order of their paths; hidden and build
// folders are skipped.
std::vector<std::string> expand_directory(const std::string& root);

// The whole file as UTF-8, or nullopt with `error` naming the file and the problem.
std::optional<std::string> read_whole_file(const std::string& path, std::string& error);

// Expands directories and reads every file, in order. On the first missing or
// unreadable file, or one that is not UTF-8, returns nullopt with `error` set.
std::optional<std::vector<SourceFile>> read_inputs(const std::vector<std::string>& inputs,
                                                   std::string& error);

}  // namespace kvt::cli
