// kvt-lint: the command authors and editors run. A second door onto the same
// core as the Python module: it reads the files, expands directories, and goes
// through the same lint-and-render pipeline, so its report for a submission is
// byte-for-byte the module's.
//
// Subcommands: `check` (the default: `kvt-lint PATH...` is `kvt-lint check
// PATH...`), `rules` and `coverage`. Arguments are parsed with CLI11; every
// usage error is exit code 2 with one clear line on standard error.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/parallel.hpp"
#include "base/version.hpp"
#include "catalogue/catalogue.hpp"
#include "config_file.hpp"
#include "console.hpp"
#include "engine/config.hpp"
#include "fix.hpp"
#include "heap.hpp"
#include "inputs.hpp"
#include "pipeline.hpp"
#include "project_files.hpp"
#include "render/listings.hpp"
#include "rule_info.hpp"
#include "server/server.hpp"

namespace {

// Exit code 1 is used only for findings at or above the --fail-on severity and never with
// --exit-zero; code 2 covers usage, input and write errors, and every exception caught in main.
constexpr int kExitClean = 0;
constexpr int kExitFindings = 1;
constexpr int kExitUsage = 2;

// The only help text: both check and listing print it for -h or --help, because CLI11's built-in
// help flags are removed in main.
constexpr std::string_view kUsage = R"(usage: kvt-lint [OPTIONS] PATH...
       kvt-lint coverage [--format table|json]
       kvt-lint rules [--format table|json] [--color WHEN] [RULE-ID]
       kvt-lint server [--stdio]

Lints a submission to the Journal of Ordinal Kinetics: .tex, .ltx, .Rnw, .Rmd
and .bib files. Directories are searched recursively (hidden and build folders
are skipped); all files are linted together, so cross-file rules see the whole
submission. `-` reads one document from standard input. Settings come from
.kvt-lint.toml in the current directory or the nearest parent (up to the
repository root); options given here override them.

options:
  --format FORMAT        terminal (default), json, sarif, html, concise (one
                         line per finding) or github (workflow commands)
  --mode MODE            author (default) or reviewer
  --ignore IDS           comma-separated rule ids to skip
  --min-confidence LVL   low, medium or high: skip rules below it
  --fail-on SEVERITY     error, warning (default) or info: the lowest severity
                         that makes the exit code 1
  --source-root DIR      root for the relative paths of SARIF output
  --no-follow            lint only the files given; do not follow \input,
                         \include, \subfile and \bibliography references
  --fix                  apply the fixes of the findings to the files, then
                         report what remains
  --diff                 print the unified diff --fix would make; change nothing
  --baseline FILE        hide the findings recorded in FILE
  --update-baseline      record the current findings in the baseline file
  --verbose              list skipped rules; warn about unknown config keys;
                         name the configuration file used
  --config FILE          read settings from FILE instead of searching
  --stdin-filename NAME  name (and so type) of the document read from `-`
                         (default stdin.tex)
  --statistics           count findings per rule instead of listing them
  --quiet                print nothing when there is no finding
  --exit-zero            exit 0 even with findings
  --color WHEN           auto (default), always or never
  -o, --output FILE      write the report to FILE instead of standard output
  --version              print the tool, engine and rule-set versions
  -h, --help             show this help

exit codes: 0 no finding at or above the fail-on severity, 1 such findings,
            2 usage or input error
)";

// Thrown by checks made after parsing; main catches it and prints it the same way as a CLI11 parse
// error, followed by the "try --help" line.
struct UsageError {
  std::string message;
};

void print_error(std::string_view message) {
  std::cerr << "kvt-lint: error: " << message << '\n';
}

// To standard output, success is whether the final flush worked. To a file, a failed open or write
// shows as a failed stream after close, which is reported here so that callers only need to return
// exit code 2.
bool write_output(const std::optional<std::string>& output_path, const std::string& text) {
  if (!output_path) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0;
  }
  std::ofstream out(*output_path, std::ios::binary);
  out << text;
  out.close();
  if (!out) {
    print_error("cannot write " + *output_path);
    return false;
  }
  return true;
}

