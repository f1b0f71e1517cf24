/*
 * Turns the paths given on the command line into a list of files and reads their text. input_paths
 * handles each argument in turn: `-` passes through, a directory is expanded by expand_directory
 * into sorted manuscript paths, an existing file is kept as given, and anything else stops the run
 * with an error. without_repeats then drops later spellings of a file already listed. read_paths
 * reads each listed file in order, through read_whole_file or from standard input, and every text
 * passes checked_utf8 for the size limit and UTF-8. size_on_disk adds up file sizes so the heap
 * can be prepared before any file is read.
 */
#include "inputs.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string_view>

#if defined(__unix__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "base/limits.hpp"
#include "base/text.hpp"

namespace fs = std::filesystem;

namespace kvt::cli {

namespace {

constexpr std::string_view kManuscriptExtensions[] = {".tex", ".ltx", ".rnw", ".rmd", ".bib"};
constexpr std::string_view kSkippedDirectories[] = {"build", "_build", "dist", "node_modules",
                                                    "__pycache__"};

// Compares the last four characters of the lowercased name with the list, so `Paper.RNW` matches
// `.rnw`; every listed extension is four characters long, and a name shorter than that, such as
// `a.x`, never matches.
bool is_manuscript(const fs::path& path) {
  const std::string name = ascii_lower(path.filename().string());
  if (name.size() < 4) return false;
  const std::string_view ext = std::string_view(name).substr(name.size() - 4);
  return std::find(std::begin(kManuscriptExtensions), std::end(kManuscriptExtensions), ext) !=
         std::end(kManuscriptExtensions);
}

// A name that starts with '.' and is longer than one character (`.git`) is skipped, and so is an
// exact, case-sensitive match with the list; `Build` is still searched.
bool is_skipped_directory(const fs::path& path) {
  const std::string name = path.filename().string();
  if (name.size() > 1 && name[0] == '.') return true;
  return std::find(std::begin(kSkippedDirectories), std::end(kSkippedDirectories), name) !=
         std::end(kSkippedDirectories);
}

}  // namespace

// The key is the weakly canonical path, so `a.tex`, `./a.tex` and a symlink to it share one key,
// and only the first spelling is kept, unchanged. If canonicalisation fails the raw text is the
// key; `-` is never canonicalised, so a second `-` is dropped as a repeat.
std::vector<std::string> without_repeats(const std::vector<std::string>& paths) {
  std::vector<std::string> kept;
  std::set<std::string> seen;
  for (const std::string& path : paths) {
    std::error_code ec;
    std::string key = path;
    if (path != kStdinArgument) {
      const fs::path canonical = fs::weakly_canonical(path, ec);
      if (!ec) key = canonical.string();
    }
    if (seen.insert(key).second) kept.push_back(path);
  }
  return kept;
}

std::vector<std::string> expand_directory(const std::string& root_text) {
  const fs::path root(root_text);
  std::vector<std::string> found;
  std::error_code ec;
  // skip_permission_denied passes over unreadable folders; any other error, at construction or on
  // increment, ends the walk and keeps what was found so far.
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::error_code type_ec;
    // Directories are never listed; for a skipped one, disable_recursion_pending stops the walk
    // from descending into the entry just returned.
    if (entry.is_directory(type_ec)) {
      if (is_skipped_directory(entry.path())) it.disable_recursion_pending();
      continue;
    }
    if (entry.is_regular_file(type_ec) && is_manuscript(entry.path())) {
      // Under the root `.`, entries come out as `./ch1.tex` and are shown as `ch1.tex`; any other
      // root keeps its prefix, as in `paper/ch1.tex`. generic_string uses '/' as the separator.
      fs::path shown = root == "." ? entry.path().lexically_relative(".") : entry.path();
      found.push_back(shown.generic_string());
    }
  }
  // Sorting by bytes makes the order independent of the order the filesystem lists entries in.
  std::sort(found.begin(), found.end());
  return found;
}

namespace {

std::string too_large(const std::string& name) {
  return name + " is too large to lint (" + std::string(kvt::kMaxFileSizeText) + " or more)";
}

}  // namespace

std::optional<std::string> checked_utf8(std::string text, const std::string& name,
                                        std::string& error) {
  // The limit is exclusive: a text of exactly kMaxFileBytes is already too large. A text with no
  // invalid byte (npos) is returned unchanged.
  if (text.size() >= kvt::kMaxFileBytes) {
    error = too_large(name);
    return std::nullopt;
  }
  const std::size_t offset = first_invalid_utf8(text);
  if (offset == std::string_view::npos) return text;
  error = name + " is not valid UTF-8 (invalid byte at offset " + std::to_string(offset) + ")";
  return std::nullopt;
}

