// Following a submission's file references from the command: the project
// resolver of the core, given the real file system and the TEXINPUTS and
// BIBINPUTS of the environment.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/project.hpp"
#include "intake/document.hpp"

namespace kvt::cli {

// What the resolver needs to know about `path` on disk. Anything but a regular
// file or a folder (a device, a pipe, a symbolic-link loop) is unusable, so
// nothing that could block or never end is ever opened.
project::PathProbe probe_path(const std::string& path);

struct FollowedInputs {
  std::vector<SourceFile> files;  // the given files, then every file reached
  engine::ProjectFindings findings;
  Preparsed preparsed;  // trees already read, for the first lint of `files`
};

// Texts that stand in for files on disk, by canonical absolute path (an
// editor's unsaved buffers): read instead of the file, and a file even where
// the disk has none.
using Overlay = std::map<std::string, std::string>;

// Nullopt with `error` set when a reached file cannot be read or is not UTF-8.
std::optional<FollowedInputs> follow_references(std::vector<SourceFile> given, std::string& error,
                                                const Overlay* overlay = nullptr);

}  // namespace kvt::cli
