/*
 * Runs the language server. The thread calling `receive` parses messages and keeps the open
 * documents; a worker lints and answers the requests that need findings; a writer hands framed
 * messages to the sink in the order they were sent. Edits and file changes queue a lint of the
 * document they affect. The worker lints a snapshot without the lock and commits the result only
 * if no edit made it stale, judged by document versions and by a generation counter that every
 * change to a file bumps. With `synchronous`, no threads start: jobs run after each message and
 * output goes straight to the sink.
 */
#include "server/server.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "base/version.hpp"
#include "catalogue/catalogue.hpp"
#include "config_file.hpp"
#include "engine/config.hpp"
#include "fix.hpp"
#include "inputs.hpp"
#include "pipeline.hpp"
#include "project_files.hpp"
#include "rule_info.hpp"
#include "server/findings.hpp"
#include "server/jsonrpc.hpp"
#include "server/positions.hpp"
#include "server/uri.hpp"

namespace kvt::server {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Error codes of JSON-RPC 2.0; -32002 and -32800 are the Language Server Protocol's own.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerNotInitialized = -32002;
constexpr int kRequestCancelled = -32800;

// The kind of the fix-all action. Through has_prefix, a client asking for `source` or
// `source.fixAll` also gets it.
constexpr std::string_view kFixAllKind = "source.fixAll.kvt-lint";
// Ignore actions checked per request: each check is a lint of one rule.
constexpr std::size_t kMaxIgnoreChecks = 16;

// Invalid UTF-8 in a string is replaced rather than thrown on, so a document holding stray bytes
// still yields a message.
std::string dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// An open document, as the editor has it now.
struct Document {
  std::string uri;
  std::string path;  // canonical
  DocumentKind kind = DocumentKind::Other;
  // The text is shared and never changed in place: an edit installs a new string, so a snapshot or
  // a running lint keeps the text it took.
  std::shared_ptr<const std::string> text;
  // The editor's version, or one more than the last when a change carries none.
  std::int64_t version = 0;
};

// The findings of one file of a lint unit, as published.
struct FileFindings {
  std::string path;  // canonical
  std::string uri;
  DocumentKind kind = DocumentKind::Other;
  std::optional<std::int64_t> version;  // the open document's version that was linted
  std::size_t file_index = 0;           // into UnitResult::files
  std::vector<Violation> findings;
  std::vector<std::string> diagnostics;  // one JSON object each, in the order of `findings`
  std::string
      diagnostics_text;  // `diagnostics` written out once, for every message that carries it
};

// One lint of a document within its project.
struct UnitResult {
  std::string main;  // canonical path of the document linted
  std::int64_t version = 0;
  // Given at commit, counting up from 1. It serves as the pull resultId and as part of the key of
  // ignore checks.
  std::uint64_t serial = 0;
  std::uint64_t generation = 0;   // of the files on disk, when the lint read them
  std::vector<SourceFile> files;  // as linted, under the paths the engine saw
  // Project-wide findings from following references, passed again to every re-lint of these files.
  std::optional<engine::ProjectFindings> project_findings;
  ToolConfig config;
  std::vector<FileFindings> published;  // the document first, then its .bib files
  std::set<std::string> depends;        // canonical paths read, and the configuration
  std::string folder;                   // the document's folder

  // A linear search, since a unit publishes only the document and its .bib files.
  const FileFindings* find(const std::string& path) const {
    for (const FileFindings& f : published)
      if (f.path == path) return &f;
    return nullptr;
  }
};

// What a lint needs from the documents, taken under the lock.
struct Snapshot {
  Document main;
  std::uint64_t generation = 0;
  // Copied together with its shared texts, so the lint can read every open document without
  // holding the lock.
  std::map<std::string, Document> open;  // every open document, by canonical path
};

struct Job {
  std::string path;             // the document concerned
  std::optional<json> request;  // absent: lint the document
};

// An LSP position as sent; throws (answered as invalid params) when it is not one.
Position position_of(const json& position) {
  // Values above UINT32_MAX clamp to it rather than wrap; negative or fractional values throw.
  const auto coordinate = [](const json& value) -> std::uint32_t {
    // Integers only (a float is not a position, and converting a huge one is
    // undefined); values past the text clamp to its end anyway.
    if (value.is_number_unsigned())
      return static_cast<std::uint32_t>(
          std::min<std::uint64_t>(value.get<std::uint64_t>(), UINT32_MAX));
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
      return static_cast<std::uint32_t>(
          std::min<std::int64_t>(value.get<std::int64_t>(), UINT32_MAX));
    throw std::invalid_argument("a position holds non-negative integers");
  };
  return {coordinate(position.at("line")), coordinate(position.at("character"))};
}

bool has_prefix(std::string_view kind, std::string_view wanted) {
  // Tells whether a requested kind covers ours. `source` matches `source.fixAll.kvt-lint` because
  // a dot follows it, but `quick` does not match `quickfix`. The index is read only when `wanted`
  // is a proper prefix, so it lies within `kind`.
  return wanted == kind || (kind.starts_with(wanted) && kind[wanted.size()] == '.');
}

std::string canonical_folder(const std::string& path) {
  return fs::path(path).parent_path().generic_string();
}

bool inside(const std::string& path, const std::string& folder) {
  // True only for a path strictly below the folder at a separator boundary: `/a/bc` is not inside
  // `/a/b`, and everything below `/` is inside it.
  return path.size() > folder.size() && path.starts_with(folder) &&
         (folder.ends_with('/') || path[folder.size()] == '/');
}

}  // namespace

struct Server::State {
  explicit State(std::function<void(std::string)> sink_in, ServerOptions options_in)
      : sink(std::move(sink_in)), options(options_in) {
    // A synchronous server starts no threads: `drain` runs its jobs and `send_text` writes
    // directly.
    if (!options.synchronous) {
      writer = std::thread([this] { write_loop(); });
      worker = std::thread([this] { work_loop(); });
    }
  }

  ~State() { stop(); }

