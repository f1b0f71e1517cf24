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
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/version.hpp"
#include "catalogue/catalogue.hpp"
#include "engine/config.hpp"
#include "fix.hpp"
#include "inputs.hpp"
#include "pipeline.hpp"
#include "project_files.hpp"
#include "render/listings.hpp"

namespace {

constexpr int kExitClean = 0;
constexpr int kExitFindings = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kUsage = R"(usage: kvt-lint [OPTIONS] PATH...
       kvt-lint coverage [--format table|json]
       kvt-lint rules [--format table|json]

Lints a submission to the Journal of Ordinal Kinetics: .tex, .ltx, .Rnw, .Rmd
and .bib files. Directories are searched recursively (hidden and build folders
are skipped); all files are linted together, so cross-file rules see the whole
submission. Settings come from .kvt-lint.toml in the current directory; options
given here override them.

options:
  --format FORMAT        terminal (default), json, sarif or html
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
  --verbose              list skipped rules; warn about unknown config keys
  -o, --output FILE      write the report to FILE instead of standard output
  --version              print the tool, engine and rule-set versions
  -h, --help             show this help

exit codes: 0 no finding at or above the fail-on severity, 1 such findings,
            2 usage or input error
)";

struct UsageError {
  std::string message;
};

void print_error(std::string_view message) {
  std::cerr << "kvt-lint: error: " << message << '\n';
}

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

std::string version_text() {
  const kvt::RuleSetInfo rule_set = kvt::rule_set();
  std::string out;
  out += "tool: " + std::string(kvt::kToolVersion) + "\n";
  out += "engine: " + std::string(kvt::kEngineTag) + "\n";
  out += "rulesetVersion: " + rule_set.version.value_or("none") + "\n";
  out += "guideSource: " + rule_set.guide_source().value_or("none") + "\n";
  return out;
}

std::string checked_choice(const std::string& value, std::string_view option,
                           std::initializer_list<std::string_view> choices) {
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
  bool verbose = false;
  bool no_follow = false;
  bool version = false;
  bool help = false;
};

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
  app.add_flag("--verbose", args.verbose);
  app.add_flag("--no-follow", args.no_follow);
  app.add_flag("--version", args.version);
  app.add_flag("-h,--help", args.help);
  app.add_option("paths", args.inputs);
}

int check(const CheckArgs& args) {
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
  if (args.format)
    overrides.output =
        checked_choice(*args.format, "--format", {"terminal", "json", "sarif", "html"});
  if (args.mode) overrides.mode = checked_choice(*args.mode, "--mode", {"author", "reviewer"});
  if (args.ignore) overrides.ignore_rules = kvt::config::split_rule_list(*args.ignore);
  if (args.min_confidence)
    overrides.min_confidence =
        checked_choice(*args.min_confidence, "--min-confidence", {"low", "medium", "high"});
  if (args.fail_on)
    overrides.fail_on = checked_choice(*args.fail_on, "--fail-on", {"error", "warning", "info"});
  if (args.source_root) overrides.source_root = *args.source_root;
  if (args.baseline) overrides.baseline = *args.baseline;
  if (args.fix && args.diff) throw UsageError{"--fix and --diff cannot be used together"};
  if (args.inputs.empty()) throw UsageError{"no input files or directories given"};

  std::string error;
  auto files = kvt::cli::read_inputs(args.inputs, error);
  if (!files) {
    print_error(error);
    return kExitUsage;
  }
  std::optional<kvt::cli::FollowedInputs> followed;
  if (!args.no_follow && !(followed = kvt::cli::follow_references(std::move(*files), error))) {
    print_error(error);
    return kExitUsage;
  }
  const kvt::cli::CheckResult checked = kvt::cli::check_files(
      followed ? followed->files : *files, overrides,
      {args.fix, args.diff, args.update_baseline, followed ? &followed->findings : nullptr});
  if (checked.exit_code) return *checked.exit_code;
  const kvt::LintOutcome& outcome = checked.outcome;
  if (outcome.error) {
    print_error(outcome.error->message);
    return kExitUsage;
  }
  if (!write_output(args.output, outcome.text)) return kExitUsage;
  const bool failing =
      std::any_of(outcome.report.violations.begin(), outcome.report.violations.end(),
                  [&](const kvt::Violation& v) { return v.severity <= outcome.config.fail_on; });
  if (checked.write_failed) return kExitUsage;
  return failing ? kExitFindings : kExitClean;
}

struct ListingArgs {
  std::optional<std::string> format;
  bool help = false;
};

int listing(const ListingArgs& args, bool coverage) {
  if (args.help) {
    std::cout << kUsage;
    return kExitClean;
  }
  const bool json = args.format && checked_choice(*args.format, "--format",
                                                  {"table", "terminal", "json"}) == "json";
  const std::string text =
      coverage ? kvt::listings::coverage_report(json) : kvt::listings::rules_report(json);
  return write_output(std::nullopt, text) ? kExitClean : kExitUsage;
}

// CLI11's own wording for the errors a user can make, in the command's terms.
std::string usage_message(const CLI::ParseError& e) {
  const std::string what = e.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    // "The following argument was not expected: --bogus"
    const std::size_t colon = what.rfind(": ");
    const std::string extra = colon == std::string::npos ? what : what.substr(colon + 2);
    return "unknown option '" + extra + "'";
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    // "--format: 1 required TEXT missing"
    return "option " + what.substr(0, what.find(':')) + " needs a value";
  }
  return what;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool explicit_subcommand =
      !args.empty() && (args[0] == "check" || args[0] == "rules" || args[0] == "coverage");
  if (!explicit_subcommand) args.insert(args.begin(), "check");

  CLI::App app{"kvt-lint"};
  app.set_help_flag();
  app.allow_extras(false);
  app.require_subcommand(1, 1);
  CheckArgs check_args;
  CLI::App* check_command = app.add_subcommand("check", "lint a submission");
  check_command->set_help_flag();
  add_check_options(*check_command, check_args);
  ListingArgs rules_args;
  ListingArgs coverage_args;
  CLI::App* rules_command = app.add_subcommand("rules", "the rule catalogue");
  CLI::App* coverage_command = app.add_subcommand("coverage", "the guide provisions checked");
  for (auto [command, listing_args] :
       {std::pair{rules_command, &rules_args}, std::pair{coverage_command, &coverage_args}}) {
    command->set_help_flag();
    command->add_option("--format", listing_args->format);
    command->add_flag("-h,--help", listing_args->help);
  }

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