// The parsed submission and its report are freed node by node when they go
// out of scope, which for a large manuscript takes a noticeable share of the
// run; the process is about to end, so it ends here with everything written.
[[noreturn]] void exit_without_freeing(int code) {
  // std::_Exit runs no destructors or exit handlers and flushes nothing, so both C++ streams and
  // every C stream are flushed first.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(code);
}

std::string version_text() {
  const kvt::RuleSetInfo rule_set = kvt::rule_set();
  std::string out;
  out += "tool: " + std::string(kvt::kToolVersion) + "\n";
  out += "engine: " + std::string(kvt::kEngineTag) + "\n";
  // A rule set without a version or guide source shows "none" on that line.
  out += "rulesetVersion: " + rule_set.version.value_or("none") + "\n";
  out += "guideSource: " + rule_set.guide_source().value_or("none") + "\n";
  return out;
}

std::string checked_choice(const std::string& value, std::string_view option,
                           std::initializer_list<std::string_view> choices) {
  // Only an exact, case-sensitive match is accepted: `--mode Author` throws "invalid value for
  // --mode: 'Author' (choose from author, reviewer)".
  for (std::string_view choice : choices) {
    if (value == choice) return value;
  }
  std::string list;
  for (std::string_view choice : choices)
    list += (list.empty() ? "" : ", ") + std::string(choice);
  throw UsageError{"invalid value for " + std::string(option) + ": '" + value + "' (choose from " +
                   list + ")"};
}

// The options of `check`, as given; values are checked after parsing so that
// every error reads the same way.
struct CheckArgs {
  // Options the user did not give stay nullopt or false, so only what was given overrides the
  // configuration file.
  std::vector<std::string> inputs;
  std::optional<std::string> format;
  std::optional<std::string> mode;
  std::optional<std::string> ignore;
  std::optional<std::string> min_confidence;
  std::optional<std::string> fail_on;
  std::optional<std::string> source_root;
  std::optional<std::string> output;
  std::optional<std::string> baseline;
  bool fix = false;
  bool diff = false;
  bool update_baseline = false;
  std::optional<std::string> config;
  std::optional<std::string> stdin_filename;
  std::optional<std::string> color;
  bool statistics = false;
  bool quiet = false;
  bool exit_zero = false;
  bool verbose = false;
  bool no_follow = false;
  bool version = false;
  bool help = false;
};

// Every option takes plain text, and check validates its value. The positional `paths` collects
// every argument that is not an option.
void add_check_options(CLI::App& app, CheckArgs& args) {
  app.add_option("--format", args.format);
  app.add_option("--mode", args.mode);
  app.add_option("--ignore", args.ignore);
  app.add_option("--min-confidence", args.min_confidence);
  app.add_option("--fail-on", args.fail_on);
  app.add_option("--source-root", args.source_root);
  app.add_option("-o,--output", args.output);
  app.add_option("--baseline", args.baseline);
  app.add_flag("--fix", args.fix);
  app.add_flag("--diff", args.diff);
  app.add_flag("--update-baseline", args.update_baseline);
  app.add_option("--config", args.config);
  app.add_option("--stdin-filename", args.stdin_filename);
  app.add_option("--color", args.color);
  app.add_flag("--statistics", args.statistics);
  app.add_flag("--quiet", args.quiet);
  app.add_flag("--exit-zero", args.exit_zero);
  app.add_flag("--verbose", args.verbose);
  app.add_flag("--no-follow", args.no_follow);
  app.add_flag("--version", args.version);
  app.add_flag("-h,--help", args.help);
  app.add_option("paths", args.inputs);
}

