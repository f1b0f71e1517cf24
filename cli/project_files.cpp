/*
 * Connects the core project resolver to the real file system. probe_path classifies a path through
 * std::filesystem, and follow_references wraps it and read_whole_file as the probe and read
 * callbacks of a ProjectFiles. With a non-empty overlay, both callbacks are wrapped again so
 * in-memory texts take precedence over the disk. The callbacks go, with search entries taken from
 * TEXINPUTS and BIBINPUTS, to resolve_project. Its error becomes the out parameter and nullopt;
 * otherwise its files, findings and preparsed trees are moved into FollowedInputs.
 */
#include "project_files.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "inputs.hpp"

namespace fs = std::filesystem;

namespace kvt::cli {

namespace {

// An unset variable gives no entries; a set one, even an empty one, is left to split_search_path.
std::vector<std::string> search_entries(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr) return {};
  return project::split_search_path(value);
}

}  // namespace

project::PathProbe probe_path(const std::string& path) {
  using project::PathKind;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // Missing is decided before ec is examined, so a path that does not exist is Missing whatever
  // error status reports with it.
  if (status.type() == fs::file_type::not_found) return {PathKind::Missing, {}, {}};
  if (ec) return {PathKind::Unusable, {}, ec.message()};
  // fs::status follows symbolic links, so a link to a file or folder probes as its target, and a
  // link that cannot be resolved lands in the ec branch above.
  if (status.type() != fs::file_type::regular && status.type() != fs::file_type::directory) {
    return {PathKind::Unusable, {}, "not a regular file"};
  }
  const fs::path canonical = fs::canonical(path, ec);
  if (ec) return {PathKind::Unusable, {}, ec.message()};
  return {status.type() == fs::file_type::directory ? PathKind::Directory : PathKind::File,
          canonical.generic_string(),
          {}};
}

std::optional<FollowedInputs> follow_references(std::vector<SourceFile> given, std::string& error,
                                                const Overlay* overlay) {
  project::ProjectFiles files;
  files.probe = probe_path;
  files.read = read_whole_file;
  // With no overlay, or an empty one, the plain disk callbacks stay in place.
  if (overlay != nullptr && !overlay->empty()) {
    const auto in_overlay = [overlay](const std::string& path) -> const std::string* {
      std::error_code ec;
      const fs::path canonical = fs::weakly_canonical(fs::absolute(path, ec), ec);
      const auto it = ec ? overlay->end() : overlay->find(canonical.generic_string());
      return it == overlay->end() ? nullptr : &it->second;
    };
    files.probe = [in_overlay](const std::string& path) {
      project::PathProbe probe = probe_path(path);
      // Only a path the disk lacks becomes an overlay File; weakly_canonical is used here because
      // fs::canonical fails on a path that does not exist.
      if (probe.kind == project::PathKind::Missing && in_overlay(path) != nullptr) {
        std::error_code ec;
        probe = {project::PathKind::File,
                 fs::weakly_canonical(fs::absolute(path, ec), ec).generic_string(),
                 {}};
      }
      return probe;
    };
    files.read = [in_overlay](const std::string& path, std::string& read_error) {
      // The overlay's text wins even where the file also exists on disk.
      if (const std::string* text = in_overlay(path)) return std::optional<std::string>(*text);
      return read_whole_file(path, read_error);
    };
  }
  const project::SearchPath search{search_entries("TEXINPUTS"), search_entries("BIBINPUTS")};
  project::Resolution resolution = project::resolve_project(std::move(given), search, files);
  if (resolution.error) {
    error = std::move(*resolution.error);
    return std::nullopt;
  }
  return FollowedInputs{std::move(resolution.files), std::move(resolution.findings),
                        std::move(resolution.preparsed)};
}

}  // namespace kvt::cli
