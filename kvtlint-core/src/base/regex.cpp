/*
 * Compiles patterns with PCRE2 after translate() rewrites the few dialect spellings PCRE2 writes
 * otherwise, and sends every search through match_at, which matches with buffers kept per thread.
 * find_all, count, split, replace_all and captures_all all walk matches through for_each, whose
 * next_match keeps a cursor and the previous match's end to step over empty matches. Captures
 * copies the group spans out of the per-thread buffer, but refers to the subject and to its Regex
 * without owning them. LazyRegex compiles on the first get() under a mutex of its own and
 * publishes the result through an atomic pointer; each instance pushes itself at construction onto
 * a lock-free process-wide list.
 */
#include "base/regex.hpp"

// Selects PCRE2's 8-bit code-unit API, so the unsuffixed names used below refer to the 8-bit
// functions; it must be defined before pcre2.h is included.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <mutex>

#include "base/errors.hpp"
#include "base/text.hpp"

namespace kvt {

namespace {

// Rewrites the spellings of our pattern dialect that PCRE2 writes otherwise.
// - \u{XXXX} becomes \x{XXXX};
// - with Unicode classes on, \s and \S also cover U+0085 (NEXT LINE), which is
//   White_Space but outside PCRE2's \s.
std::string translate(std::string_view pattern, bool unicode) {
  std::string out;
  out.reserve(pattern.size() + 16);
  // in_class is true between an opening '[' and the ']' that closes it, so that \s inside a class
  // is widened in place instead of being wrapped in a new class, and \S there is copied unchanged;
  // class_start is where that '[' sits in out.
  bool in_class = false;
  std::size_t class_start = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      const char next = pattern[i + 1];
      if (next == 'u' && i + 2 < pattern.size() && pattern[i + 2] == '{') {
        out += "\\x";
        ++i;
        continue;
      }
      // Example with Unicode on: \s+ becomes [\s\x{85}]+ and [\s,] becomes [\s\x{85},].
      if (unicode && next == 's') {
        out += in_class ? "\\s\\x{85}" : "[\\s\\x{85}]";
        ++i;
        continue;
      }
      if (unicode && next == 'S' && !in_class) {
        out += "[^\\s\\x{85}]";
        ++i;
        continue;
      }
      // Every other escape is copied as a pair, so an escaped \[ or \] never opens or closes a
      // class here.
      out += c;
      out += next;
      ++i;
      continue;
    }
    if (!in_class && c == '[') {
      in_class = true;
      class_start = out.size();
      out += c;
      // A ']' right after '[' or '[^' is a literal member.
      if (i + 1 < pattern.size() && pattern[i + 1] == '^') {
        out += '^';
        ++i;
      }
      if (i + 1 < pattern.size() && pattern[i + 1] == ']') {
        out += ']';
        ++i;
      }
      continue;
    }
    if (in_class && c == '[' && i + 1 < pattern.size() && pattern[i + 1] == ':') {
      // POSIX class such as [:alpha:] inside a bracket expression.
      const std::size_t close = pattern.find(":]", i + 2);
      // Without a closing ':]' the '[' falls through and is copied as a literal member of the
      // class.
      if (close != std::string_view::npos) {
        out.append(pattern.substr(i, close + 2 - i));
        i = close + 1;
        continue;
      }
    }
    if (in_class && c == ']' && out.size() > class_start) {
      in_class = false;
    }
    out += c;
  }
  return out;
}

// Per-thread PCRE2 buffers reused by every match on that thread: match data with room for 64
// offset pairs (the whole match and 63 groups), and a JIT stack that starts at 64 KiB and may grow
// to 64 MiB, attached to the match context only when both were created.
struct ThreadMatchState {
  pcre2_match_data* data = nullptr;
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* jit_stack = nullptr;