  // Runs only once. The worker is joined before the writer, so messages the worker sends while
  // finishing its job are still queued and written.
  void stop() {
    {
      std::lock_guard lock(mutex);
      if (stopping) return;
      stopping = true;
    }
    work_ready.notify_all();
    if (worker.joinable()) worker.join();
    {
      std::lock_guard lock(out_mutex);
      out_stopping = true;
    }
    out_ready.notify_all();
    if (writer.joinable()) writer.join();
  }

  // ----- output ------------------------------------------------------------

  std::function<void(std::string)> sink;
  ServerOptions options;
  std::mutex out_mutex;
  std::condition_variable out_ready;
  std::deque<std::string> out_queue;
  bool out_stopping = false;
  std::thread writer;

  void send(const json& message) { send_text(dump(message)); }

  void send_text(const std::string& body) {
    std::string framed = frame(body);
    if (options.synchronous) {
      sink(std::move(framed));
      return;
    }
    {
      std::lock_guard lock(out_mutex);
      out_queue.push_back(std::move(framed));
    }
    out_ready.notify_one();
  }

  void write_loop() {
    std::unique_lock lock(out_mutex);
    while (true) {
      // Wakes for work or to stop, but returns only once the queue is empty, so every message
      // queued before `stop` is written.
      out_ready.wait(lock, [this] { return out_stopping || !out_queue.empty(); });
      if (out_queue.empty()) return;
      std::string next = std::move(out_queue.front());
      out_queue.pop_front();
      lock.unlock();
      // The sink runs without the lock, so a slow client holds up only this thread and not the
      // threads queuing output.
      sink(std::move(next));
      lock.lock();
    }
  }

