// The TeX node tree and the parse result every rule reads.
//
// Positions and lengths count characters (Unicode scalar values) of the
// neutralized text, never bytes. The top-level nodes of a `ParsedTex` tile the
// text, and the children of a group, environment body or math node tile the
// text between its delimiters.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "intake/tex/position.hpp"

namespace kvt {

enum class NodeKind : std::uint8_t { Chars, Comment, Macro, Group, Environment, Math, Specials };

// Name lists a Macro or Environment belongs to, worked out once when the node
// is made. Rules ask the ancestors of every text node about these lists, so
// a bit test here keeps that cheap however deep the tree is.
enum NameClass : std::uint16_t {
  kCodeMarkupMacro = 1u << 0,          // \pkg, \proglang, \code, \verb, \url, ... (29)
  kSectioningMacro = 1u << 1,          // \chapter ... \subparagraph (10)
  kMetadataMacro = 1u << 2,            // \title, \author, \label, \ref, \usepackage, ... (37)
  kCiteMacro = 1u << 3,                // \cite, \citep, \citet, ... (15)
  kVerbOrCodeMacro = 1u << 4,          // \verb and \code
  kIndexMacro = 1u << 5,               // \index, \glsadd, \glossary, \nomenclature
  kVerbatimEnvironment = 1u << 6,      // Code, verbatim, Sinput, lstlisting, ... (14)
  kMathEnvironment = 1u << 7,          // equation, align, gather, ... (10), math, displaymath
  kAlgorithmEnvironment = 1u << 8,     // algorithm, algorithmic, pseudocode, ... (7)
  kBibliographyEnvironment = 1u << 9,  // thebibliography
};

// The classes of a Macro (by name) or an Environment (by name); 0 for other kinds.
std::uint16_t classify_name(NodeKind kind, std::string_view name);

std::string_view node_kind_name(NodeKind kind);

// A list of nodes (or argument slots) the tree owns: the items in one
// exactly sized allocation, and 16 bytes in the node that holds it where a
// vector takes 24. Every node holds two (its children and its argument
// slots), most of them empty. Lists are built whole (from a vector, whose
// items move in) and never change afterwards.
template <typename T>
class NodeArray {
 public:
  NodeArray() = default;
  NodeArray(std::vector<T>&& items)  // NOLINT: implicit, so factories take vectors
      : size_(static_cast<std::uint32_t>(items.size())) {
    if (items.empty()) return;
    data_ = std::allocator<T>().allocate(items.size());
    std::uninitialized_move(items.begin(), items.end(), data_);
  }
  NodeArray(std::initializer_list<T> items) : NodeArray(std::vector<T>(items)) {}
  NodeArray(const NodeArray& other) {
    if (other.empty()) return;
    T* copy = std::allocator<T>().allocate(other.size_);
    try {
      std::uninitialized_copy(other.begin(), other.end(), copy);
    } catch (...) {
      std::allocator<T>().deallocate(copy, other.size_);
      throw;
    }
    data_ = copy;
    size_ = other.size_;
  }
  NodeArray(NodeArray&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  NodeArray& operator=(NodeArray other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~NodeArray() {
    if (data_ == nullptr) return;
    std::destroy(data_, data_ + size_);
    std::allocator<T>().deallocate(data_, size_);
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T* data() const { return data_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  const T& at(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("NodeArray::at");
    return data_[i];
  }
  const T& front() const { return data_[0]; }
  const T& back() const { return data_[size_ - 1]; }
  bool operator==(const NodeArray& other) const {
    return std::equal(begin(), end(), other.begin(), other.end());
  }

 private:
  T* data_ = nullptr;
  std::uint32_t size_ = 0;  // 2^32 nodes would take some 300 GB: memory runs out first
};

// A character position or count in a tree, kept in 32 bits: intake refuses
// texts of kMaxTextBytes or more. It reads as a std::size_t, so arithmetic on
// positions is done in std::size_t as everywhere else.
class TextOffset {
 public:
  TextOffset() = default;
  explicit TextOffset(std::size_t value) : value_(static_cast<std::uint32_t>(value)) {}
  TextOffset& operator=(std::size_t value) {
    value_ = static_cast<std::uint32_t>(value);
    return *this;
  }
  operator std::size_t() const { return value_; }  // NOLINT: implicit, reads as a size_t

 private:
  std::uint32_t value_ = 0;
};

struct Node;
using NodeList = NodeArray<Node>;
using SlotList = NodeArray<std::optional<Node>>;

// One node of any of the seven kinds. Fields a kind does not use stay empty:
// - Chars, Comment, Specials: `text`;
// - Macro: `text` is the name (without backslash), `args` its argument slots;
// - Group: `children`, `flag` = bracketed (an optional argument in [...]);
// - Environment: `text` is the name, `args`, `children` (the body);
// - Math: `children`, `flag` = display ($$...$$ or \[...\]).
struct Node {
  // The fields are laid out so that the small ones sit in the four bytes
  // each list leaves after its count: a node is 48 bytes. Trees hold about
  // one node per 16 bytes of input, so this is most of a run's memory.
  [[no_unique_address]] SlotList args;
  NodeKind kind = NodeKind::Chars;
  bool flag = false;
  std::uint16_t name_classes = 0;  // NameClass bits; set by the factories and the parser
  [[no_unique_address]] NodeList children;
  TextOffset pos;

 private:
  // A slice of the `source` of the ParsedTex that holds the node (or static
  // text, for nodes made by hand): the tree never owns text of its own.
  const char* text_data_ = nullptr;
  std::uint32_t text_size_ = 0;

 public:
  TextOffset len;

  std::string_view text() const { return {text_data_, text_size_}; }
  void set_text(std::string_view text) {
    text_data_ = text.data();
    text_size_ = static_cast<std::uint32_t>(text.size());
  }

  std::size_t end() const { return std::size_t{pos} + len; }
  std::string_view name() const { return text(); }
  bool bracketed() const { return kind == NodeKind::Group && flag; }
  bool display() const { return kind == NodeKind::Math && flag; }

  bool has_class(NameClass c) const { return (name_classes & c) != 0; }
  // Recomputes name_classes after `kind` or `text` changed.
  void classify() { name_classes = classify_name(kind, text()); }

  bool is_chars() const { return kind == NodeKind::Chars; }
  bool is_comment() const { return kind == NodeKind::Comment; }
  bool is_macro() const { return kind == NodeKind::Macro; }
  bool is_group() const { return kind == NodeKind::Group; }
  bool is_environment() const { return kind == NodeKind::Environment; }
  bool is_math() const { return kind == NodeKind::Math; }
  bool is_specials() const { return kind == NodeKind::Specials; }
  bool is_macro(std::string_view macro_name) const { return is_macro() && text() == macro_name; }
  bool is_environment(std::string_view env_name) const {
    return is_environment() && text() == env_name;
  }

  static Node make_chars(std::string_view text, std::size_t pos, std::size_t len);
  static Node make_comment(std::string_view text, std::size_t pos, std::size_t len);
  static Node make_specials(std::string_view text, std::size_t pos, std::size_t len);
  static Node make_macro(std::string_view name, SlotList args, std::size_t pos, std::size_t len);
  static Node make_group(NodeList children, std::size_t pos, std::size_t len, bool bracketed);
  static Node make_environment(std::string_view name, SlotList args, NodeList children,
                               std::size_t pos, std::size_t len);
  static Node make_math(NodeList children, std::size_t pos, std::size_t len, bool display);
};

static_assert(sizeof(Node) <= 48);

// Node texts are views into `source`, so a ParsedTex moves but never copies
// (a copy's nodes would still point into the original), and `source` is not
// changed once the nodes are made.
struct ParsedTex {
  ParsedTex() = default;
  ParsedTex(ParsedTex&&) noexcept = default;
  ParsedTex& operator=(ParsedTex&&) noexcept = default;
  ParsedTex(const ParsedTex&) = delete;
  ParsedTex& operator=(const ParsedTex&) = delete;

  std::string source;  // the neutralized text, UTF-8
  // The same text by character position: `source` itself when it is ASCII,
  // else its decoded characters (held here, one, two or four bytes each).
  // Set with set_source.
  CharView chars;
  NodeList nodes;
  // What walk_with_context meets in this tree, counted by the parser as it
  // makes it: the nodes, and the ancestor pushes (one for each node with
  // children, two for a group that is the argument of the macro before it).
  // The document facts size their lists by these.
  struct WalkSize {
    std::size_t nodes = 0;
    std::size_t frames = 0;
  };
  WalkSize walk_size;

  // Takes the neutralized text: replaces each invalid byte by U+FFFD, and
  // decodes it when it is not all ASCII. Call before making nodes.
  void set_source(std::string text);

  // A character changed before parsing so that code would not be misread as
  // TeX (a masked `$` or `%`, a backslash or brace of Sweave code, the
  // backslash of a `\begin` inside a definition), with the ASCII character the
  // file has there. Quotes and widths are taken from the text as written.
  struct RewrittenChar {
    TextOffset pos;
    char written = 0;
  };
  // In position order; set by the parser.
  std::vector<RewrittenChar> rewritten;
  // The character at `pos` as the file has it.
  char32_t written_char(std::size_t pos) const;
  // chars[start, end) as the file has them, as UTF-8 (clamped to the text).
  std::string written_text(std::size_t start, std::size_t end) const;

  // Lines and columns of positions in `chars`, numbered in the file that holds
  // this text. Built once by the parser and changed only through
  // set_line_offset, so any number of rules (and threads) can read it.
  const LineIndex& line_index() const { return lines_; }
  // Lines before this text in its file (an R Markdown paragraph starts below line 1).
  std::uint32_t line_offset() const { return lines_.line_offset; }
  void set_line_offset(std::uint32_t offset) { lines_.line_offset = offset; }
  // Scans `chars` for line feeds; the parser calls it once the text is final.
  void index_lines() { lines_ = LineIndex::with_offset(chars, lines_.line_offset); }

 private:
  DecodedChars decoded_;  // `source` decoded, for a text that is not all ASCII
  LineIndex lines_;
};

// A compact one-line dump of a node list for tests and debugging, e.g.
// `Chars"a" Specials"--" Macro\emph[Group{Chars"b"}]`. Macro slots are listed
// in `[...]` with `_` for an empty slot; `Group{...}` is a brace group and
// `Group[...]` a bracketed one; `Environment"name"[slots](body)`;
// `Math$(...)` inline and `Math$$(...)` display. The full grammar is in node.cpp.
std::string dump_nodes(const NodeList& nodes);

}  // namespace kvt
