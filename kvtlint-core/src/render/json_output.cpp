#include "render/json_output.hpp"

#include "base/parallel.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <system_error>

#include <nlohmann/json.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/text.hpp"
#include "catalogue/catalogue.hpp"

namespace kvt::json_output {

namespace {

using nlohmann::json;

// What a document writes after a streamed array, at most in practice: its
// closing bracket and the brackets of the objects around it.
constexpr std::size_t kRoomAfterStreamedArray = 4096;

json optional_string(const std::optional<std::string>& text) {
  return text ? json(*text) : json(nullptr);
}

// (200 tp + n) / 2n, i.e. 100 tp / n rounded half up; null when nothing was measured.
json recall_percent(std::uint32_t tp, std::uint32_t fn) {
  const std::uint64_t n = static_cast<std::uint64_t>(tp) + fn;
  if (n == 0) return json(nullptr);
  // Doubling both terms keeps half-up rounding in integers: tp 1 and fn 7 give (200 + 8) / 16 = 13
  // for 12.5 %, and tp 2 and fn 1 give 403 / 6 = 67. The 64-bit arithmetic keeps 200 * tp from
  // overflowing for any 32-bit tp.
  return json((200 * static_cast<std::uint64_t>(tp) + n) / (2 * n));
}

json recall_value(const std::optional<RecallStat>& recall, std::uint32_t min_n) {
  json out = json::object();
  // Without a statistic the object holds only the state, with no counts and no percent.
  if (!recall) {
    out["state"] = "unmeasured";
    return out;
  }
  const std::uint64_t n = static_cast<std::uint64_t>(recall->tp) + recall->fn;
  // A statistic that exists but counts nothing stays unmeasured. With min_n 10, tp 7 and fn 2 give
  // n 9, so the state is limited and percent is null; with min_n 0, any non-zero count is
  // measured.
  const char* state = n == 0 ? "unmeasured" : n < min_n ? "limited" : "measured";
  out["fn"] = recall->fn;
  out["tp"] = recall->tp;
  out["state"] = state;
  out["percent"] = n != 0 && n >= min_n ? recall_percent(recall->tp, recall->fn) : json(nullptr);
  return out;
}

json rule_set_value(const RuleSetInfo& info) {
  json out = json::object();
  out["fingerprint"] = optional_string(info.fingerprint);
  out["guide_source"] = optional_string(info.guide_source());
  out["version"] = optional_string(info.version);
  if (const auto& run = info.recall) {
    json recall = json::object();
    recall["corpus_hash"] = run->corpus_hash;
    recall["fn"] = run->fn;
    recall["min_plants"] = run->min_plants;
    recall["papers"] = run->papers;
    // The rule set's own recall run reports a percent whenever it counted anything; no min_plants
    // threshold is applied here.
    recall["percent"] = recall_percent(run->tp, run->fn);
    recall["run_timestamp"] = run->run_timestamp;
    recall["tp"] = run->tp;
    out["recall"] = std::move(recall);
  } else {
    out["recall"] = nullptr;
  }
  return out;
}

json baseline_value(const std::optional<BaselineSummary>& baseline) {
  if (!baseline) return json(nullptr);
  json out = json::object();
  out["matched"] = baseline->matched;
  out["path"] = baseline->path;
  out["ruleset_version"] = optional_string(baseline->ruleset_version);
  out["stale"] = baseline->stale;
  out["unevaluated"] = baseline->unevaluated;
  return out;
}

void append_hex4(std::uint32_t unit, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4)
    out += kHex[(unit >> shift) & 0xF];
}

void append_indent(std::size_t count, std::string& out) {
  out.append(count, ' ');
}

// The end of the run of printable ASCII from `i` that a JSON string holds as
// it is: up to a control character, DEL, a non-ASCII byte, '"' or '\\'.
// Sixteen bytes are tested at once where the machine allows.
std::size_t plain_run_end(std::string_view text, std::size_t i) {
  const auto needs_escape = [](unsigned char byte) {
    return byte < 0x20 || byte >= 0x7F || byte == '"' || byte == '\\';
  };
#if defined(__SSE2__)
  // Only whole 16-byte blocks are loaded, so a load never reads past the text; the remaining tail,
  // or all of the text without SSE2, goes to the byte loop below.
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    // As signed bytes, everything from 0x80 up is below 0x20 too.
    __m128i hits = _mm_cmplt_epi8(block, _mm_set1_epi8(0x20));
    hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8(0x7F)));
    hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8('"')));
    hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8('\\')));
    // Bit k of the mask is set when byte i + k needs escaping, so the count of trailing zeros is
    // the position of the first such byte within the block.
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
  }
#endif
  while (i < text.size() && !needs_escape(static_cast<unsigned char>(text[i])))
    ++i;
  return i;
}

}  // namespace