  void respond(const json& id, json result) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
  }

  void respond_error(const json& id, int code, const std::string& message) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
  }

  void notify(const std::string& method, json params) {
    send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
  }

  // 1 error, 2 warning, 3 info, 4 log.
  void log(int type, const std::string& message) {
    std::cerr << "kvt-lint server: " << message << '\n';
    // Sent to the client only after its `initialized`; until then the message goes to standard
    // error alone. The flag is atomic because the worker logs too.
    if (initialized_seen) notify("window/logMessage", {{"type", type}, {"message", message}});
  }

  // ----- state shared by the reader and the worker (under `mutex`) ---------

  std::mutex mutex;
  std::condition_variable work_ready;
  bool stopping = false;
  // A first-in, first-out queue of lints and requests, filled by the reader and run by the worker.
  std::deque<Job> jobs;
  // Paths that already have a lint queued, so repeated edits made before the worker reaches them
  // queue only one lint.
  std::set<std::string> queued_lints;
  std::map<std::string, Document> documents;  // by canonical path
  // The latest committed lint of each main document. Results are held as shared pointers to
  // constants, so a request keeps the result it read while a newer one replaces it.
  std::map<std::string, std::shared_ptr<const UnitResult>> units;
  // Files that are not open documents, published by the unit of this path.
  std::map<std::string, std::string> published_by;
  std::uint64_t next_serial = 1;
  // Bumped when files on disk change; a unit linted before the generation its
  // document requires is stale even though no document changed.
  std::uint64_t generation = 0;
  // The generation that a document's unit must have been linted at or after; relint_dependents
  // sets it.
  std::map<std::string, std::uint64_t> required_generation;

  // Settled at initialize, read-only afterwards.
  Encoding encoding = Encoding::Utf16;
  bool push_diagnostics = true;
  bool markdown_hover = true;
  bool resolve_edits = false;

  // Reader-side protocol state.
  MessageReader reader;
  bool initialize_seen = false;
  std::atomic<bool> initialized_seen = false;
  bool shutdown_seen = false;
  bool exit_seen = false;
  // Stays 1 unless `exit` follows a `shutdown`.
  int exit_status = 1;

  // Worker-only: ignore actions already checked for the current lints.
  std::map<std::tuple<std::uint64_t, std::string, std::string, std::uint32_t>, bool> ignore_checked;
  std::uint64_t ignore_checked_serial = 0;
  std::thread worker;

  // ----- jobs ------------------------------------------------------------------

  // Under the lock.
  void queue_lint(const std::string& path) {
    // A lint already queued for the path covers this change too, since it reads the texts only
    // when it runs.
    if (!queued_lints.insert(path).second) return;
    jobs.push_back({path, std::nullopt});
    work_ready.notify_one();
  }

  void queue_request(const std::string& path, json request) {
    {
      std::lock_guard lock(mutex);
      // Requests are never merged, because each one needs its own answer.
      jobs.push_back({path, std::move(request)});
    }
    work_ready.notify_one();
  }

  void work_loop() {
    std::unique_lock lock(mutex);
    while (true) {
      work_ready.wait(lock, [this] { return stopping || !jobs.empty(); });
      // Jobs still queued at stop are dropped without being run.
      if (stopping) return;
      Job job = std::move(jobs.front());
      jobs.pop_front();
      // The path is unmarked before the lint runs, so an edit made during this lint queues
      // another.
      if (!job.request) queued_lints.erase(job.path);
      lock.unlock();
      run_job(job);
      lock.lock();
    }
  }

  // Runs the queue in synchronous mode, on the reader's thread, until the queue is empty.
  void drain() {
    while (true) {
      Job job;
      {
        std::lock_guard lock(mutex);
        if (jobs.empty()) return;
        job = std::move(jobs.front());
        jobs.pop_front();
        if (!job.request) queued_lints.erase(job.path);
      }
      run_job(job);
    }
  }

  void run_job(const Job& job) {
    try {
      if (!job.request) {
        lint_if_stale(job.path);
      } else {
        answer(*job.request, job.path);
      }
    } catch (const json::exception& e) {
      if (job.request) respond_error(job.request->at("id"), kInvalidParams, e.what());
    } catch (const std::invalid_argument& e) {
      if (job.request) respond_error(job.request->at("id"), kInvalidParams, e.what());
    } catch (const std::exception& e) {
      if (job.request && job.request->contains("id"))
        respond_error((*job.request)["id"], kInternalError, e.what());
      log(1, std::string("internal error: ") + e.what());
    }
  }

  // ----- linting (worker) ----------------------------------------------------

  // The open document whose lint covers `path`: itself, or for a .bib file the
  // open paper whose project holds it. Under the lock.
  std::optional<std::string> unit_of(const std::string& path) const {
    // Only open, lintable documents have units. A .bib file read by another open paper's committed
    // lint belongs to that paper (the first in path order); otherwise it is linted alone.
    const auto doc = documents.find(path);
    if (doc == documents.end() || !is_lintable(doc->second.kind)) return std::nullopt;
    if (doc->second.kind == DocumentKind::Bib) {
      for (const auto& [main, unit] : units) {
        if (main == path || !documents.contains(main)) continue;
        if (unit->find(path) != nullptr) return main;
      }
    }
    return path;
  }

  // Whether `unit` is the lint of the documents as they are now. Under the lock.
  bool current(const UnitResult& unit) const {
    const auto main = documents.find(unit.main);
    // A unit is stale when the main document's version moved, when a file it read changed after
    // the lint's generation, or when an open published file has a newer version. An open included
    // file is covered by the generation, which its edits bump.
    if (main == documents.end() || main->second.version != unit.version) return false;
    if (const auto required = required_generation.find(unit.main);
        required != required_generation.end() && unit.generation < required->second)
      return false;
    for (const FileFindings& f : unit.published) {
      const auto doc = documents.find(f.path);
      if (doc != documents.end() && f.version && doc->second.version != *f.version) return false;
    }
    return true;
  }

  // The current lint of the unit covering `path`, linting it first if needed.
  std::shared_ptr<const UnitResult> current_unit(const std::string& path) {
    // Tries up to three times: take a snapshot under the lock, lint without it, and commit only if
    // nothing changed meanwhile. A refused commit retries with the newer texts.
    for (int attempt = 0; attempt < 3; ++attempt) {
      Snapshot snapshot;
      {
        std::lock_guard lock(mutex);
        const auto main = unit_of(path);
        // The path is not an open, lintable document, so there are no findings to give.
        if (!main) return nullptr;
        const auto unit = units.find(*main);
        if (unit != units.end() && current(*unit->second)) return unit->second;
        snapshot = take_snapshot(*main);
      }
      LintOutcome spent;
      auto result = lint_unit(snapshot, spent);
      {
        std::lock_guard lock(mutex);
        if (commit(result)) return result;
      }
      // `spent` (the parsed files) is freed here, after the publish is queued.
    }
    return nullptr;  // edited faster than it can be linted
  }

  void lint_if_stale(const std::string& path) { current_unit(path); }

  // Under the lock.
  Snapshot take_snapshot(const std::string& main) const {
    Snapshot snapshot;
    // `at` cannot throw here, because unit_of returned this document as open under the same lock.
    snapshot.main = documents.at(main);
    snapshot.open = documents;
    snapshot.generation = generation;
    return snapshot;
  }

  std::optional<std::string> text_of(const Snapshot& snapshot, const std::string& path) {
    const auto open = snapshot.open.find(path);
    // The editor's text wins over the file on disk. An unreadable file is logged as a warning and
    // left out.
    if (open != snapshot.open.end()) return *open->second.text;
    std::string error;
    auto text = cli::read_whole_file(path, error);
    if (!text) log(2, error);
    return text;
  }

  ToolConfig config_for(const Snapshot& snapshot, const std::optional<fs::path>& file) {
    if (file) {
      const auto open = snapshot.open.find(file->generic_string());
      // An open configuration file is read from its unsaved text; if that text does not parse, the
      // defaults apply.
      if (open != snapshot.open.end()) {
        ToolConfig config;
        if (auto layer = config::parse_config_text(*open->second.text))
          apply_overrides(config, layer->overrides);
        return config;
      }
    }
    // Otherwise load_config reads the configuration with no overrides, given the file found or
    // none.
    CommandSettings settings;
    settings.config_file = file;
    return load_config(RawOverrides{}, settings);
  }

  // The lint's parsed files are left in `spent`, so that freeing them waits
  // until the result is out.
  std::shared_ptr<UnitResult> lint_unit(const Snapshot& snapshot, LintOutcome& spent) {
    auto unit = std::make_shared<UnitResult>();
    const Document& main = snapshot.main;
    unit->main = main.path;
    unit->version = main.version;
    unit->generation = snapshot.generation;
    unit->folder = canonical_folder(main.path);
    // Only a path starting with `/` is looked up on disk, for its folder's databases, its
    // references and its configuration.
    const bool on_disk_path = main.path.starts_with("/");

    // The document comes first, so the code below can treat index 0 as the document.
    std::vector<SourceFile> given{{main.path, *main.text}};
    if (main.kind != DocumentKind::Bib && on_disk_path) {
      // The command linting this document sees its folder's databases too.
      std::set<std::string> bibs;
      std::error_code ec;
      // A folder that cannot be listed ends the listing quietly. Open databases in the folder are
      // still added below, even ones not yet saved.
      for (fs::directory_iterator it(unit->folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string path = it->path().generic_string();
        if (kind_of_path(path) == DocumentKind::Bib && it->is_regular_file(ec)) bibs.insert(path);
      }
      for (const auto& [path, doc] : snapshot.open)
        if (doc.kind == DocumentKind::Bib && canonical_folder(path) == unit->folder)
          bibs.insert(path);
      for (const std::string& path : bibs) {
        if (auto text = text_of(snapshot, path)) given.push_back({path, std::move(*text)});
      }
    }

    std::optional<cli::FollowedInputs> followed;
    // References are followed for TeX and Sweave only, reading open documents from their unsaved
    // texts. When following fails, the given files are linted alone.
    if (on_disk_path && (main.kind == DocumentKind::Tex || main.kind == DocumentKind::Rnw)) {
      cli::Overlay overlay;
      for (const auto& [path, doc] : snapshot.open)
        if (is_lintable(doc.kind)) overlay.emplace(path, *doc.text);
      std::string error;
      followed = cli::follow_references(given, error, &overlay);
      if (!followed) log(2, "references of " + main.path + " not followed: " + error);
    }
    unit->files = followed ? std::move(followed->files) : std::move(given);

    const std::optional<fs::path> config_file =
        on_disk_path ? cli::find_config(unit->folder) : std::nullopt;
    unit->config = config_for(snapshot, config_file);
    // Recorded in `depends`, so a change to the configuration file relints this document.
    if (config_file) unit->depends.insert(config_file->generic_string());

    // The files parsed while following references go to the lint, which then need not parse them
    // again.
    Preparsed* preparsed = nullptr;
    if (followed) {
      unit->project_findings = std::move(followed->findings);
      preparsed = &followed->preparsed;
    }
    LintOutcome& outcome = spent;
    outcome = lint_files(unit->files, unit->config, nullptr,
                         unit->project_findings ? &*unit->project_findings : nullptr, preparsed);
    // A failed lint publishes empty diagnostics rather than partial ones.
    if (outcome.error) {
      log(1, main.path + ": " + outcome.error->message);
      outcome.report.violations.clear();
    }

    // Findings by file; the engine names files as it was given them.
    std::map<std::string, std::size_t> index_by_engine_path;
    std::vector<std::string> canonical(unit->files.size());
    for (std::size_t i = 0; i < unit->files.size(); ++i) {
      // Index 0 goes under the document's own path, and the engine's names for the other files are
      // made canonical. `try_emplace` keeps the first index when two files share a name, and
      // findings in a file not listed are dropped.
      canonical[i] = i == 0 ? main.path : canonical_path(unit->files[i].path);
      index_by_engine_path.try_emplace(unit->files[i].path, i);
      unit->depends.insert(canonical[i]);
    }
    std::map<std::size_t, std::vector<Violation>> by_file;
    for (Violation& v : outcome.report.violations) {
      const auto it = index_by_engine_path.find(v.file);
      if (it != index_by_engine_path.end()) by_file[it->second].push_back(std::move(v));
    }
    for (std::size_t i = 0; i < unit->files.size(); ++i) {
      const DocumentKind kind = kind_of_path(canonical[i]);
      // Only the document and its .bib files get diagnostics from this unit. Included TeX files
      // are read but publish nothing here.
      if (i != 0 && kind != DocumentKind::Bib) continue;
      FileFindings file;
      file.path = canonical[i];
      file.kind = kind;
      file.file_index = i;
      const auto open = snapshot.open.find(file.path);
      // An open file keeps the URI the editor sent, so its diagnostics reach the same document.
      file.uri = open != snapshot.open.end() ? open->second.uri : uri_from_path(file.path);
      if (open != snapshot.open.end()) file.version = open->second.version;
      file.findings = std::move(by_file[i]);
      // Indexed over the text as linted, which is the text the findings' lines and columns refer
      // to.
      const PositionIndex index(unit->files[i].contents, encoding);
      for (const Violation& v : file.findings)
        file.diagnostics.push_back(diagnostic_text(v, index));
      // One JSON array, written once and then spliced into every publish and every pull answer.
      file.diagnostics_text = "[";
      for (std::size_t k = 0; k < file.diagnostics.size(); ++k) {
        if (k > 0) file.diagnostics_text += ',';
        file.diagnostics_text += file.diagnostics[k];
      }
      file.diagnostics_text += ']';
      unit->published.push_back(std::move(file));
    }
    return unit;
  }

  // Stores a finished lint and publishes it, unless an edit made it stale.
  // Under the lock.
  bool commit(const std::shared_ptr<UnitResult>& unit) {
    // A result made stale by an edit is dropped and takes no serial.
    if (!current(*unit)) return false;
    unit->serial = next_serial++;
    const auto previous = units.find(unit->main);
    // Collects the files other than the document that the previous lint published; any that are
    // not published now are cleared below.
    std::set<std::string> had;
    if (previous != units.end())
      for (const FileFindings& f : previous->second->published)
        if (f.path != unit->main) had.insert(f.path);
    units[unit->main] = unit;
    for (const FileFindings& file : unit->published) {
      had.erase(file.path);
      const bool open = documents.contains(file.path);
      // A file that is not open remembers which unit published for it, so only that unit can clear
      // it.
      if (!open) published_by[file.path] = unit->main;
      // When the client pulls, open documents get their diagnostics on request. Files that are not
      // open are still pushed, as nothing pulls them.
      if (open && !push_diagnostics) continue;
      // Spliced rather than copied: a large paper's findings are megabytes of JSON.
      std::string body =
          R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":)";
      // Writes the URI as a quoted, escaped JSON string.
      body += dump(file.uri);
      if (file.version) body += R"(,"version":)" + std::to_string(*file.version);
      body += R"(,"diagnostics":)";
      body += file.diagnostics_text;
      body += "}}";
      send_text(body);
    }
    // Files this document no longer reaches lose what it published for them.
    for (const std::string& path : had)
      clear_published(path, unit->main);
    return true;
  }

  // Under the lock.
  void clear_published(const std::string& path, const std::string& owner) {
    const auto by = published_by.find(path);
    // Only the unit that published for a file clears it, and never while that file is open, since
    // then its own lint owns its diagnostics.
    if (by == published_by.end() || by->second != owner || documents.contains(path)) return;
    published_by.erase(by);
    notify("textDocument/publishDiagnostics",
           {{"uri", uri_from_path(path)}, {"diagnostics", json::array()}});
  }

  // Relints every open document whose lint read `path`, or whose configuration
  // or folder databases `path` may change. Under the lock.
  void relint_dependents(const std::string& path) {
    // The generation is bumped on every change, so no lint that read the files earlier can meet
    // the requirement set below, even one already running.
    ++generation;
    const DocumentKind kind = kind_of_path(path);
    const std::string folder = canonical_folder(path);
    for (const auto& [main, unit] : units) {
      if (main == path || !documents.contains(main)) continue;
      // A document is affected when its lint read the path, when it lies anywhere below a changed
      // configuration's folder, or when it shares its folder with a changed database, which its
      // folder listing may now include.
      const bool affected = unit->depends.contains(path) ||
                            (kind == DocumentKind::Config && inside(main, folder)) ||
                            (kind == DocumentKind::Bib && unit->folder == folder);
      if (affected) {
        required_generation[main] = generation;
        queue_lint(main);
      }
    }
  }

  // ----- requests that need findings (worker) ----------------------------------

  void answer(const json& request, const std::string& path) {
    const json& id = request["id"];
    const std::string method = request["method"];
    const json& params = request["params"];
    // Resolving needs no lint, because the action's data carries the path.
    if (method == "codeAction/resolve") {
      respond(id, resolve_action(params));
      return;
    }
    const auto unit = current_unit(path);
    const FileFindings* file = unit ? unit->find(path) : nullptr;
    if (method == "textDocument/diagnostic") {
      // The unit's serial is the resultId, with `0` when there is no lint. A client already
      // holding the current id is told that nothing changed.
      const std::string result_id = unit ? std::to_string(unit->serial) : "0";
      if (params.contains("previousResultId") && params["previousResultId"] == result_id) {
        respond(id, {{"kind", "unchanged"}, {"resultId", result_id}});
      } else {
        // Spliced like a publish, so the diagnostics are not parsed and dumped again.
        send_text(R"({"jsonrpc":"2.0","id":)" + dump(id) +
                  R"(,"result":{"kind":"full","resultId":)" + json_string(result_id) +
                  R"(,"items":)" + (file ? file->diagnostics_text : std::string("[]")) + "}}");
      }
      return;
    }
    if (!file) {
      // With no findings for this file, a hover answers null and code actions answer an empty
      // list.
      respond(id, method == "textDocument/hover" ? json(nullptr) : json::array());
      return;
    }
    // current_unit returns only a lint of the open versions, so this is the text that the
    // request's positions refer to.
    const std::string& text = unit->files[file->file_index].contents;
    const PositionIndex index(text, encoding);
    if (method == "textDocument/hover") {
      respond(id, hover(*file, index, params));
    } else {
      respond(id, code_actions(*unit, *file, index, params));
    }
  }

  json hover(const FileFindings& file, const PositionIndex& index, const json& params) {
    const std::size_t at = index.offset_of(position_of(params.at("position")));
    std::vector<std::string> rules;
    std::optional<std::pair<std::size_t, std::size_t>> first;
    for (const Violation& v : file.findings) {
      const auto span = finding_span(v, index);
      // Both span ends count, so a cursor just after a finding still hovers it. Each rule is
      // listed once, in finding order, and the range is that of the first finding.
      if (at < span.first || at > span.second) continue;
      if (!first) first = span;
      if (std::find(rules.begin(), rules.end(), v.rule_id) == rules.end())
        rules.push_back(v.rule_id);
    }
    if (rules.empty()) return nullptr;
    std::string value;
    for (const std::string& rule : rules) {
      // The rule's page, as `kvt-lint rules ID` prints it.
      const auto help = cli::rule_help(
          rule, markdown_hover ? cli::RuleTextStyle::Markdown : cli::RuleTextStyle::Plain);
      if (!value.empty()) value += markdown_hover ? "\n---\n\n" : "\n";
      // A finding that has no rule page is a parse problem.
      value += help ? *help : rule + ": a problem found while parsing\n";
    }
    return {{"contents", {{"kind", markdown_hover ? "markdown" : "plaintext"}, {"value", value}}},
            {"range", range_json(index, first->first, first->second)}};
  }

  static json edit_json(const std::string& uri, const PositionIndex& index, const ByteEdit& edit) {
    // Builds a WorkspaceEdit whose `changes` map gives the URI one text edit.
    return {{"changes",
             {{uri, json::array({{{"range", range_json(index, edit.start, edit.end)},
                                  {"newText", edit.text}}})}}}};
  }

  json code_actions(const UnitResult& unit, const FileFindings& file, const PositionIndex& index,
                    const json& params) {
    std::vector<std::string> only;
    // `context.only` narrows the kinds; when it is absent, every kind is wanted.
    if (params.contains("context") && params["context"].contains("only"))
      for (const json& kind : params["context"]["only"])
        only.push_back(kind.get<std::string>());
    const auto wanted = [&](std::string_view kind) {
      return only.empty() || std::any_of(only.begin(), only.end(),
                                         [&](const std::string& w) { return has_prefix(kind, w); });
    };
    const std::size_t from = index.offset_of(position_of(params.at("range").at("start")));
    const std::size_t to = index.offset_of(position_of(params.at("range").at("end")));

    json actions = json::array();
    bool fixable = false;
    std::set<std::pair<std::string, std::uint32_t>> ignore_offered;
    std::size_t ignore_checks = 0;
    for (std::size_t k = 0; k < file.findings.size(); ++k) {
      const Violation& v = file.findings[k];
      const std::optional<ByteEdit> fix = fix_edit(v, index);
      // Counted over every finding, before the range filter, so fix-all is offered wherever the
      // file has any fix.
      fixable = fixable || fix.has_value();
      const auto span = finding_span(v, index);
      // Only findings touching the requested range count, with both ends included.
      if (span.second < from || span.first > to) continue;
      if (!wanted("quickfix")) continue;
      // The diagnostic is attached as it was published, rebuilt from its stored JSON.
      const json diagnostic = json::parse(file.diagnostics[k]);
      if (fix) {
        const std::string what = v.fix->description.empty() ? "apply the fix" : v.fix->description;
        actions.push_back({{"title", v.rule_id + ": " + what},
                           {"kind", "quickfix"},
                           {"diagnostics", json::array({diagnostic})},
                           {"isPreferred", true},
                           {"edit", edit_json(file.uri, index, *fix)}});
      }
      // Offers one ignore per rule and line, however many findings share them.
      if (!ignore_offered.insert({v.rule_id, v.line}).second) continue;
      const auto ignore = ignore_edit(v, index, file.kind);
      // At most kMaxIgnoreChecks lints run per request. The counter rises only when an edit could
      // be built, and ignores past the limit are not offered.
      if (!ignore || ignore_checks++ >= kMaxIgnoreChecks) continue;
      if (!silences(unit, file, v, *ignore)) continue;
      actions.push_back({{"title", "Ignore " + v.rule_id + " on this line"},
                         {"kind", "quickfix"},
                         {"diagnostics", json::array({diagnostic})},
                         {"edit", edit_json(file.uri, index, ignore->edit)}});
    }
    if (fixable && wanted(kFixAllKind)) {
      json action = {{"title", "Fix all kvt-lint findings"}, {"kind", kFixAllKind}};
      json data = {{"uri", file.uri}, {"path", file.path}};
      // A client that resolves edits gets `data` now and the edit in codeAction/resolve. Otherwise
      // the edit is computed here, and the action is dropped when there is none.
      if (resolve_edits) {
        action["data"] = data;
      } else if (auto edit = fix_all_edit(file.path)) {
        action["edit"] = *edit;
      } else {
        // Clearing leaves an empty object, which the next line skips.
        action.clear();
      }
      if (!action.empty()) actions.push_back(std::move(action));
    }
    return actions;
  }

  // Whether the edited text really silences the finding: the unit linted
  // again with the edit, running only the finding's rule.
  bool silences(const UnitResult& unit, const FileFindings& file, const Violation& finding,
                const IgnoreEdit& ignore) {
    if (ignore_checked_serial != unit.serial) {
      ignore_checked.clear();  // checks of an earlier lint say nothing about this one
      ignore_checked_serial = unit.serial;
    }
    const auto key = std::make_tuple(unit.serial, file.path, finding.rule_id, finding.line);
    if (const auto it = ignore_checked.find(key); it != ignore_checked.end()) return it->second;
    // Every file is copied, so only this check sees the edited text.
    std::vector<SourceFile> files = unit.files;
    files[file.file_index].contents = applied(files[file.file_index].contents, ignore.edit);
    ToolConfig config = unit.config;
    // Every other rule in the catalogue is ignored, so only the finding's rule runs.
    for (const RuleMeta& meta : catalogue())
      if (meta.id != finding.rule_id) config.ignore_rules.insert(std::string(meta.id));
    const LintOutcome outcome = lint_files(
        files, config, nullptr, unit.project_findings ? &*unit.project_findings : nullptr);
    const std::string& engine_path = unit.files[file.file_index].path;
    const std::uint32_t line = finding.line + static_cast<std::uint32_t>(ignore.line_shift);
    // A lint error counts as not silenced.
    const bool silenced =
        !outcome.error && std::none_of(outcome.report.violations.begin(),
                                       outcome.report.violations.end(), [&](const Violation& v) {
                                         return v.file == engine_path &&
                                                v.rule_id == finding.rule_id && v.line == line;
                                       });
    ignore_checked[key] = silenced;
    return silenced;
  }

  // The document's fixes applied as --fix applies them, as one edit.
  std::optional<json> fix_all_edit(const std::string& path) {
    // This may lint again if the unit went stale after the request's lint.
    const auto unit = current_unit(path);
    const FileFindings* file = unit ? unit->find(path) : nullptr;
    if (!file) return std::nullopt;
    // The fix passes run over the unit's files as `--fix` runs them. The document's text before
    // and after gives one edit of whole lines.
    const cli::FixRun run = cli::run_fix_passes(unit->files, unit->config);
    if (run.error) return std::nullopt;
    const std::string& before = unit->files[file->file_index].contents;
    const std::string& after = run.files[file->file_index].contents;
    if (before == after) return std::nullopt;
    const PositionIndex index(before, encoding);
    return edit_json(file->uri, index, whole_line_difference(before, after));
  }

  json resolve_action(json action) {
    if (action.contains("data") && action["data"].contains("path")) {
      // The path comes from the `data` this server sent. An action without one, or with no edit to
      // make, comes back unchanged.
      if (auto edit = fix_all_edit(action["data"]["path"].get<std::string>()))
        action["edit"] = *edit;
    }
    return action;
  }

  // ----- messages (reader) -------------------------------------------------------

  void receive(std::string_view bytes) {
    reader.feed(bytes);
    // Stops after `exit`, leaving any later bytes unread in `reader`.
    while (!exit_seen) {
      auto next = reader.next();
      if (!next) break;
      if (auto* problem = std::get_if<FramingProblem>(&*next)) {
        log(1, "unreadable message: " + problem->message);
        // A framing problem is answered with a parse error and a null id, since no request id
        // could be read, and reading goes on.
        respond_error(nullptr, kParseError, problem->message);
        continue;
      }
      handle_body(std::get<std::string>(*next));
      // In synchronous mode each message's jobs finish before the next message is read, so answers
      // keep the order of the requests.
      if (options.synchronous) drain();
    }
  }

  void handle_body(const std::string& body) {
    // Parsed without exceptions; a discarded value marks text that is not JSON.
    json message = json::parse(body, nullptr, false);
    if (message.is_discarded()) {
      respond_error(nullptr, kParseError, "the message is not valid JSON");
      return;
    }
    if (!message.is_object()) {
      respond_error(nullptr, kInvalidRequest, "a message is a JSON object");
      return;
    }
    const bool has_id = message.contains("id");
    const json id = has_id ? message["id"] : json(nullptr);
    if (!message.contains("method")) {
      // A response to a request of ours (client/registerCapability): nothing to do.
      if (has_id && (message.contains("result") || message.contains("error"))) return;
      // The id is echoed only when it is an integer or a string.
      respond_error(id.is_number_integer() || id.is_string() ? id : json(nullptr), kInvalidRequest,
                    "a message without a method");
      return;
    }
    // A request's id must be an integer or a string.
    if (!message["method"].is_string() || (has_id && !id.is_number_integer() && !id.is_string())) {
      respond_error(nullptr, kInvalidRequest, "invalid method or id");
      return;
    }
    const std::string method = message["method"];
    // Absent or null params become an empty object, so the handlers can call `at` and `contains`
    // on them.
    if (!message.contains("params") || message["params"].is_null())
      message["params"] = json::object();
    try {
      if (has_id) {
        request(message, id, method);
      } else {
        notification(message["params"], method);
      }
    } catch (const std::exception& e) {  // a JSON value of the wrong shape, a bad position
      if (has_id)
        respond_error(id, kInvalidParams, std::string("invalid params: ") + e.what());
      else
        log(2, method + ": invalid params: " + e.what());
    }
  }

  void request(json& message, const json& id, const std::string& method) {
    const json& params = message["params"];
    if (method == "initialize") {
      // A second initialize is refused. Any other request that arrives before the first initialize
      // is answered with -32002.
      if (initialize_seen) return respond_error(id, kInvalidRequest, "already initialized");
      json result = initialize(params);
      initialize_seen = true;
      return respond(id, std::move(result));
    }
    if (!initialize_seen) return respond_error(id, kServerNotInitialized, "not initialized");
    // After shutdown only exit, which is a notification, is acted on.
    if (shutdown_seen) return respond_error(id, kInvalidRequest, "the server is shutting down");
    if (method == "shutdown") {
      shutdown_seen = true;
      return respond(id, nullptr);
    }
    if (method == "textDocument/diagnostic" || method == "textDocument/codeAction" ||
        method == "textDocument/hover") {
      const std::string path =
          path_from_uri(params.at("textDocument").at("uri").get<std::string>());
      // Positions are checked here, so that bad ones are answered at once.
      if (method == "textDocument/hover") (void)position_of(params.at("position"));
      if (method == "textDocument/codeAction") {
        (void)position_of(params.at("range").at("start"));
        (void)position_of(params.at("range").at("end"));
      }
      // The whole message goes to the worker, which answers it in queue order after any lints
      // queued before it.
      return queue_request(path, message);
    }
    if (method == "codeAction/resolve") {
      if (!params.is_object()) return respond_error(id, kInvalidParams, "a code action");
      // No path is given, because resolving works from the action's data.
      return queue_request("", message);
    }
    respond_error(id, kMethodNotFound, "no method " + method);
  }

  json initialize(const json& params) {
    const json capabilities = params.value("capabilities", json::object());
    std::vector<std::string> offered;
    // Encoding names that are not strings are ignored.
    if (capabilities.contains("general") && capabilities["general"].contains("positionEncodings"))
      for (const json& name : capabilities["general"]["positionEncodings"])
        if (name.is_string()) offered.push_back(name);
    // The client's first choice among those served; UTF-16 when it names none.
    for (const std::string& name : offered) {
      if (const auto parsed = parse_encoding(name)) {
        encoding = *parsed;
        break;
      }
    }
    const json document = capabilities.value("textDocument", json::object());
    // A client that declares pull diagnostics is not pushed to by default.
    // `initializationOptions.pushDiagnostics` decides instead when it is given as a boolean.
    push_diagnostics = !document.contains("diagnostic");
    const json init_options = params.value("initializationOptions", json::object());
    if (init_options.is_object() && init_options.contains("pushDiagnostics") &&
        init_options["pushDiagnostics"].is_boolean())
      push_diagnostics = init_options["pushDiagnostics"];
    if (document.contains("hover") && document["hover"].contains("contentFormat")) {
      const json& formats = document["hover"]["contentFormat"];
      // Markdown is used only if listed; a client that names no formats keeps Markdown.
      markdown_hover = std::find(formats.begin(), formats.end(), "markdown") != formats.end();
    }
    if (document.contains("codeAction") && document["codeAction"].contains("resolveSupport")) {
      const json& properties =
          document["codeAction"]["resolveSupport"].value("properties", json::array());
      // Edits are resolved later only when the client lists `edit` among its resolvable
      // properties.
      resolve_edits = std::find(properties.begin(), properties.end(), "edit") != properties.end();
    }
    watch_registration =
        capabilities.contains("workspace") &&
        capabilities["workspace"].contains("didChangeWatchedFiles") &&
        capabilities["workspace"]["didChangeWatchedFiles"].value("dynamicRegistration", false);
    // Declares incremental sync (change 2) and saves without text. Pull diagnostics depend on
    // other files, since a .bib file's findings come from a paper's lint.
    return {{"capabilities",
             {{"positionEncoding", encoding_name(encoding)},
              {"textDocumentSync",
               {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
              {"diagnosticProvider",
               {{"identifier", "kvt-lint"},
                {"interFileDependencies", true},
                {"workspaceDiagnostics", false}}},
              {"codeActionProvider",
               {{"codeActionKinds", {"quickfix", kFixAllKind}}, {"resolveProvider", true}}},
              {"hoverProvider", true}}},
            {"serverInfo", {{"name", "kvt-lint"}, {"version", std::string(kToolVersion)}}}};
  }
  // Read when `initialized` arrives.
  bool watch_registration = false;

  void notification(const json& params, const std::string& method) {
    if (method == "exit") {
      exit_seen = true;
      // exit is honoured even before initialize, and the status is 0 only after shutdown.
      exit_status = shutdown_seen ? 0 : 1;
      return;
    }
    // Notifications that arrive before initialize are dropped.
    if (!initialize_seen) return;
    if (method == "initialized") {
      initialized_seen = true;
      if (watch_registration) {
        // The response to this registration is skipped by handle_body, as a message with no
        // method.
        send({{"jsonrpc", "2.0"},
              {"id", "kvt-lint/watch"},
              {"method", "client/registerCapability"},
              {"params",
               {{"registrations",
                 {{{"id", "kvt-lint/watched-files"},
                   {"method", "workspace/didChangeWatchedFiles"},
                   {"registerOptions",
                    {{"watchers",
                      {{{"globPattern", "**/.kvt-lint.toml"}},
                       {{"globPattern", "**/*.{bib,tex,ltx,Rnw,Rmd}"}}}}}}}}}}}});
      }
      return;
    }
    // Unknown notifications fall through and are ignored.
    if (method == "$/cancelRequest") return cancel(params.at("id"));
    if (method == "textDocument/didOpen") return did_open(params.at("textDocument"));
    if (method == "textDocument/didChange") return did_change(params);
    if (method == "textDocument/didSave") {
      std::lock_guard lock(mutex);
      // A saved file may change the lints that read it from disk, as well as lints in its folder.
      return changed_on_disk(path_from_uri(params.at("textDocument").at("uri").get<std::string>()));
    }
    if (method == "textDocument/didClose") {
      return did_close(path_from_uri(params.at("textDocument").at("uri").get<std::string>()));
    }
    if (method == "workspace/didChangeWatchedFiles") {
      std::lock_guard lock(mutex);
      for (const json& change : params.at("changes"))
        changed_on_disk(path_from_uri(change.at("uri").get<std::string>()));
      return;
    }
  }

  void cancel(const json& id) {
    // Only a request still queued can be cancelled; one already running or answered gets its
    // normal answer.
    std::optional<json> cancelled;
    {
      std::lock_guard lock(mutex);
      for (auto it = jobs.begin(); it != jobs.end(); ++it) {
        if (it->request && (*it->request)["id"] == id) {
          cancelled = (*it->request)["id"];
          jobs.erase(it);
          break;
        }
      }
    }
    if (cancelled) respond_error(*cancelled, kRequestCancelled, "cancelled");
  }

  void did_open(const json& item) {
    Document doc;
    doc.uri = item.at("uri").get<std::string>();
    doc.path = path_from_uri(doc.uri);
    doc.kind = kind_of_path(doc.path);
    doc.text = std::make_shared<const std::string>(item.at("text").get<std::string>());
    // A missing version leaves 0.
    if (item.contains("version") && item["version"].is_number_integer())
      doc.version = item["version"].get<std::int64_t>();
    // Files of other kinds are not tracked, so their later notifications find no document.
    if (doc.kind == DocumentKind::Other) return;
    std::lock_guard lock(mutex);
    const std::string path = doc.path;
    // Opening a document again replaces its earlier text and version.
    documents[path] = std::move(doc);
    changed_in_editor(path);
  }

  void did_change(const json& params) {
    const json& item = params.at("textDocument");
    const std::string path = path_from_uri(item.at("uri").get<std::string>());
    std::optional<std::int64_t> version;
    if (item.contains("version") && item["version"].is_number_integer())
      version = item["version"].get<std::int64_t>();
    std::shared_ptr<const std::string> text;
    {
      std::lock_guard lock(mutex);
      const auto doc = documents.find(path);
      if (doc == documents.end()) return;
      text = doc->second.text;
    }
    // Edits are applied outside the lock: only this thread changes texts.
    std::string next = *text;
    // Changes apply in order, each to the text left by the one before, so each range is indexed
    // afresh. A change without a range replaces the whole text.
    for (const json& change : params.at("contentChanges")) {
      const std::string& replacement = change.at("text").get_ref<const std::string&>();
      if (!change.contains("range")) {
        next = replacement;
        continue;
      }
      const json& range = change["range"];
      const PositionIndex index(next, encoding);
      const std::size_t start = index.offset_of(position_of(range.at("start")));
      // A range whose end precedes its start is read as an insertion at the start.
      const std::size_t end = std::max(start, index.offset_of(position_of(range.at("end"))));
      next.replace(start, end - start, replacement);
    }
    std::lock_guard lock(mutex);
    const auto doc = documents.find(path);
    // The document may have closed while the edits were applied; the edits are then dropped.
    if (doc == documents.end()) return;
    doc->second.text = std::make_shared<const std::string>(std::move(next));
    // Without a version from the editor the number counts up, so `current` still sees the change.
    doc->second.version = version.value_or(doc->second.version + 1);
    changed_in_editor(path);
  }

  // Under the lock.
  void changed_in_editor(const std::string& path) {
    // Queues the lint that covers the path (for a database, the paper that reads it), then every
    // lint that read the path.
    if (const auto main = unit_of(path)) queue_lint(*main);
    relint_dependents(path);
  }

  // Under the lock.
  void changed_on_disk(const std::string& path) {
    relint_dependents(path);
    // A configuration file that is not open is checked, and its problems are logged as warnings.
    if (kind_of_path(path) == DocumentKind::Config && !documents.contains(path)) {
      std::error_code ec;
      if (fs::is_regular_file(path, ec))
        for (const std::string& problem : cli::config_problems(path))
          log(2, problem);
    }
  }

  void did_close(const std::string& path) {
    std::lock_guard lock(mutex);
    const auto doc = documents.find(path);
    if (doc == documents.end()) return;
    const std::string uri = doc->second.uri;
    documents.erase(doc);
    // What this document's lint published for files that are not open goes too.
    if (const auto unit = units.find(path); unit != units.end()) {
      // Held so that its published list stays valid after the unit leaves the map.
      const auto owned = unit->second;
      units.erase(unit);
      required_generation.erase(path);
      for (const FileFindings& f : owned->published)
        if (f.path != path) clear_published(f.path, path);
    }
    // A database still read by an open paper keeps what that paper's lint says.
    bool still_read = false;
    // Only lints of documents that are still open count.
    for (const auto& [main, unit] : units)
      if (documents.contains(main) && unit->find(path) != nullptr) still_read = true;
    if (!still_read) {
      notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
    }
    relint_dependents(path);  // its text on disk stands in again
  }
};

Server::Server(std::function<void(std::string)> sink, ServerOptions options)
    : state_(std::make_unique<State>(std::move(sink), options)) {}

Server::~Server() = default;

void Server::receive(std::string_view bytes) {
  state_->receive(bytes);
  // Once exit is seen, the worker and the writer are joined, so queued output is written before
  // the caller stops.
  if (state_->exit_seen) state_->stop();
}

void Server::end_of_input() {
  // End of input counts as exit, with status 0 only after shutdown.
  state_->exit_seen = true;
  state_->exit_status = state_->shutdown_seen ? 0 : 1;
  state_->stop();
}

bool Server::finished() const {
  return state_->exit_seen;
}

int Server::exit_code() const {
  return state_->exit_status;
}

int run_stdio() {
  // The protocol gets its own descriptor; anything else written to standard
  // output lands on standard error.
  std::fflush(stdout);
  // A client that goes away must not kill the server mid-write; the reader
  // sees the end of its input and the server stops there.
  std::signal(SIGPIPE, SIG_IGN);
  const int protocol = ::dup(STDOUT_FILENO);
  if (protocol < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    std::cerr << "kvt-lint server: cannot set up standard output\n";
    return 2;
  }
  // Writes the whole message despite partial writes and retries when interrupted by a signal. A
  // failed write drops the rest of the message.
  Server server([protocol](std::string framed) {
    std::size_t written = 0;
    while (written < framed.size()) {
      const ssize_t n = ::write(protocol, framed.data() + written, framed.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // the client is gone; the reader sees the end of input
      written += static_cast<std::size_t>(n);
    }
  });
  // Reads 64 KiB at a time; the reader reassembles any message split across reads.
  std::vector<char> buffer(1 << 16);
  while (!server.finished()) {
    const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    // End of input or a read error ends the server as exit would.
    if (n <= 0) {
      server.end_of_input();
      break;
    }
    server.receive(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  const int code = server.exit_code();
  ::close(protocol);
  return code;
}

}  // namespace kvt::server