int check(const CheckArgs& args) {
  // Help and version are answered before any other option is checked, so `--version --mode x`
  // still prints the versions.
  if (args.help) {
    std::cout << kUsage;
    return kExitClean;
  }
  if (args.version) {
    std::cout << version_text();
    return kExitClean;
  }
  kvt::RawOverrides overrides;
  if (args.verbose) overrides.verbose = true;
  if (args.format) {
    const std::string format = checked_choice(
        *args.format, "--format", {"terminal", "json", "sarif", "html", "concise", "github"});
    // concise and github are built from the terminal report, so the core is asked for terminal
    // output; the exact name stays in args.format and reaches shown_text through show.format.
    overrides.output = format == "concise" || format == "github" ? "terminal" : format;
  }
  if (args.color)
    overrides.color = checked_choice(*args.color, "--color", {"auto", "always", "never"});
  if (args.mode) overrides.mode = checked_choice(*args.mode, "--mode", {"author", "reviewer"});
  if (args.ignore) {
    // Rule ids that name no rule only warn; the run goes on with the others.
    overrides.ignore_rules = kvt::config::split_rule_list(*args.ignore);
    for (const std::string& id : kvt::cli::unknown_rule_ids(*overrides.ignore_rules))
      std::cerr << "kvt-lint: warning: --ignore: '" << id << "' names no rule\n";
  }
  if (args.min_confidence)
    overrides.min_confidence =
        checked_choice(*args.min_confidence, "--min-confidence", {"low", "medium", "high"});
  if (args.fail_on)
    overrides.fail_on = checked_choice(*args.fail_on, "--fail-on", {"error", "warning", "info"});
  if (args.source_root) overrides.source_root = *args.source_root;
  if (args.baseline) overrides.baseline = *args.baseline;
  // These two checks come after the value checks, so with a bad value and no paths, the bad value
  // is the error reported.
  if (args.fix && args.diff) throw UsageError{"--fix and --diff cannot be used together"};
  if (args.inputs.empty()) throw UsageError{"no input files or directories given"};

  kvt::CommandSettings settings;
  // An explicit --config has to be an existing regular file, or the run ends with exit code 2
  // before any input is looked at; otherwise the search starts from the current directory.
  if (args.config) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*args.config, ec)) {
      print_error("cannot read configuration file " + *args.config);
      return kExitUsage;
    }
    settings.config_file = *args.config;
  } else {
    std::error_code ec;
    settings.config_file = kvt::cli::find_config(std::filesystem::current_path(ec));
  }
  if (args.verbose) {
    std::cerr << "kvt-lint: "
              << (settings.config_file ? "configuration from " + settings.config_file->string()
                                       : std::string("no .kvt-lint.toml found; using defaults"))
              << '\n';
  }
  // Problems in the configuration file are warnings and never stop the run.
  if (settings.config_file) {
    for (const std::string& problem : kvt::cli::config_problems(*settings.config_file))
      std::cerr << "kvt-lint: warning: " << problem << '\n';
  }
  const bool to_stdout = !args.output.has_value();
  // The width depends on whether the report goes to standard output or to a file given with -o.
  settings.terminal_width = kvt::cli::report_width(to_stdout);

  std::string error;
  const auto paths = kvt::cli::input_paths(args.inputs, error);
  if (!paths) {
    print_error(error);
    return kExitUsage;
  }
  // Before the files are read, so that their texts land in the prepared heap;
  // the helpers get going meanwhile, each preparing its own heap.
  const std::size_t input_bytes = kvt::cli::size_on_disk(*paths);
  kvt::cli::prepare_heap(input_bytes);
  kvt::start_workers([input_bytes] { kvt::cli::prepare_helper_heap(input_bytes); });
  auto files = kvt::cli::read_paths(*paths, error, args.stdin_filename.value_or("stdin.tex"));
  if (!files) {
    print_error(error);
    return kExitUsage;
  }
  std::optional<kvt::cli::FollowedInputs> followed;
  // With --no-follow, followed stays empty and the files go to check_files as read. Otherwise
  // follow_references takes them over, and a failure ends the run with exit code 2.
  if (!args.no_follow && !(followed = kvt::cli::follow_references(std::move(*files), error))) {
    print_error(error);
    return kExitUsage;
  }
  // The braced fields are, in order: fix, diff, update-baseline, the findings and preparsed
  // documents from following (null when nothing was followed), and the settings.
  const kvt::cli::CheckResult checked = kvt::cli::check_files(
      followed ? std::move(followed->files) : std::move(*files), overrides,
      {args.fix, args.diff, args.update_baseline, followed ? &followed->findings : nullptr,
       &settings, followed ? &followed->preparsed : nullptr});
  // When check_files returns an exit code of its own, that code is returned unchanged and this
  // function writes no report.
  if (checked.exit_code) return *checked.exit_code;
  const kvt::LintOutcome& outcome = checked.outcome;
  if (outcome.error) {
    print_error(outcome.error->message);
    return kExitUsage;
  }
  kvt::cli::ShowOptions show;
  // The format as given wins over the configuration's output, so "concise" or "github" reach
  // shown_text even though the core rendered a terminal report.
  show.format = args.format ? *args.format : kvt::cli::format_name(outcome.config.output);
  show.statistics = args.statistics;
  show.quiet = args.quiet;
  show.colour = kvt::cli::use_colour(outcome.config.color, to_stdout);
  if (!write_output(args.output, kvt::cli::shown_text(outcome, show))) return kExitUsage;
  // A finding fails the run when its severity compares at or below fail_on, so more severe levels
  // sort first: with fail_on at warning, errors and warnings both count.
  const bool failing =
      std::any_of(outcome.report.violations.begin(), outcome.report.violations.end(),
                  [&](const kvt::Violation& v) { return v.severity <= outcome.config.fail_on; });
  // A failed write reported by check_files gives exit code 2 only after the report has been
  // written.
  if (checked.write_failed) return kExitUsage;
  // Only this path ends through exit_without_freeing; every earlier return goes back through main,
  // with normal destruction.
  exit_without_freeing(failing && !args.exit_zero ? kExitFindings : kExitClean);
}

