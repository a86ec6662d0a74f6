// Turns a fuzzer's input into the bytes of a file to analyse. Random bytes almost never hold a
// 144000-byte frame, so besides taking the input as it is, an input can be a short program
// that lays out frames and junk from the committed samples and from a frame made in code;
// mutating the program then moves, cuts, damages and repeats whole frames.
//
// Byte 0 even: the rest of the input is the stream as it is.
// Byte 0 odd: the rest is a list of operations, each an opcode byte (taken modulo 6) and its
// arguments, numbers little-endian; an operation cut short by the input's end is dropped:
//   0  append a slice of a sample: sample (1 byte), offset (3), length (3); clamped to it
//   1  append a clean frame made in code: the unexamined ID bits (1)
//   2  append junk: length (2), seed (1); the seed's low bit chooses zeros or noise
//   3  overwrite one byte: offset (3, modulo the stream's size), value (1)
//   4  append copies of the stream's last 144000 bytes: count (1, modulo 16)
//   5  lay the ID bytes of a frame's first blocks over the stream, as far as it goes: offset
//      (3, modulo the stream's size), blocks (2, modulo 1801); frames a few bytes apart, or
//      near-frames that pass those blocks, at many offsets of a vector at once
// The stream stops growing at `max_size`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fuzz {

using Stream = std::vector<std::uint8_t>;

// Reads the samples once; the fuzzers call it from LLVMFuzzerInitialize.
void LoadSamples(const std::string& data_dir);

// Builds into `out`, whose memory is kept from one input to the next.
void BuildStream(std::span<const std::uint8_t> input, std::size_t max_size, Stream& out);

// Holds a stream so that its last byte is the last addressable one: the address sanitizer
// reports a read even one byte past it, without a heap allocation per input.
class Fence {
 public:
  explicit Fence(std::size_t capacity);
  std::span<const std::uint8_t> Hold(std::span<const std::uint8_t> bytes);

 private:
  std::vector<std::uint8_t> memory_;
  std::size_t end_;
};

}  // namespace fuzz