nlohmann::json category_value(const CategorySummary& category, std::uint32_t min_n) {
  json out = json::object();
  out["category_id"] = category.category_id;
  out["recall"] = recall_value(category.recall, min_n);
  out["rules_applied"] = category.rules_applied;
  out["rules_passed"] = category.rules_passed;
  out["status"] = std::string(status_text(category.status));
  out["title"] = category.title;
  return out;
}

nlohmann::json violation_value(const Violation& violation) {
  const RuleMeta* meta = lookup(violation.rule_id);
  json out = json::object();
  out["column"] = violation.column ? json(*violation.column) : json(nullptr);
  // A rule missing from the catalogue is reported with high confidence, an empty guide section and
  // a null guide URL.
  out["confidence"] =
      std::string(meta ? confidence_text(meta->confidence) : confidence_text(Confidence::High));
  out["file"] = violation.file;
  out["fix"] = nullptr;
  out["guide_section"] = meta ? std::string(meta->section) : std::string();
  out["guide_url"] = meta && meta->url ? json(std::string(*meta->url)) : json(nullptr);
  out["line"] = violation.line;
  out["message"] = violation.message;
  out["rule_id"] = violation.rule_id;
  out["severity"] = std::string(severity_text(violation.severity));
  out["suggestion"] = optional_string(violation.suggestion);
  return out;
}

// Writes the text that write_value would produce for violation_value(violation) at this indent,
// but without building the json object; a change to a key or a value must be made in both places.
void write_violation(const Violation& violation, std::size_t indent, std::string& out) {
  const RuleMeta* meta = lookup(violation.rule_id);
  bool first = true;
  // The members in the sorted order of their keys, as the value's map has them.
  const auto key = [&](std::string_view name) {
    // Every member after the first is preceded by a comma, and each member starts on its own line,
    // indented two spaces past the object's brace.
    if (!first) out += ',';
    first = false;
    out += '\n';
    append_indent(indent + 2, out);
    // The keys are plain ASCII words: nothing in them needs escaping.
    out += '"';
    out += name;
    out += "\": ";
  };
  out += '{';
  key("column");
  out += violation.column ? std::to_string(*violation.column) : std::string("null");
  key("confidence");
  write_py_string(meta ? confidence_text(meta->confidence) : confidence_text(Confidence::High),
                  out);
  key("file");
  write_py_string(violation.file, out);
  key("fix");
  out += "null";
  key("guide_section");
  write_py_string(meta ? std::string_view(meta->section) : std::string_view(), out);
  key("guide_url");
  if (meta && meta->url) {
    write_py_string(*meta->url, out);
  } else {
    out += "null";
  }
  key("line");
  out += std::to_string(violation.line);
  key("message");
  write_py_string(violation.message, out);
  key("rule_id");
  write_py_string(violation.rule_id, out);
  key("severity");
  write_py_string(severity_text(violation.severity), out);
  key("suggestion");
  if (violation.suggestion) {
    write_py_string(*violation.suggestion, out);
  } else {
    out += "null";
  }
  out += '\n';
  append_indent(indent, out);
  out += '}';
}

nlohmann::json coverage_value(std::span<const CoverageDirectiveData> directives) {
  const coverage::Counts counts = coverage::counts(directives);
  json out = json::object();
  out["counts"] = json{{"checked", counts.checked},
                       {"not_checked", counts.not_checked},
                       {"out_of_scope", counts.out_of_scope},
                       {"partial", counts.partial}};
  std::vector<const CoverageDirectiveData*> open;
  for (const CoverageDirectiveData& row : directives)
    if (row.status == "not_checked" || row.status == "partial") open.push_back(&row);
  // Byte order puts every not_checked row before every partial one, then sorts by id ascending;
  // stable_sort keeps rows with equal status and id in their input order.
  std::stable_sort(open.begin(), open.end(), [](const auto* a, const auto* b) {
    if (a->status != b->status) return a->status < b->status;
    return a->id < b->id;
  });
  json items = json::array();
  for (const CoverageDirectiveData* row : open) {
    json item = json::object();
    item["id"] = std::string(row->id);
    item["reason"] = std::string(row->reason);
    item["section"] = std::string(row->section);
    item["source"] = std::string(row->source);
    item["status"] = std::string(row->status);
    items.push_back(std::move(item));
  }
  out["items"] = std::move(items);
  return out;
}