struct ListingArgs {
  std::optional<std::string> format;
  std::optional<std::string> rule_id;
  std::optional<std::string> color;
  bool help = false;
};

// Serves both `rules` and `coverage`. "table" and "terminal" both select the text form, and colour
// is decided as if writing to standard output, because listings always go there.
int listing(const ListingArgs& args, bool coverage) {
  if (args.help) {
    std::cout << kUsage;
    return kExitClean;
  }
  const bool json = args.format && checked_choice(*args.format, "--format",
                                                  {"table", "terminal", "json"}) == "json";
  kvt::ColorChoice colour = kvt::ColorChoice::Auto;
  if (args.color) {
    const std::string when = checked_choice(*args.color, "--color", {"auto", "always", "never"});
    colour = when == "always"  ? kvt::ColorChoice::Always
             : when == "never" ? kvt::ColorChoice::Never
                               : kvt::ColorChoice::Auto;
  }
  const kvt::cli::RuleTextStyle style = kvt::cli::use_colour(colour, true)
                                            ? kvt::cli::RuleTextStyle::Terminal
                                            : kvt::cli::RuleTextStyle::Plain;
  // One rule: its JSON record or its help text. An unknown id prints an error and gives exit code
  // 2.
  if (args.rule_id && !coverage) {
    const auto text = json ? kvt::cli::rule_record_json(*args.rule_id)
                           : kvt::cli::rule_help(*args.rule_id, style);
    if (!text) {
      print_error("no rule " + *args.rule_id + " (kvt-lint rules lists them all)");
      return kExitUsage;
    }
    return write_output(std::nullopt, *text) ? kExitClean : kExitUsage;
  }
  std::string text;
  if (coverage) {
    text = kvt::listings::coverage_report(json);
  } else {
    // The whole catalogue: JSON from the listings, or text grouped by family in the chosen style.
    text = json ? kvt::listings::rules_report(true) : kvt::cli::rules_by_family(style);
  }
  return write_output(std::nullopt, text) ? kExitClean : kExitUsage;
}

