// The input as the flow reads it: the input file behind the bytes read ahead
// of the flow (input_ahead.cpp), and the decoder's two ways to read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <utility>
#include <vector>

#include "converter/spare_buffers.h"
#include "gif/lzw_decode.h"
#include "platform/pc.h"

namespace wevlin {

// The file, behind the bytes that were read ahead of the flow, if any.
// Buffered, Consume, ReadByte and AtEnd are the file's, on the bytes in
// this order; Has and ByteAt read ahead.
class InputAhead {
 public:
  // Reads `file` (nullptr: none) from its start, the memory of any earlier
  // read ahead given back.
  void Reset(pc::File* file);
  std::span<const std::uint8_t> Buffered();
  void Consume(std::size_t count);
  std::uint8_t ReadByte();  // run-time error 100 past the end
  bool AtEnd();
  std::uint64_t Offset() const;  // the bytes the flow has taken
  // Reads ahead up to offset `end`; false when the input ends first.
  bool Has(std::uint64_t end);
  // A byte read ahead, at an offset at or after Offset().
  std::uint8_t ByteAt(std::uint64_t at) const;
  // Where `count` bytes from offset `from` are held; they stay there, unmoved,
  // until the flow has taken them.
  void Spans(std::uint64_t from, std::size_t count,
             std::vector<std::span<const std::uint8_t>>& out) const;

 private:
  static constexpr std::size_t PieceSize = std::size_t{1} << 18;
  void DropFront();
  void NewPiece();
  std::pair<std::size_t, std::size_t> Place(std::uint64_t at) const;

  pc::File* file_ = nullptr;
  std::deque<std::vector<std::uint8_t>> pieces_;  // the bytes read ahead, in order
  // Pieces to fill again: every piece passed, no more than were read ahead
  // at once, until Reset.
  SpareBuffers<std::vector<std::uint8_t>> spare_{SIZE_MAX};
  std::size_t pos_ = 0;         // the flow's next byte in the first piece
  std::uint64_t ahead_ = 0;     // bytes read ahead that the flow has not taken
  std::uint64_t fromFile_ = 0;  // bytes taken from the file
};
extern InputAhead Input;

std::uint8_t ReadFileByte();  // the decoder's GifReadByte

// The raster decoder's source: the bytes of Input straight from where it
// holds them, the same bytes as ReadFileByte gives and the same error past
// the end. Nothing looks at it while a raster is decoded, so the decoder
// works on a copy; Finish hands the bytes used over to Input.
struct FileRasterSource : mirpa::MemorySource {
  InputAhead* File;

  std::uint8_t ReadByte() {
    if (Pos < Bytes.size()) [[likely]]
      return Bytes[Pos++];
    return NextBlock();
  }
  std::uint8_t NextBlock();
  void Finish() { File->Consume(Pos); }
};

}  // namespace wevlin