namespace {

// Everything but the findings, whose array is left empty.
json payload_without_violations(const ComplianceReport& report) {
  const std::uint32_t min_n = report.rule_set.min_plants();
  json out = json::object();
  out["baseline"] = baseline_value(report.baseline);
  json categories = json::array();
  for (const CategorySummary& category : report.categories)
    categories.push_back(category_value(category, min_n));
  out["categories"] = std::move(categories);
  out["compliance_percentage"] =
      report.compliance_percentage ? json(*report.compliance_percentage) : json(nullptr);
  out["coverage"] = coverage_value(report.coverage);
  out["journal_id"] = report.journal_id;
  out["rule_set"] = rule_set_value(report.rule_set);
  json skipped = json::array();
  for (const SkippedRule& rule : report.skipped_rules)
    skipped.push_back(json{{"reason", rule.reason}, {"rule_id", rule.rule_id}});
  out["skipped_rules"] = std::move(skipped);
  out["tool_version"] = report.tool_version;
  // This is a placeholder: render streams the findings into this exact member, found by its
  // address, and to_payload fills it in place.
  out["violations"] = json::array();
  return out;
}

}  // namespace

nlohmann::json to_payload(const ComplianceReport& report) {
  json out = payload_without_violations(report);
  // This refers into `out`, so the findings are appended to the member that
  // payload_without_violations created.
  json& violations = out["violations"];
  violations.get_ref<json::array_t&>().reserve(report.violations.size());
  for (const Violation& violation : report.violations)
    violations.push_back(violation_value(violation));
  return out;
}

std::string render(const ComplianceReport& report) {
  const json payload = payload_without_violations(report);
  // `slot` is the address of the placeholder inside `payload`, which outlives the write. Because
  // write_element is set, write_range never calls the element callback, and `independent` lets the
  // chunks be written in parallel.
  const StreamedArray findings{&payload.at("violations"), report.violations.size(),
                               [&](std::size_t i) { return violation_value(report.violations[i]); },
                               [&](std::size_t i, std::size_t indent, std::string& out) {
                                 write_violation(report.violations[i], indent, out);
                               },
                               true};
  // The findings, written in chunks, make room for themselves when they come.
  std::string out;
  // Only the part around the findings is sized here; the streamed branch of write_value reserves
  // room for the findings once their total size is known.
  out.reserve(4096);
  write_value(payload, 0, out, findings);
  out += '\n';
  return out;
}

void write_value(const nlohmann::json& value, std::size_t indent, std::string& out) {
  write_value(value, indent, out, StreamedArray{});
}