  ThreadMatchState() {
    data = pcre2_match_data_create(64, nullptr);
    context = pcre2_match_context_create(nullptr);
    jit_stack = pcre2_jit_stack_create(64 * 1024, 64 * 1024 * 1024, nullptr);
    if (context != nullptr && jit_stack != nullptr) {
      pcre2_jit_stack_assign(context, nullptr, jit_stack);
    }
  }
  ~ThreadMatchState() {
    pcre2_match_data_free(data);
    pcre2_match_context_free(context);
    pcre2_jit_stack_free(jit_stack);
  }
  ThreadMatchState(const ThreadMatchState&) = delete;
  ThreadMatchState& operator=(const ThreadMatchState&) = delete;
};

// Built at a thread's first match and freed when that thread ends, so threads sharing one Regex
// never share match buffers.
ThreadMatchState& match_state() {
  thread_local ThreadMatchState state;
  return state;
}

inline pcre2_code* as_code(void* p) {
  return static_cast<pcre2_code*>(p);
}

// Index of the next character start after byte i, or text.size() at the end; used to step past an
// empty match by one whole character so a search never resumes inside a UTF-8 sequence.
std::size_t next_char(std::string_view text, std::size_t i) {
  ++i;
  while (i < text.size() && !is_char_boundary(text, i))
    ++i;
  return i;
}

// The characters that may follow '$' in an unbraced group reference of replace_all.
bool is_name_char(char c) {
  return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

// False both for a group number past the pattern's groups and for a group that did not take part
// in the match.
bool Captures::matched(std::size_t group) const {
  return group < groups_.size() && groups_[group].has_value();
}

// An out-of-range group and a group that did not take part both give nullopt.
std::optional<Span> Captures::span(std::size_t group) const {
  if (group >= groups_.size()) return std::nullopt;
  return groups_[group];
}

std::string_view Captures::str(std::size_t group) const {
  const auto s = span(group);
  if (!s) return {};
  // subject_ is a view: the returned text is valid only while the searched text is.
  return subject_.substr(s->start, s->size());
}

std::optional<Span> Captures::span(std::string_view name) const {
  // regex_ is null in a Captures that no search filled, so every named lookup there gives nullopt.
  const int index = regex_ == nullptr ? -1 : regex_->group_index(name);
  if (index < 0) return std::nullopt;
  return span(static_cast<std::size_t>(index));
}

std::string_view Captures::str(std::string_view name) const {
  const auto s = span(name);
  if (!s) return {};
  return subject_.substr(s->start, s->size());
}

// (?-u) is recognised only as the first five bytes and is removed before the pattern is translated
// and compiled.
Regex::Regex(std::string_view pattern, unsigned options) : pattern_(pattern) {
  bool unicode = true;
  std::string_view body = pattern;
  if (body.substr(0, 5) == "(?-u)") {
    unicode = false;
    body.remove_prefix(5);
  }
  const std::string translated = translate(body, unicode);
  // UTF is always on; DOLLAR_ENDONLY keeps $ from matching before a final newline, ALT_CIRCUMFLEX
  // lets ^ under (?m) match after a trailing newline, and UCP, set only in Unicode mode, makes \w
  // \d \s \b follow Unicode properties.
  uint32_t flags = PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_CIRCUMFLEX;
  if (unicode) flags |= PCRE2_UCP;
  if (options & kCaseInsensitive) flags |= PCRE2_CASELESS;
  if (options & kDotMatchesNewline) flags |= PCRE2_DOTALL;

  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  // Only LF ends a line for (?m), ^ and $, whatever newline convention PCRE2 was built with.
  pcre2_set_newline(context, PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()),
                                   translated.size(), flags, &error, &offset, context);
  pcre2_compile_context_free(context);
  if (code == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    // The message names the declared pattern, while offset counts bytes in the translated one,
    // which is longer wherever \s or \S was expanded.
    throw InternalError("pattern '" + pattern_ + "' does not compile at offset " +
                        std::to_string(offset) + ": " + reinterpret_cast<const char*>(message));
  }
  // Falls back to the interpreter when the pattern cannot be compiled to code.
  jit_ = (options & kInterpreted) == 0 && pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
  uint32_t captures = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
  // Plus one for group 0, the whole match; match_at sizes every group vector by this.
  group_count_ = captures + 1;
  code_ = code;
}

