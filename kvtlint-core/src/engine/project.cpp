/*
 * Resolves the inclusion tree of a submission. Starting from its given TeX-like files, it follows
 * each file's references through the search folders, adds the files it reaches, and reports
 * references that close a cycle, name no file, lie outside the submission folder or nest too deep.
 * Resolver::run gives every given file an identity, works out the submission folder, parses the
 * TeX-like ones in parallel, then expands from the roots depth first. expand and follow call each
 * other and share the chain of files being read, the set already expanded and two caches: the
 * readings of parsed files and the files read ahead. A found file that cannot be read stops the
 * whole walk through the resolution's error.
 */
#include "engine/project.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/limits.hpp"
#include "base/parallel.hpp"
#include "base/text.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt::project {

namespace {

// report() puts findings of this rule in the first list of the findings pair and every other
// finding in the second.
constexpr std::string_view kCycleRule = "KVT-PROJECT-001";
constexpr std::string_view kMissingRule = "KVT-PROJECT-002";

enum class FileKind { Tex, Rnw, Bib, Other };

// The extension is compared case-insensitively: "Main.TEX" and "x.ltx" are Tex, "a.Rnw" is Rnw,
// and a name without an extension is Other.
FileKind file_kind(std::string_view path) {
  const std::string lowered = ascii_lower(std::filesystem::path(path).extension().string());
  if (lowered == ".tex" || lowered == ".ltx") return FileKind::Tex;
  if (lowered == ".rnw") return FileKind::Rnw;
  if (lowered == ".bib") return FileKind::Bib;
  return FileKind::Other;
}

bool is_tex_like(FileKind kind) {
  return kind == FileKind::Tex || kind == FileKind::Rnw;
}

// "main.tex" gives an empty folder, which shown_folder prints as ".".
std::string folder_of(std::string_view path) {
  return std::filesystem::path(path).parent_path().generic_string();
}

std::string shown_folder(std::string_view folder) {
  return folder.empty() ? std::string(".") : std::string(folder);
}

// A prefix test on whole path elements: "/a/b/c.tex" is within "/a/b" but "/a/bc.tex" is not. A
// folder ending in '/', such as "/", holds anything starting with it. An empty folder holds
// nothing, so with no submission folder every untrusted file counts as outside.
bool is_within(std::string_view identity, std::string_view folder) {
  if (folder.empty()) return false;
  if (identity == folder) return true;
  if (folder.back() == '/') return identity.starts_with(folder);
  return identity.size() > folder.size() && identity.starts_with(folder) &&
         identity[folder.size()] == '/';
}

// The deepest folder holding both (canonical absolute paths).
std::string common_folder(const std::string& a, const std::string& b) {
  // Path elements are compared pairwise up to the first difference: "/x/a/b" and "/x/a/c" give
  // "/x/a".
  const std::filesystem::path left(a);
  const std::filesystem::path right(b);
  std::filesystem::path common;
  for (auto l = left.begin(), r = right.begin(); l != left.end() && r != right.end() && *l == *r;
       ++l, ++r)
    common /= *l;
  return common.generic_string();
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

// What a reference refers to: the file found, or why there is none.
struct Lookup {
  bool found = false;
  std::string path;      // as the run shows it
  std::string identity;  // canonical
  // Set by look_up only for a relative name found through a search folder other than the current
  // root's folder.
  bool trusted = false;  // found in a folder the person running the command chose
  // Directories and unusable paths met during the search; follow adds them to the not-found
  // message.
  std::vector<std::string> notes;
  // Folders as shown in messages: "." for an empty folder, and "(absolute name)" for an absolute
  // target.
  std::vector<std::string> folders;
  std::vector<std::string> names;
};

class Resolver {
 public:
  Resolver(const SearchPath& search, const ProjectFiles& files) : search_(search), fs_(files) {}

  // Single use: the result is moved out of out_ at the end.
  Resolution run(std::vector<SourceFile> given) {
    out_.files = std::move(given);
    std::vector<std::size_t> tex_like;
    for (std::size_t i = 0; i < out_.files.size(); ++i) {
      const PathProbe probe = fs_.probe(out_.files[i].path);
      // A given path that does not probe as a file keeps its own text as identity. emplace keeps
      // the first index when two given paths share an identity.
      identities_.push_back(probe.kind == PathKind::File ? probe.identity : out_.files[i].path);
      known_.emplace(identities_.back(), i);
      const PathProbe folder = fs_.probe(shown_folder(folder_of(out_.files[i].path)));
      // submission_ narrows to the deepest folder shared by every given file whose folder probes
      // as a directory.
      if (folder.kind == PathKind::Directory) {
        submission_ =
            submission_.empty() ? folder.identity : common_folder(submission_, folder.identity);
      }
      if (is_tex_like(file_kind(out_.files[i].path))) tex_like.push_back(i);
    }
    scan_given(tex_like);
    std::vector<std::size_t> roots;
    for (std::size_t i : tex_like) {
      if (scanned(i).declares_class) roots.push_back(i);
    }
    // Roots are the files that declare a class; with none, every TeX-like given file is a root.
    if (roots.empty()) roots = tex_like;
    for (std::size_t i : roots) {
      if (out_.error) break;
      // A root already reached from an earlier root is not expanded again.
      if (expanded_.count(identities_[i])) continue;
      // Set per root, because look_up starts searching in it and treats files found there as
      // untrusted.
      root_folder_ = folder_of(out_.files[i].path);
      expand(i, 0);
    }
    // One slot per file; a reached .bib file is never parsed and keeps an empty slot.
    out_.preparsed.resize(out_.files.size());
    return std::move(out_);
  }

 private:
  // Every TeX-like file of the run is linted, so its tree is kept for intake,
  // which then does not parse it again: each file is parsed once.
  static ParsedTexFileDoc parse(const std::string& path, std::string_view contents) {
    // A leading three-byte marker is removed before parsing. The Rnw flag comes from the
    // extension, in any case.
    if (contents.starts_with("\xEF\xBB\xBF")) contents.remove_prefix(3);
    return parse_tex_file(path, contents, file_kind(path) == FileKind::Rnw);
  }

  // A file's tree and the files and class it names.
  struct FileScan {
    ParsedTexFileDoc doc;
    ProjectReading reading;
  };
  static FileScan scan_file(const std::string& path, std::string_view contents) {
    FileScan out{parse(path, contents), {}};
    out.reading = read_project(out.doc.tex);
    return out;
  }
  static FileScan scan_file(const SourceFile& file) { return scan_file(file.path, file.contents); }

  // Grows preparsed to reach the index. insert_or_assign replaces any earlier reading of that
  // index.
  ProjectReading& keep(std::size_t index, FileScan scan) {
    if (out_.preparsed.size() <= index) out_.preparsed.resize(index + 1);
    out_.preparsed[index].emplace(std::move(scan.doc));
    return scans_.insert_or_assign(index, std::move(scan.reading)).first->second;
  }

  // The given files are parsed and read side by side; files reached later
  // one by one.
  void scan_given(const std::vector<std::size_t>& indices) {
    // Each task writes only its own slot. keep, which touches the shared maps, runs afterwards on
    // this thread in index order.
    std::vector<std::optional<FileScan>> scans(indices.size());
    parallel_for_largest_first(
        indices.size(), [&](std::size_t k) { return out_.files[indices[k]].contents.size(); },
        [&](std::size_t k) { scans[k].emplace(scan_file(out_.files[indices[k]])); });
    for (std::size_t k = 0; k < indices.size(); ++k)
      keep(indices[k], std::move(*scans[k]));
  }

  ProjectReading& scanned(std::size_t index) {
    auto it = scans_.find(index);
    if (it != scans_.end()) return it->second;
    return keep(index, scan_file(out_.files[index]));
  }

  // A file is expanded once, so its reading leaves the cache when it is.
  ProjectReading take_scan(std::size_t index) {
    // For a file that follow read from disk there is no reading yet, so scanned parses it here.
    ProjectReading taken = std::move(scanned(index));
    scans_.erase(index);
    return taken;
  }

  // A TeX file read and parsed before its turn to be followed.
  struct Ahead {
    std::string contents;
    FileScan scan;
  };

  // The TeX files that one file names are read and parsed side by side
  // before they are followed one by one, which then takes their text and
  // tree from here. Nothing the run reports changes, nor the order of its
  // files: a file read ahead and never followed is dropped, and a file that
  // cannot be read is read again at its turn and reported there.
  void read_ahead(const std::vector<ProjectReference>& references, std::size_t depth) {
    if (depth + 1 >= kMaxInclusionDepth) return;             // follow() refuses them
    std::vector<std::pair<std::string, std::string>> found;  // identity, path
    for (const ProjectReference& reference : references) {
      if (reference.kind != ReferenceKind::Tex) continue;
      const Lookup lookup = look_up(reference);
      // These are the same checks follow makes, so only files that follow would read are read
      // early.
      if (!lookup.found || (!lookup.trusted && !is_within(lookup.identity, submission_))) continue;
      if (!is_tex_like(file_kind(lookup.path)) || known_.count(lookup.identity) ||
          ahead_.count(lookup.identity) ||
          std::any_of(found.begin(), found.end(),
                      [&](const auto& item) { return item.first == lookup.identity; }))
        continue;
      found.emplace_back(lookup.identity, lookup.path);
    }
    // One file gains nothing from being read early.
    if (found.size() < 2) return;
    std::vector<std::pair<const std::string*, Ahead*>> parsing;  // path, entry
    for (const auto& [identity, path] : found) {
      std::string error;
      std::optional<std::string> contents = fs_.read(path, error);
      if (!contents) continue;
      // References into an unordered_map stay valid when later entries are inserted, so the
      // pointers collected here remain usable during the parallel parse.
      Ahead& entry = ahead_.emplace(identity, Ahead{std::move(*contents), {}}).first->second;
      parsing.emplace_back(&path, &entry);
    }
    parallel_for_largest_first(
        parsing.size(), [&](std::size_t k) { return parsing[k].second->contents.size(); },
        [&](std::size_t k) {
          const auto [path, entry] = parsing[k];
          entry->scan = scan_file(*path, entry->contents);
        });
  }

  void expand(std::size_t index, std::size_t depth) {
    const std::string identity = identities_[index];
    expanded_.insert(identity);
    chain_.push_back(index);
    // The references are copied out and the reading erased, so a file expanded once leaves nothing
    // in the cache.
    const std::vector<ProjectReference> references = take_scan(index).references;
    // Read-ahead happens before any reference is followed, so the children of one file are parsed
    // together.
    read_ahead(references, depth);
    for (const ProjectReference& reference : references) {
      // Once a read fails, this loop stops, and so do the loops of every expand further up the
      // chain.
      if (out_.error) break;
      follow(index, reference, depth);
    }
    chain_.pop_back();
  }

  void follow(std::size_t from, const ProjectReference& reference, std::size_t depth) {
    const std::string referrer = out_.files[from].path;
    const std::string written = "\\" + reference.macro + "{" + reference.target + "}";
    Lookup lookup = look_up(reference);
    // For \input{intro} with folders "" and "chapters" this gives "\input{intro}: no file
    // intro.tex or intro in the folders searched (., chapters)".
    if (!lookup.found) {
      std::string text = written + ": no file " + joined(lookup.names, " or ") +
                         " in the folders searched (" + joined(lookup.folders, ", ") + ")";
      if (!lookup.notes.empty()) text += "; " + joined(lookup.notes, "; ");
      text += ". Add the file or correct the name.";
      report(kMissingRule, referrer, reference, std::move(text));
      return;
    }
    if (!lookup.trusted && !is_within(lookup.identity, submission_)) {
      report(kMissingRule, referrer, reference,
             written + ": the file found, " + lookup.identity +
                 ", lies outside the submission folder " + submission_ +
                 " and is not read. Move it into the submission.");
      return;
    }
    const FileKind kind = file_kind(lookup.path);
    // A .bib file gets past this line: below it is added to the files but is not expanded.
    if (kind == FileKind::Other) return;  // exists; not a kind the linter reads

    const auto known = known_.find(lookup.identity);
    if (is_tex_like(kind)) {
      // A file already on the chain closes a cycle. For example, main.tex -> a.tex -> main.tex is
      // reported and a.tex's reference is dropped.
      if (known != known_.end() && on_chain(known->second)) {
        std::vector<std::string> path;
        for (std::size_t i : chain_)
          path.push_back(out_.files[i].path);
        path.push_back(out_.files[known->second].path);
        report(kCycleRule, referrer, reference,
               written + ": " + out_.files[known->second].path +
                   " is already being read on this inclusion path (" + joined(path, " -> ") +
                   ") and is not read again. Remove the reference that closes the cycle.");
        return;
      }
      // A file expanded through another path is not read again and gives no finding, so a file
      // included twice appears once.
      if (known != known_.end() && expanded_.count(lookup.identity)) return;
      // The child would sit at depth+1 and is refused once that reaches kMaxInclusionDepth. No
      // chain therefore holds more than kMaxInclusionDepth files.
      if (depth + 1 >= kMaxInclusionDepth) {
        report(kMissingRule, referrer, reference,
               written + ": " + lookup.path + " is nested more than " +
                   std::to_string(kMaxInclusionDepth) +
                   " files deep and is not followed. Flatten the inclusion chain.");
        return;
      }
    }
    std::size_t index = 0;
    // Known but not expanded: a given file that is not a root and has not been reached yet, or a
    // .bib file added earlier.
    if (known != known_.end()) {
      index = known->second;
    } else if (auto ahead = ahead_.find(lookup.identity); ahead != ahead_.end()) {
      Ahead taken = std::move(ahead->second);
      ahead_.erase(ahead);
      index = out_.files.size();
      out_.files.push_back({lookup.path, std::move(taken.contents)});
      identities_.push_back(lookup.identity);
      known_.emplace(lookup.identity, index);
      taken.scan.doc.path = lookup.path;  // the name this reference found it by
      keep(index, std::move(taken.scan));
    } else {
      std::string error;
      std::optional<std::string> contents = fs_.read(lookup.path, error);
      // Unlike a missing file, a found file that cannot be read ends the resolution, with the
      // error naming the referring file and line.
      if (!contents) {
        out_.error = error + " (reached through " + written + " in " + referrer + ":" +
                     std::to_string(reference.line) + ")";
        return;
      }
      index = out_.files.size();
      out_.files.push_back({lookup.path, std::move(*contents)});
      identities_.push_back(lookup.identity);
      known_.emplace(lookup.identity, index);
    }
    if (is_tex_like(kind)) expand(index, depth + 1);
  }

  bool on_chain(std::size_t index) const {
    for (std::size_t i : chain_) {
      if (i == index) return true;
    }
    return false;
  }

  // Folders form the outer loop and names the inner one. The first hit wins: in each folder
  // "intro.tex" is tried before "intro", and every name is tried in the root folder before any
  // later folder.
  Lookup look_up(const ProjectReference& reference) {
    Lookup lookup;
    lookup.names = candidate_names(reference.target, reference.kind);
    const bool absolute = std::filesystem::path(reference.target).is_absolute();
    const std::vector<std::string>& entries =
        reference.kind == ReferenceKind::Bib ? search_.bib : search_.tex;
    lookup.folders = absolute ? std::vector<std::string>{} : search_folders(root_folder_, entries);
    std::vector<std::string> folders = lookup.folders;
    // An absolute target is tried once with an empty folder, which join_path ignores.
    if (absolute) folders.push_back("");
    for (std::string& shown : lookup.folders)
      shown = shown_folder(shown);
    if (absolute) lookup.folders.push_back("(absolute name)");
    for (std::size_t f = 0; f < folders.size(); ++f) {
      for (const std::string& name : lookup.names) {
        const std::string path = join_path(folders[f], name);
        const PathProbe probe = fs_.probe(path);
        switch (probe.kind) {
          case PathKind::File:
            lookup.found = true;
            lookup.path = path;
            lookup.identity = probe.identity;
            lookup.trusted = !absolute && folders[f] != root_folder_;
            return lookup;
          case PathKind::Directory:
            lookup.notes.push_back(path + " is a directory");
            break;
          case PathKind::Unusable:
            lookup.notes.push_back(path + ": " + probe.problem);
            break;
          case PathKind::Missing:
            break;
        }
      }
    }
    return lookup;
  }

  void report(std::string_view rule_id, const std::string& file, const ProjectReference& reference,
              std::string suggestion) {
    auto& list = rule_id == kCycleRule ? out_.findings.first : out_.findings.second;
    list.push_back(make_violation(file, reference.line, reference.column, rule_id,
                                  std::move(suggestion), std::nullopt));
  }

  const SearchPath& search_;
  const ProjectFiles& fs_;
  Resolution out_;
  std::vector<std::string> identities_;  // by index into out_.files
  std::unordered_map<std::string, std::size_t> known_;
  std::unordered_set<std::string> expanded_;
  std::unordered_map<std::size_t, ProjectReading> scans_;
  std::unordered_map<std::string, Ahead> ahead_;  // by identity
  std::vector<std::size_t> chain_;
  std::string submission_;
  std::string root_folder_;
};

}  // namespace

// Empty pieces are kept: "a::b" gives ["a", "", "b"] and "" gives [""]. search_folders turns empty
// entries into the root folder.
std::vector<std::string> split_search_path(std::string_view value) {
  std::vector<std::string> entries;
  while (true) {
    const std::size_t colon = value.find(':');
    entries.emplace_back(value.substr(0, colon));
    if (colon == std::string_view::npos) break;
    value.remove_prefix(colon + 1);
  }
  return entries;
}

std::vector<std::string> search_folders(std::string_view root_folder,
                                        const std::vector<std::string>& entries) {
  // The root folder always comes first. Trailing slashes are trimmed except for a lone "/", so
  // "chap/" and "chap" collapse into one entry.
  std::vector<std::string> folders{std::string(root_folder)};
  for (const std::string& entry : entries) {
    std::string folder = entry;
    while (folder.size() > 1 && folder.back() == '/')
      folder.pop_back();
    if (folder.empty()) folder = std::string(root_folder);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(std::move(folder));
  }
  return folders;
}

// A Tex target "intro" gives ["intro.tex", "intro"]; "intro.tex" gives only itself. The suffix
// test is case-sensitive.
std::vector<std::string> candidate_names(std::string_view target, ReferenceKind kind) {
  const std::string_view suffix = kind == ReferenceKind::Bib ? ".bib" : ".tex";
  if (target.ends_with(suffix)) return {std::string(target)};
  return {std::string(target) + std::string(suffix), std::string(target)};
}

std::string join_path(std::string_view folder, std::string_view name) {
  const std::filesystem::path named(name);
  // An absolute name ignores the folder. Both forms are normalized lexically: folder "ch" with
  // "../a.tex" gives "a.tex".
  if (named.is_absolute() || folder.empty()) return named.lexically_normal().generic_string();
  return (std::filesystem::path(folder) / named).lexically_normal().generic_string();
}

Resolution resolve_project(std::vector<SourceFile> given, const SearchPath& search,
                           const ProjectFiles& files) {
  return Resolver(search, files).run(std::move(given));
}

}  // namespace kvt::project