// CLI11's own wording for the errors a user can make, in the command's terms.
std::string usage_message(const CLI::ParseError& e) {
  const std::string what = e.what();
  // Keeps only what follows the last ": ", so "The following argument was not expected: --bogus"
  // becomes "unknown option '--bogus'".
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    // "The following argument was not expected: --bogus"
    const std::size_t colon = what.rfind(": ");
    const std::string extra = colon == std::string::npos ? what : what.substr(colon + 2);
    return "unknown option '" + extra + "'";
  }
  // Keeps the option name before the first colon: "--format: 1 required TEXT missing" becomes
  // "option --format needs a value".
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    // "--format: 1 required TEXT missing"
    return "option " + what.substr(0, what.find(':')) + " needs a value";
  }
  // Any other parse error keeps CLI11's own wording.
  return what;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The language server speaks its protocol on standard input and output;
  // `--stdio` is what clients pass to say so.
  if (!args.empty() && args[0] == "server") {
    // Handled before CLI11 parsing: `server` takes either nothing or exactly `--stdio`, and
    // anything else gives exit code 2.
    if (args.size() > 2 || (args.size() == 2 && args[1] != "--stdio")) {
      print_error("usage: kvt-lint server [--stdio]");
      return kExitUsage;
    }
    return kvt::server::run_stdio();
  }
  const bool explicit_subcommand =
      !args.empty() && (args[0] == "check" || args[0] == "rules" || args[0] == "coverage");
  // Any other first argument, whether a path, an option or none at all, makes the run a check:
  // `kvt-lint paper.tex` becomes `kvt-lint check paper.tex`, and a bare `kvt-lint` becomes a check
  // with no inputs, which ends with "no input files or directories given".
  if (!explicit_subcommand) args.insert(args.begin(), "check");

  CLI::App app{"kvt-lint"};
  // set_help_flag with no name removes CLI11's own help flag, so -h and --help reach the commands'
  // own flags, which print kUsage.
  app.set_help_flag();
  app.allow_extras(false);
  // Exactly one subcommand must be parsed; the inserted `check` guarantees one whenever no other
  // subcommand is named.
  app.require_subcommand(1, 1);
  CheckArgs check_args;
  CLI::App* check_command = app.add_subcommand("check", "lint a submission");
  check_command->set_help_flag();
  add_check_options(*check_command, check_args);
  ListingArgs rules_args;
  ListingArgs coverage_args;
  CLI::App* rules_command = app.add_subcommand("rules", "the rule catalogue");
  CLI::App* coverage_command = app.add_subcommand("coverage", "the guide provisions checked");
  // rules and coverage share --format and help; only rules gets the positional rule id and
  // --color, so `kvt-lint coverage --color always` fails as an unknown option.
  for (auto [command, listing_args] :
       {std::pair{rules_command, &rules_args}, std::pair{coverage_command, &coverage_args}}) {
    command->set_help_flag();
    command->add_option("--format", listing_args->format);
    command->add_flag("-h,--help", listing_args->help);
  }
  rules_command->add_option("rule", rules_args.rule_id);
  rules_command->add_option("--color", rules_args.color);

  try {
    // CLI11 takes the arguments in reverse order.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
    if (rules_command->parsed()) return listing(rules_args, false);
    if (coverage_command->parsed()) return listing(coverage_args, true);
    return check(check_args);
  } catch (const CLI::ParseError& e) {
    print_error(usage_message(e));
    std::cerr << "try 'kvt-lint --help' for usage\n";
    return kExitUsage;
  } catch (const UsageError& e) {
    print_error(e.message);
    std::cerr << "try 'kvt-lint --help' for usage\n";
    return kExitUsage;
  } catch (const std::exception& e) {
    print_error(std::string("internal error: ") + e.what());
    return kExitUsage;
  }
}