Regex::~Regex() {
  pcre2_code_free(as_code(code_));
}

bool Regex::match_at(std::string_view text, std::size_t start, Span& whole,
                     std::vector<std::optional<Span>>* groups) const {
  // start == text.size() is allowed, so an empty match can still be found at the very end.
  if (start > text.size()) return false;
  ThreadMatchState& state = match_state();
  pcre2_match_data* data = state.data;
  pcre2_match_data* own = nullptr;
  // A pattern with more groups than the shared buffer holds, or a thread whose buffer could not be
  // created, gets match data of its own for this call, freed before returning.
  if (data == nullptr || group_count_ > pcre2_get_ovector_count(data)) {
    own = pcre2_match_data_create_from_pattern(as_code(code_), nullptr);
    data = own;
  }
  // The JIT entry skips the general entry's checks of options and subject,
  // which cost as much as a short match; intake has checked the UTF-8.
  const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  const int rc =
      jit_ ? pcre2_jit_match(as_code(code_), subject, text.size(), start, 0, data, state.context)
           : pcre2_match(as_code(code_), subject, text.size(), start, PCRE2_NO_UTF_CHECK, data,
                         state.context);
  // rc is positive only on a match; no match and engine errors such as a hit limit are negative
  // and both count as no match.
  bool found = rc > 0;
  if (found) {
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    whole = Span{ov[0], ov[1]};
    if (whole.end < whole.start) found = false;  // \K tricks; never in our patterns
    if (found && groups != nullptr) {
      // rc is one more than the highest group that was set, so groups at or above rc stay nullopt,
      // as do lower groups marked unset. The spans are copied out because the thread's next match
      // reuses the buffer.
      groups->assign(group_count_, std::nullopt);
      const std::size_t usable = static_cast<std::size_t>(rc);
      for (std::size_t g = 0; g < group_count_ && g < usable; ++g) {
        if (ov[2 * g] != PCRE2_UNSET) (*groups)[g] = Span{ov[2 * g], ov[2 * g + 1]};
      }
    }
  }
  if (own != nullptr) pcre2_match_data_free(own);
  return found;
}

bool Regex::is_match(std::string_view text) const {
  Span whole;
  return match_at(text, 0, whole, nullptr);
}

std::optional<Span> Regex::find(std::string_view text, std::size_t start) const {
  Span whole;
  if (!match_at(text, start, whole, nullptr)) return std::nullopt;
  return whole;
}

std::optional<Span> Regex::find_in(std::string_view text, std::size_t start,
                                   std::size_t end) const {
  // Cutting the subject at end makes $, \z and lookaheads see end as the end of the text, and a
  // start past end finds nothing. Example: find_in("abcdef", 1, 3) searches "abc" from byte 1.
  if (end > text.size()) end = text.size();
  return find(text.substr(0, end), start);
}

std::optional<Span> Regex::next_match(std::string_view text, std::size_t& cursor,
                                      std::optional<std::size_t>& last_end) const {
  // cursor is where the next search starts, text.size() + 1 once exhausted; last_end is the
  // previous match's end. Example with a* on "ba": [0,0] is returned and cursor moves to 1; [1,2]
  // is returned; the empty match at 2 touches last_end and lies at the end, so the walk stops.
  while (cursor <= text.size()) {
    Span m;
    if (!match_at(text, cursor, m, nullptr)) {
      cursor = text.size() + 1;
      return std::nullopt;
    }
    // An empty match right where the previous match ended is not reported; the search is retried
    // one character further on.
    if (m.empty() && last_end && m.start == *last_end) {
      if (m.start >= text.size()) {
        cursor = text.size() + 1;
        return std::nullopt;
      }
      cursor = next_char(text, m.start);
      continue;
    }
    last_end = m.end;
    // After an empty match the cursor moves one character ahead, or past the end; otherwise the
    // same empty match would be found again without end.
    cursor = m.empty() ? (m.end >= text.size() ? text.size() + 1 : next_char(text, m.end)) : m.end;
    return m;
  }
  return std::nullopt;
}