std::optional<std::string> read_whole_file(const std::string& path, std::string& error) {
#if defined(__unix__)
  // Read straight into the text, sized from the file's length when it has
  // one; a file that grows meanwhile or has no length (a pipe) is read on to
  // its end.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  struct stat status {};
  std::string text;
  // Only a regular file with a positive size is sized in advance; a pipe, or a file reporting size
  // 0, starts empty and is read through the buffer branch.
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    if (static_cast<std::uintmax_t>(status.st_size) >= kvt::kMaxFileBytes) {
      ::close(fd);
      error = too_large(path);
      return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(status.st_size));
  }
  std::size_t filled = 0;
  for (;;) {
    ssize_t got = 0;
    // Below the size fstat gave, read writes straight into the string; a short read simply loops.
    if (filled < text.size()) {
      got = ::read(fd, text.data() + filled, text.size() - filled);
      if (got > 0) filled += static_cast<std::size_t>(got);
    } else {
      // Past the length fstat gave, or with none: the rest goes through a
      // small buffer, so a text is never held with room to spare.
      char more[1 << 14];
      got = ::read(fd, more, sizeof more);
      if (got > 0) {
        text.append(more, static_cast<std::size_t>(got));
        filled = text.size();
        // Checked while growing, so an endless stream stops once it reaches the limit.
        if (filled >= kvt::kMaxFileBytes) {
          ::close(fd);
          error = too_large(path);
          return std::nullopt;
        }
      }
    }
    // got is 0 only at end of file, in either branch; a negative result with EINTR loops and
    // retries the read.
    if (got == 0) break;
    if (got < 0 && errno != EINTR) {
      ::close(fd);
      error = "cannot read " + path;
      return std::nullopt;
    }
  }
  ::close(fd);
  // Trims to what was actually read, in case the file shrank after fstat.
  text.resize(filled);
#else
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // At end of file the stream sets eof but not bad, so only a real read failure counts as an
  // error.
  if (in.bad()) {
    error = "cannot read " + path;
    return std::nullopt;
  }
#endif
  return checked_utf8(std::move(text), path, error);
}

std::optional<std::vector<std::string>> input_paths(const std::vector<std::string>& inputs,
                                                    std::string& error) {
  std::vector<std::string> paths;
  for (const std::string& input : inputs) {
    std::error_code ec;
    if (input == kStdinArgument) {
      paths.push_back(input);
    } else if (fs::is_directory(input, ec)) {
      std::vector<std::string> found = expand_directory(input);
      // An empty directory only warns; the run goes on with the other inputs.
      if (found.empty()) {
        std::cerr << "kvt-lint: warning: no .tex, .ltx, .Rnw, .Rmd or .bib files under " << input
                  << '\n';
      }
      paths.insert(paths.end(), found.begin(), found.end());
    } else if (fs::exists(input, ec)) {
      paths.push_back(input);
    } else {
      error = "no such file or directory: " + input;
      return std::nullopt;
    }
  }
  // Repeats are dropped after expansion, so a file named directly and also found in a named
  // directory is kept once, at its first place.
  return without_repeats(paths);
}

std::size_t size_on_disk(const std::vector<std::string>& paths) {
  std::size_t total = 0;
  for (const std::string& path : paths) {
    if (path == kStdinArgument) continue;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    // A file whose size cannot be read adds nothing; the total only sizes the heap preparation.
    if (!ec) total += static_cast<std::size_t>(size);
  }
  return total;
}

std::optional<std::vector<SourceFile>> read_paths(const std::vector<std::string>& paths,
                                                  std::string& error,
                                                  const std::string& stdin_name) {
  // Read everything before linting anything, so an unreadable file stops the
  // run without a partial report.
  std::vector<SourceFile> files;
  files.reserve(paths.size());
  for (const std::string& path : paths) {
    // Standard input is read whole; its error messages say "standard input", but its text is
    // stored under stdin_name.
    if (path == kStdinArgument) {
      std::ostringstream buffer;
      buffer << std::cin.rdbuf();
      auto contents = checked_utf8(std::move(buffer).str(), "standard input", error);
      if (!contents) return std::nullopt;
      files.push_back({stdin_name, std::move(*contents)});
      continue;
    }
    auto contents = read_whole_file(path, error);
    if (!contents) return std::nullopt;
    files.push_back({path, std::move(*contents)});
  }
  return files;
}

}  // namespace kvt::cli
