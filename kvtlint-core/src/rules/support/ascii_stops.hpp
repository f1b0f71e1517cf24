// The characters of a small ASCII set, found in order in a document's UTF-8
// text together with their character positions. Sixteen bytes are classified
// at once, and positions are counted in characters whether or not the text is
// ASCII; rules that sweep the whole text for a few delimiters use this instead
// of reading `chars` one character at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kvt {

class AsciiStopSet {
 public:
  static constexpr std::size_t kMaxStops = 8;
  // `stops`: at most kMaxStops ASCII characters.
  constexpr explicit AsciiStopSet(std::string_view stops) {
    for (const char c : stops)
      if (count_ < kMaxStops) stops_[count_++] = c;
  }

 private:
  friend class AsciiStopScanner;
  char stops_[kMaxStops] = {};
  std::size_t count_ = 0;
};

// Walks the text forward from its start, one stop at a time. The text must be
// valid UTF-8 (a ParsedTex `source` is), so that every byte outside 0x80-0xBF
// starts one character.
class AsciiStopScanner {
 public:
  AsciiStopScanner(std::string_view text, const AsciiStopSet& set) : text_(text), set_(set) {
    load_block();
  }

  // Moves to the next stop; false when none is left.
  bool next() {
    while (stop_bits_ == 0) {
      if (block_ + kBlock >= text_.size()) return false;
      continuations_before_block_ += count_bits(continuation_bits_);
      block_ += kBlock;
      load_block();
    }
    const int k = std::countr_zero(stop_bits_);
    stop_bits_ &= stop_bits_ - 1;
    byte_ = block_ + static_cast<std::size_t>(k);
    position_ = position_in_block(k);
    return true;
  }

  // The stop found by the last successful next(): its character, byte offset
  // and character position.
  char stop() const { return text_[byte_]; }
  std::size_t byte() const { return byte_; }
  std::size_t position() const { return position_; }

  // Goes back so that the next stop found is the first at character
  // `position` or later; `position` must not lie past the block the scan is
  // in. Costs the distance stepped back.
  void rewind_to(std::size_t position) {
    load_block();
    // Characters before a block start never hold a stop at or after the
    // block start's own character position, so once that position is no
    // later than `position`, no earlier block can hold the next stop.
    while (block_ > 0 && block_ - continuations_before_block_ > position) {
      block_ -= kBlock;
      load_block();
      continuations_before_block_ -= count_bits(continuation_bits_);
    }
    while (stop_bits_ != 0 && position_in_block(std::countr_zero(stop_bits_)) < position)
      stop_bits_ &= stop_bits_ - 1;
  }

  // Goes forward so that the next stop found is the first at character
  // `position` or later, passing over the stops before it. Costs the blocks
  // passed, not the stops in them.
  void skip_to(std::size_t position) {
    // A stop in a later block lies at or after that block's first character,
    // so a block whose successor starts no later than `position` holds none
    // that is wanted.
    while (block_ + kBlock < text_.size() &&
           block_ + kBlock - continuations_before_block_ - count_bits(continuation_bits_) <=
               position) {
      continuations_before_block_ += count_bits(continuation_bits_);
      block_ += kBlock;
      load_block();
    }
    while (stop_bits_ != 0 && position_in_block(std::countr_zero(stop_bits_)) < position)
      stop_bits_ &= stop_bits_ - 1;
  }

  // Goes to byte `byte`, where the character at `position` starts, so that
  // the next stop found is the first there or later. Costs one block.
  void jump_to(std::size_t byte, std::size_t position) {
    byte = byte < text_.size() ? byte : text_.size();
    block_ = byte - byte % kBlock;
    load_block();
    const int offset = static_cast<int>(byte - block_);
    const std::uint32_t below = (std::uint32_t{1} << offset) - 1;
    // So that position_in_block(offset) is `position`.
    continuations_before_block_ = byte - position - count_bits(continuation_bits_ & below);
    while (stop_bits_ != 0 && std::countr_zero(stop_bits_) < offset)
      stop_bits_ &= stop_bits_ - 1;
  }

 private:
  static constexpr std::size_t kBlock = 16;

  static bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

  // Nearly every block is ASCII, so the count is skipped: a build for
  // baseline x86-64 has no popcount instruction and calls a library routine.
  static std::size_t count_bits(std::uint32_t bits) {
    return bits == 0 ? 0 : static_cast<std::size_t>(std::popcount(bits));
  }

  std::size_t position_in_block(int k) const {
    const std::uint32_t below = (std::uint32_t{1} << k) - 1;
    return block_ + static_cast<std::size_t>(k) - continuations_before_block_ -
           count_bits(continuation_bits_ & below);
  }

  // The stop and continuation bytes of the block at `block_`.
  void load_block() {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data()) + block_;
    const std::size_t size = text_.size() - block_ < kBlock ? text_.size() - block_ : kBlock;
    stop_bits_ = 0;
    continuation_bits_ = 0;
#if defined(__SSE2__)
    if (size == kBlock) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
      __m128i hits = _mm_setzero_si128();
      for (std::size_t s = 0; s < set_.count_; ++s)
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8(set_.stops_[s])));
      stop_bits_ = static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
      // 0x80-0xBF are the signed bytes below -64.
      continuation_bits_ = static_cast<std::uint32_t>(
          _mm_movemask_epi8(_mm_cmplt_epi8(block, _mm_set1_epi8(static_cast<char>(-64)))));
      return;
    }
#endif
    for (std::size_t k = 0; k < size; ++k) {
      const unsigned char byte = bytes[k];
      if (is_continuation(byte)) continuation_bits_ |= std::uint32_t{1} << k;
      for (std::size_t s = 0; s < set_.count_; ++s)
        if (byte == static_cast<unsigned char>(set_.stops_[s])) stop_bits_ |= std::uint32_t{1} << k;
    }
  }

  std::string_view text_;
  const AsciiStopSet& set_;
  std::size_t block_ = 0;  // the byte the current block starts at (a multiple of kBlock)
  std::size_t continuations_before_block_ = 0;
  std::uint32_t stop_bits_ = 0;  // stops of the block not yet returned
  std::uint32_t continuation_bits_ = 0;
  std::size_t byte_ = 0;
  std::size_t position_ = 0;
};

}  // namespace kvt