std::vector<Span> Regex::find_all(std::string_view text) const {
  std::vector<Span> out;
  for_each(text, [&](Span m) {
    out.push_back(m);
    return true;
  });
  return out;
}

std::size_t Regex::count(std::string_view text) const {
  std::size_t n = 0;
  for_each(text, [&](Span) {
    ++n;
    return true;
  });
  return n;
}

std::optional<Captures> Regex::captures(std::string_view text, std::size_t start) const {
  Captures caps;
  Span whole;
  // subject_ and regex_ are set only on a match, so a returned Captures refers to the searched
  // text and to this Regex, which must both outlive it.
  if (!match_at(text, start, whole, &caps.groups_)) return std::nullopt;
  caps.subject_ = text;
  caps.regex_ = this;
  return caps;
}

std::vector<Captures> Regex::captures_all(std::string_view text) const {
  std::vector<Captures> out;
  for_each(text, [&](Span m) {
    // A second search from each match's start collects its groups; if that search finds nothing,
    // the match is left out.
    auto caps = captures(text, m.start);
    if (caps) out.push_back(std::move(*caps));
    return true;
  });
  return out;
}

int Regex::group_index(std::string_view name) const {
  // Copied to get the NUL terminator PCRE2 expects; any failure of the lookup is returned as -1.
  const std::string key(name);
  const int n =
      pcre2_substring_number_from_name(as_code(code_), reinterpret_cast<PCRE2_SPTR>(key.c_str()));
  return n < 0 ? -1 : n;
}

std::vector<std::string_view> Regex::split(std::string_view text) const {
  std::vector<std::string_view> out;
  std::size_t last = 0;
  for_each(text, [&](Span m) {
    // Always one piece more than there are matches: "a,,b" split on "," gives "a", "", "b", and a
    // match at the start gives an empty first piece.
    out.push_back(text.substr(last, m.start - last));
    last = m.end;
    return true;
  });
  out.push_back(text.substr(last));
  return out;
}

std::string Regex::replace_all_literal(std::string_view text, std::string_view replacement) const {
  std::string out;
  out.reserve(text.size());
  std::size_t last = 0;
  for_each(text, [&](Span m) {
    out.append(text.substr(last, m.start - last));
    out.append(replacement);
    last = m.end;
    return true;
  });
  out.append(text.substr(last));
  return out;
}

std::string Regex::replace_all(std::string_view text, std::string_view replacement) const {
  // Without a '$' the replacement can hold no group reference and is inserted as it is.
  if (replacement.find('$') == std::string_view::npos)
    return replace_all_literal(text, replacement);
  // Example: (\w+)@ with "<$1>" on "a@ b@" gives "<a> <b>".
  std::string out;
  out.reserve(text.size());
  std::size_t last = 0;
  for_each(text, [&](Span m) {
    out.append(text.substr(last, m.start - last));
    // Groups come from a second search at the match start; if it fails, every group reference in
    // this replacement inserts nothing.
    const auto caps = captures(text, m.start);
    std::size_t i = 0;
    while (i < replacement.size()) {
      const char c = replacement[i];
      // A '$' as the last character of the replacement is copied literally.
      if (c != '$' || i + 1 >= replacement.size()) {
        out += c;
        ++i;
        continue;
      }
      if (replacement[i + 1] == '$') {
        out += '$';
        i += 2;
        continue;
      }
      std::string_view name;
      std::size_t next = i + 1;
      if (replacement[next] == '{') {
        const std::size_t close = replacement.find('}', next + 1);
        // An unclosed ${ is copied literally, one '$' at a time.
        if (close == std::string_view::npos) {
          out += c;
          ++i;
          continue;
        }
        name = replacement.substr(next + 1, close - next - 1);
        next = close + 1;
      } else {
        std::size_t end = next;
        // An unbraced name takes every following letter, digit and underscore: "$1x" names a group
        // "1x", which does not exist and inserts nothing, so a number followed by such a character
        // must be braced as "${1}x".
        while (end < replacement.size() && is_name_char(replacement[end]))
          ++end;
        name = replacement.substr(next, end - next);
        next = end;
      }
      // A '$' followed by no name, as in "$-", stays a literal '$'.
      if (name.empty()) {
        out += c;
        ++i;
        continue;
      }
      if (caps) {
        bool numeric = true;
        for (char d : name)
          numeric = numeric && d >= '0' && d <= '9';
        // An all-digit name is a group number; a number past the pattern's groups inserts nothing
        // because Captures::str returns empty for it.
        if (numeric) {
          std::size_t index = 0;
          for (char d : name)
            index = index * 10 + static_cast<std::size_t>(d - '0');
          out.append(caps->str(index));
        } else {
          out.append(caps->str(name));
        }
      }
      i = next;
    }
    last = m.end;
    return true;
  });
  out.append(text.substr(last));
  return out;
}

