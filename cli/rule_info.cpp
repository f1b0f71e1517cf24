#include "rule_info.hpp"

#include <nlohmann/json.hpp>

#include "catalogue/catalogue.hpp"
#include "engine/registry.hpp"
#include "report/report.hpp"

namespace kvt::cli {

namespace {

std::string join(const std::vector<std::string_view>& items) {
  std::string out;
  for (std::string_view item : items) {
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

}  // namespace

bool rule_can_fix(std::string_view id) {
  return rule_declares_fix(id);
}

std::optional<std::string> rule_record(std::string_view id, bool json) {
  const RuleMeta* meta = lookup(id);
  if (meta == nullptr) return std::nullopt;
  const std::string category =
      std::string(meta->category) + " (" + std::string(category_title(meta->category)) + ")";
  const std::string link = meta->url ? std::string(*meta->url) : std::string();
  const bool can_fix = rule_can_fix(meta->id);
  if (json) {
    std::vector<std::string> formats;
    for (std::string_view f : meta->format_list())
      formats.emplace_back(f);
    nlohmann::ordered_json record = {
        {"id", std::string(meta->id)},
        {"title", std::string(meta->title)},
        {"category", std::string(meta->category)},
        {"categoryTitle", std::string(category_title(meta->category))},
        {"severity", std::string(severity_text(meta->severity))},
        {"confidence", std::string(confidence_text(meta->confidence))},
        {"section", std::string(meta->section)},
        {"url", meta->url ? nlohmann::ordered_json(link) : nlohmann::ordered_json(nullptr)},
        {"source", std::string(meta->source_kind) + std::string(meta->source_anchor)},
        {"formats", formats},
        {"canFix", can_fix},
        {"description", std::string(meta->description)},
    };
    return record.dump(2) + "\n";
  }
  std::string out;
  out += std::string(meta->id) + ": " + std::string(meta->title) + "\n";
  out += "  category:    " + category + "\n";
  out += "  severity:    " + std::string(severity_text(meta->severity)) + "\n";
  out += "  confidence:  " + std::string(confidence_text(meta->confidence)) + "\n";
  out += "  guide:       " + std::string(meta->section) + "\n";
  out += "  link:        " + (link.empty() ? std::string("none") : link) + "\n";
  out +=
      "  source:      " + std::string(meta->source_kind) + std::string(meta->source_anchor) + "\n";
  out += "  formats:     " + join(meta->format_list()) + "\n";
  out += std::string("  can fix:     ") + (can_fix ? "yes" : "no") + "\n";
  out += "\n  " + std::string(meta->description) + "\n";
  return out;
}

}  // namespace kvt::cli