void write_value(const nlohmann::json& value, std::size_t indent, std::string& out,
                 const StreamedArray& streamed) {
  // Matching is by identity, not by content: only the very node that `slot` points at is streamed,
  // wherever it sits in the tree, because arrays and objects pass `streamed` down.
  if (&value == streamed.slot) {
    // An empty count writes [] whatever the placeholder contains.
    if (streamed.count == 0) {
      out += "[]";
      return;
    }
    out += '[';
    const auto write_range = [&](std::size_t begin, std::size_t end, std::string& into) {
      for (std::size_t i = begin; i < end; ++i) {
        into += '\n';
        append_indent(indent + 2, into);
        if (streamed.write_element) {
          streamed.write_element(i, indent + 2, into);
        } else {
          write_value(streamed.element(i), indent + 2, into);
        }
        // The comma test compares the global index with the full count, so a chunk's last element
        // gets its comma unless it is the last element of the array, and the joined chunks read as
        // one list.
        if (i + 1 < streamed.count) into += ',';
      }
    };
    // Independent elements of a long array are written in chunks side by
    // side and joined in order: the same text as written one by one.
    constexpr std::size_t kChunk = 128;
    // Ceiling division: 300 elements make 3 chunks covering [0,128), [128,256) and [256,300); 128
    // or fewer elements make one chunk, which is written serially.
    const std::size_t chunks = (streamed.count + kChunk - 1) / kChunk;
    if (!streamed.independent || chunks == 1) {
      write_range(0, streamed.count, out);
    } else {
      std::vector<std::string> pieces(chunks);
      // Each chunk writes only into its own string in `pieces`, so the element callbacks must cope
      // with being called for different indices at the same time.
      parallel_for(chunks, [&](std::size_t c) {
        write_range(c * kChunk, std::min(streamed.count, (c + 1) * kChunk), pieces[c]);
      });
      // Joined into room made once for all of them, each piece freed as it
      // is copied: the text is held at most twice, where growing `out` step
      // by step would hold it up to four times while it moves.
      std::size_t total = 0;
      for (const std::string& piece : pieces)
        total += piece.size();
      out.reserve(out.size() + total + kRoomAfterStreamedArray);
      for (std::string& piece : pieces) {
        out += piece;
        std::string().swap(piece);
      }
    }
    out += '\n';
    append_indent(indent, out);
    out += ']';
    return;
  }
  switch (value.type()) {
    // Discarded and binary values have no JSON text and are written as null.
    case json::value_t::null:
    case json::value_t::discarded:
    case json::value_t::binary:
      out += "null";
      return;
    case json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case json::value_t::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      return;
    case json::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return;
    case json::value_t::number_float:
      write_py_float(value.get<double>(), out);
      return;
    case json::value_t::string:
      write_py_string(value.get_ref<const std::string&>(), out);
      return;
    case json::value_t::array: {
      const auto& items = value.get_ref<const json::array_t&>();
      if (items.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      for (std::size_t i = 0; i < items.size(); ++i) {
        out += '\n';
        append_indent(indent + 2, out);
        write_value(items[i], indent + 2, out, streamed);
        if (i + 1 < items.size()) out += ',';
      }
      out += '\n';
      append_indent(indent, out);
      out += ']';
      return;
    }
    case json::value_t::object: {
      // The object type is a std::map over std::string keys, whose order is the
      // byte order of the UTF-8 keys, so iterating it yields the sorted keys.
      const auto& members = value.get_ref<const json::object_t&>();
      if (members.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      std::size_t remaining = members.size();
      for (const auto& [key, member] : members) {
        out += '\n';
        append_indent(indent + 2, out);
        write_py_string(key, out);
        out += ": ";
        write_value(member, indent + 2, out, streamed);
        // Counting down from the member count puts a comma after every member except the last.
        if (--remaining > 0) out += ',';
      }
      out += '\n';
      append_indent(indent, out);
      out += '}';
      return;
    }
  }
  out += "null";
}

void write_py_string(std::string_view text, std::string& out) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    // Copy the longest run of printable ASCII that needs no escape in one go.
    const std::size_t run = plain_run_end(text, i);
    // append with a position and a count copies the run straight from the view; when text[i]
    // itself needs escaping the run is empty and nothing is copied.
    out.append(text, i, run - i);
    i = run;
    if (i == text.size()) break;
    // Quote and backslash are escaped by a backslash before the character itself. Anything else
    // that stops the run is decoded as a whole character, which moves i past all of its bytes.
    if (text[i] == '"' || text[i] == '\\') {
      out += '\\';
      out += text[i++];
      continue;
    }
    const char32_t c = decode_utf8_at(text, i);
    switch (c) {
      case 0x08:
        out += "\\b";
        break;
      case 0x09:
        out += "\\t";
        break;
      case 0x0A:
        out += "\\n";
        break;
      case 0x0C:
        out += "\\f";
        break;
      case 0x0D:
        out += "\\r";
        break;
      default:
        if (c > 0xFFFF) {
          const std::uint32_t v = static_cast<std::uint32_t>(c) - 0x10000;
          append_hex4(0xD800 + (v >> 10), out);
          append_hex4(0xDC00 + (v & 0x3FF), out);
        } else {
          append_hex4(static_cast<std::uint32_t>(c), out);
        }
    }
  }
  out += '"';
}

void write_py_float(double value, std::string& out) {
  // NaN and infinities have no JSON literal, so they are written as null.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // The shortest digits that read back to the same double, as d.ddde±x.
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (result.ec != std::errc()) {
    out += "null";
    return;
  }
  const std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = sci.find('e');
  std::string_view mantissa = sci.substr(0, e);
  int exponent = 0;
  // from_chars for integers rejects a leading '+', so it is skipped here; a '-' is parsed as the
  // sign.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exponent);
  // The sign is written first and then removed, so `digits` holds only the significant digits.
  if (!mantissa.empty() && mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char ch : mantissa)
    if (ch != '.') digits += ch;

  // Python's repr switches to scientific notation outside 1e-4 <= |x| < 1e16.
  if (exponent >= -4 && exponent < 16) {
    if (exponent >= 0) {
      // The digits before the point number exponent + 1: 1234.5 gives "1.2345e+03" and digits
      // 12345, written as 1234.5; 100.0 gives "1e+02", which is padded to 100 and written as 100.0
      // with a zero fraction.
      const auto int_len = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() < int_len) digits.append(int_len - digits.size(), '0');
      out.append(digits, 0, int_len);
      out += '.';
      out += digits.size() > int_len ? digits.substr(int_len) : std::string("0");
    } else {
      // A negative exponent down to -4 writes -exponent - 1 zeros after "0.", so 1.2e-04 becomes
      // 0.00012.
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    }
    return;
  }
  // Outside that range one digit stays before the point: 1e16 prints as 1e+16 with no point, and
  // 1.5e-7 prints as 1.5e-07.
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out.append(digits, 1, std::string::npos);
  }
  out += 'e';
  out += exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  // The exponent always has at least two digits, as in e-07 above.
  if (magnitude < 10) out += '0';
  out += std::to_string(magnitude);
}

}  // namespace kvt::json_output