std::string Regex::escape(std::string_view literal) {
  // A backslash goes before each metacharacter listed here; every other byte, including each byte
  // of a multi-byte character, is copied as it is. Example: "a.b" becomes "a\.b".
  static constexpr std::string_view kMeta = "\\.+*?()|[]{}^$#&-~";
  std::string out;
  out.reserve(literal.size() * 2);
  for (char c : literal) {
    if (kMeta.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

namespace {

// Every LazyRegex, newest first. Constant-initialised, so it is ready before
// any instance in any translation unit is constructed.
constinit std::atomic<const LazyRegex*> lazy_regex_list{nullptr};

}  // namespace

LazyRegex::LazyRegex(const char* pattern, unsigned options) : pattern_(pattern), options_(options) {
  link();
}

LazyRegex::LazyRegex(std::string (*build)(), unsigned options) : build_(build), options_(options) {
  link();
}

void LazyRegex::link() {
  // Lock-free push: next_ is set to the head last read, and if another constructor changed the
  // head meanwhile the exchange reloads head and the loop retries. The release store makes next_
  // visible to the acquire load in instances().
  const LazyRegex* head = lazy_regex_list.load(std::memory_order_relaxed);
  do {
    next_ = head;
  } while (!lazy_regex_list.compare_exchange_weak(head, this, std::memory_order_release,
                                                  std::memory_order_relaxed));
}

std::vector<const LazyRegex*> LazyRegex::instances() {
  std::vector<const LazyRegex*> out;
  // Walks from the newest instance to the oldest through next_.
  for (const LazyRegex* r = lazy_regex_list.load(std::memory_order_acquire); r != nullptr;
       r = r->next_)
    out.push_back(r);
  return out;
}

const Regex& LazyRegex::get() const {
  // Fast path once compiled: this acquire load pairs with the release store below, so the Regex is
  // seen fully built.
  if (const Regex* compiled = compiled_.load(std::memory_order_acquire)) return *compiled;
  // Each pattern has its own lock: a thread waits only for the pattern it
  // needs, never for another one being compiled. A builder may use other
  // patterns, never its own.
  const std::lock_guard<std::mutex> lock(compile_mutex_);
  // Checked again under the lock, since another thread may have compiled the pattern while this
  // one waited; the mutex orders this load.
  if (const Regex* compiled = compiled_.load(std::memory_order_relaxed)) return *compiled;
  // Deliberately never freed: the pattern outlives every thread that may use it.
  const Regex* compiled =
      pattern_ != nullptr ? new Regex(pattern_, options_) : new Regex(build_(), options_);
  compiled_.store(compiled, std::memory_order_release);
  return *compiled;
}

}  // namespace kvt
