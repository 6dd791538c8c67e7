// Wevlin: reads a GIF file and writes a new one with the same screen,
// colour maps and images, each image encoded anew with its rows in the four
// interlace passes or top to bottom, as the user chooses per image.
//
// The flow (wevlin_flow.cpp) copies the file record by record through the
// decoding and encoding libraries; every image passes through the screen
// copy of the row store (row_store.cpp) on its way from the decoder to the
// encoder, after the image's dialogue (lace_dialogue.cpp). The input is read
// through InputAhead (input_ahead.cpp), which may hold bytes read ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "gif/decoder.h"
#include "gif/file/thread_pool.h"
#include "platform/pc.h"

namespace wevlin {

// ---------------------------------------------------------------- options
// Set from the command line before Main, for batch use; Main leaves them.
enum class LaceAnswer : std::uint8_t {
  Ask,         // the question is asked for every image
  Interlace,   // every image is written interlaced, nothing asked
  Sequential,  // every image is written top to bottom, nothing asked
};
extern LaceAnswer EveryImage;
extern bool QuietRows;  // no row numbers while decoding and encoding
// The threads images are decoded and encoded on when EveryImage answers for
// them (0: as many as the process may run at once; 1: each in place, as when
// asked).
extern unsigned EncodeThreads;
// Images of fewer pixels than this are decoded and encoded by the flow's
// own thread even then: handing them to a worker costs more than it saves.
extern std::uint64_t SmallImagePixels;
// How far the rasters of the next images are looked for ahead of the flow
// then (64 MiB): the walk ahead starts no block and passes no sub-block of an
// extension this far ahead, and decodes ahead no raster longer than this nor
// an image of more pixels.
extern std::uint64_t AheadBytes;

// ------------------------------------------------------------------- flow
extern std::string InName;   // at most 255 characters
extern std::string OutName;  // at most 255 characters
// The open files of the run; they live in Main and are closed with it.
extern pc::File* InFile;
extern pc::File* OutFile;
extern char BlockType;  // the byte in front of each block

// The program: banner, names, header copy, block loop, end. Resets all of the
// state above and below first, so it can run many times in one process.
void Main();

// The input as the flow reads it: InFile, behind the bytes that were read
// ahead of the flow, if any. Buffered, Consume, ReadByte and AtEnd are
// InFile's, on the bytes in this order; Has and Bytes read ahead.
class InputAhead {
 public:
  void Reset(pc::File* file);
  std::span<const std::uint8_t> Buffered();
  void Consume(std::size_t count);
  std::uint8_t ReadByte();  // run-time error 100 past the end
  bool AtEnd();
  std::uint64_t Offset() const;  // the bytes the flow has taken
  // Reads ahead up to offset `end`; false when the input ends first.
  bool Has(std::uint64_t end);
  // Bytes read ahead, at offsets at or after Offset().
  std::uint8_t ByteAt(std::uint64_t at) const;
  // Where `count` bytes from offset `from` are held; they stay there, unmoved,
  // until the flow has taken them.
  void Spans(std::uint64_t from, std::size_t count,
             std::vector<std::span<const std::uint8_t>>& out) const;

 private:
  static constexpr std::size_t PieceSize = std::size_t{1} << 20;
  void DropFront();
  void NewPiece();
  std::pair<std::size_t, std::size_t> Place(std::uint64_t at) const;

  pc::File* file_ = nullptr;
  std::deque<std::vector<std::uint8_t>> pieces_;  // the bytes read ahead, in order
  std::vector<std::vector<std::uint8_t>> spare_;  // pieces to fill again
  std::size_t pos_ = 0;                           // the flow's next byte in the first piece
  std::uint64_t ahead_ = 0;                       // bytes read ahead that the flow has not taken
  std::uint64_t fromFile_ = 0;                    // bytes taken from the file
};
extern InputAhead Input;

std::uint8_t ReadFileByte();            // the decoder's GifReadByte
void WriteFileByte(std::uint8_t byte);  // the encoder's GifWriteByte

// The raster decoder's source: the bytes of Input straight from where it
// holds them, the same bytes as ReadFileByte gives and the same error past
// the end. Nothing looks at it while a raster is decoded, so the decoder
// works on a copy; Finish hands the bytes used over to Input.
struct FileRasterSource {
  static constexpr bool WorksOnACopy = true;
  InputAhead* File;
  std::span<const std::uint8_t> Block;
  std::size_t Used = 0;

  std::uint8_t ReadByte() {
    if (Used < Block.size()) [[likely]]
      return Block[Used++];
    return NextBlock();
  }
  std::uint8_t NextBlock();
  // The decoder's look ahead within the buffer.
  std::span<const std::uint8_t> Window() const { return Block.subspan(Used); }
  void Skip(std::ptrdiff_t n) {
    Used = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(Used) + n);
  }
  void Finish() { File->Consume(Used); }
};

// The encoder's sink: the raster's pieces into OutFile's buffer.
struct FileByteSink {
  pc::File* File;
  void Write(const std::uint8_t* bytes, std::size_t count) { File->WriteBytes(bytes, count); }
};
// Closes both files (the output takes its name) and ends with exitCode.
[[noreturn]] void CloseFilesAndEnd(int exitCode = 0);

// ------------------------------------------------- dialogue (lace_dialogue.cpp)
// Reports the rectangle StartImageRows took and asks whether to interlace or
// de-interlace the image (unless EveryImage answers it): sets LaceOutput.
void AskLaceChoice();

// -------------------------------------------------------------- row store
inline constexpr std::uint16_t MaxScreenWidth = 1024;
inline constexpr std::uint16_t MaxScreenHeight = 480;

// Row y of the screen copy: RowWidth bytes, one colour index per column.
// The table holds ScreenHeight rows, or more when an image reaches below the
// logical screen; RowWidth is ScreenWidth, or more when an image reaches past
// its right edge.
extern std::vector<std::uint8_t*> ScreenRows;
extern std::uint32_t RowWidth;

// The current image's rectangle in screen coordinates, inclusive. These and
// the cursor are 32-bit so that a rectangle anywhere in the 16-bit
// coordinate space is held exactly.
extern std::int32_t FirstCol, LastCol, FirstRow, LastRow;
extern std::int32_t CurX, CurY;  // the next pixel, in screen coordinates
extern std::uint8_t CurPass;     // 1..4 interlace passes, 5 the single pass
inline constexpr std::uint8_t FirstLacePass = 1;
inline constexpr std::uint8_t SinglePass = 5;
extern bool LaceOutput;          // write the current image interlaced
extern std::int32_t PixelCount;  // pixels received, later pixels encoded
// The row the cursor stands in; nullptr for an image of no pixels, whose
// pixels are counted and stored nowhere.
extern std::uint8_t* CurRow;
// The image row being decoded, gathered apart from the screen copy with
// room after it that the decoder may write ahead into; it goes into CurRow
// when it is full, and when the raster ends (FlushRow).
extern std::vector<std::uint8_t> RowPixels;

void ResetRowStore();
// False, allocating nothing, for a screen wider than 1024 or taller than 480.
bool AllocateScreenRows();
// Takes the rectangle from the image descriptor, grows the screen copy when
// the image reaches beyond it and points the cursor at the first pixel.
void StartImageRows();
// Moves the cursor from a finished row to the next row of its pass order;
// true when that finished a pass.
bool AdvancePass();
// Stores the finished row, reports it and moves the cursor to the next.
void EndRow();
// Stores the pixels of the row that the end of the raster left unfinished.
void FlushRow();
// The decoder's pixel sink: each pixel goes into the screen copy at the
// cursor, and at the end of each image row the row's number is reported and
// the cursor moves to the next row of the pass order (pixels beyond the
// image's last row start over at its first row, pass 5). A whole string is
// placed a row's stretch at a time.
//
// The sink keeps the cursor's column and the count in itself while a raster
// is decoded, so that the decoder can hold them in registers (it works on a
// copy); Finish puts them back into CurX and PixelCount.
struct RowStoreSink {
  static constexpr bool WorksOnACopy = true;
  static constexpr bool RoomHasSlack = true;
  std::uint8_t* Row = nullptr;  // RowPixels, or nullptr for an image of no pixels
  std::int64_t At = 0;          // the cursor's column in the image, CurX - FirstCol
  std::int64_t Width = 0;       // the image's width
  std::uint32_t Count = 0;      // PixelCount

  // The sink at the cursor.
  static RowStoreSink AtCursor();
  void Finish() const;

  void Put(std::uint16_t pixel) {
    if (Row != nullptr) Row[At] = static_cast<std::uint8_t>(pixel);
    // A corrupt raster can deliver more than 2^31 pixels: the count wraps.
    ++Count;
    if (++At >= Width) NextRow();
  }
  void PutString(const std::uint8_t* pixels, std::size_t count);
  // The stretch of the cursor's row that `count` pixels take, when they
  // leave the row unfinished.
  std::uint8_t* Room(std::size_t count) const {
    if (Row == nullptr || static_cast<std::int64_t>(count) >= Width - At) return nullptr;
    return Row + At;
  }
  void Advance(std::size_t count) {
    Count += static_cast<std::uint32_t>(count);
    At += static_cast<std::int64_t>(count);
  }

 private:
  void NextRow() {
    EndRow();
    At = 0;
  }
};
// Feeds the rectangle to the encoder in the output's row order, then ends
// the raster; with Encodes set, hands a copy of it to Encodes instead.
void EncodeImage();

// ------------------------------------ images encoded on threads (encode_queue.cpp)
// What an image's raster is decoded and encoded for: the image's pixels and
// run-on bound, its width, its rows' order in and out, its map's bits.
struct RasterShape {
  std::uint64_t Area = 0;
  std::uint64_t Bound = 0;  // RunOnBound of the image
  std::uint32_t Width = 0;
  bool InputLaced = false;
  bool OutputLaced = false;
  std::uint8_t MapBits = 0;
  bool operator==(const RasterShape&) const = default;
};

// A raster read ahead of the flow, decoded from its bytes on a worker (a
// small image's on the flow's thread) into a buffer of its image's size and,
// when it fills its image exactly, encoded there too in the output's row
// order, for the shape the walk ahead read for it.
struct AheadRaster {
  std::uint64_t Offset = 0;  // where its minimum code size byte is
  RasterShape Shape;
  // Where its bytes are held in the input read ahead, until its pixels are
  // decoded: the worker decodes them there, or from Bytes when they are held
  // in more than one piece.
  std::vector<std::span<const std::uint8_t>> Source;
  std::size_t Size = 0;  // of its bytes
  std::vector<std::uint8_t> Bytes, Pixels, Encoded;
  std::vector<std::size_t> RowEnds;  // of Encoded, as EncodeRaster gives them
  std::size_t Count = 0;             // pixels decoded
  bool Usable = false;               // decoded exactly as the one-thread run decodes it
  bool Encodes = false;              // Encoded is being made from Pixels
  std::promise<void> Decoded;        // set once the above are
  std::promise<void> EncodeDone;     // set once Encoded is made, when Encodes
};

// The task on `pool` (taken before the tasks queued without `first` when
// `first`), or run right here without one.
std::future<void> RunOn(mirpa::ThreadPool* pool, std::packaged_task<void()> task, bool first);

// The raster of `pixels`, rows of `width` taken in `order` (indices of
// rows), as the encoder of the one-thread run writes it for a map of mapBits;
// rowEnds gets how many of its bytes that encoder has handed over once it
// has taken each row.
void EncodeRaster(std::span<const std::uint8_t> pixels, std::size_t width,
                  std::span<const std::uint32_t> order, std::uint8_t mapBits,
                  std::vector<std::uint8_t>& raster, std::vector<std::size_t>& rowEnds);

// The console text that waits with an image's output (its raster, then the
// bytes the flow writes after it), each stretch placed where the one-thread
// run shows it: after the encoder has taken so many of the raster's rows,
// or after the raster and so many of the bytes after it (held_text.cpp).
class HeldText {
 public:
  static constexpr std::uint32_t AfterRaster = 0xFFFFFFFF;
  // The console appends here while the image is the newest one waiting.
  std::string Text;
  // Places the text held since the last place: after `rows` rows taken, or
  // with AfterRaster, after `after` bytes that follow the raster.
  void Place(std::uint32_t rows, std::size_t after);
  // Writes the raster and the bytes after it to `file`, showing each
  // stretch of text at its place and the text not placed yet after them all;
  // rowEnds as EncodeRaster gives them.
  void WriteWith(pc::File& file, std::span<const std::uint8_t> raster,
                 std::span<const std::size_t> rowEnds, std::span<const std::uint8_t> after) const;

 private:
  struct Stretch {
    std::uint32_t Rows;
    std::size_t After;
    std::size_t End;  // of the stretch in Text
  };
  std::vector<Stretch> stretches_;
};

// Lives in Main while images are encoded on threads (Encodes points at it).
// Each image added is encoded on a worker (or, when small, right away), or
// comes encoded with its raster; what the flow writes after it waits with
// it, so the output is written in the one-thread run's order. So does the
// console text the flow writes meanwhile: each image's is shown as its
// bytes are written, at the places where the one-thread run shows it, so
// that a write that fails fails after the same text. At most two images a
// thread wait to be written, each holding a copy of its rectangle or its
// decoded raster, and its encoded raster. Its end waits for the running
// encodes and drops what is not written.
class EncodeQueue {
 public:
  explicit EncodeQueue(unsigned threads);
  ~EncodeQueue();
  EncodeQueue(const EncodeQueue&) = delete;
  EncodeQueue& operator=(const EncodeQueue&) = delete;

  // Output bytes, to the file at once when no image waits.
  void Write(const std::uint8_t* bytes, std::size_t count);
  // An image's raster comes next: the console's text waits with it from
  // here on. The walk over its rows tells each row it takes (RowTaken), then
  // Add or AddEncoded gives its pixels or its raster.
  void StartImage();
  void RowTaken();
  // The image's pixels in output order, rows of `width`, for a map of mapBits.
  void Add(std::vector<std::uint8_t> pixels, std::size_t width, std::uint8_t mapBits);
  // The image encoded with its raster on a worker: its bytes once `done`.
  void AddEncoded(std::shared_ptr<AheadRaster> raster, std::future<void> done);
  // Waits for every image given and writes what waits, in order, with its
  // text; an image started and not given (the flow ended in its walk) is
  // dropped.
  void WriteAll();
  // Drops what waits, for an output that is dropped.
  void Drop();
  // Ends the workers: running tasks end, queued ones are dropped.
  void StopWorkers();
  // An empty buffer, with the room of one used before if there is one.
  std::vector<std::uint8_t> SpareBuffer();
  // The workers for an image of `pixels`; nullptr for an image of fewer than
  // SmallImagePixels, whose work costs less than handing it over. The workers
  // are shared with the rasters decoded ahead so that the flow's thread
  // competes with no more threads than the machine runs at once.
  mirpa::ThreadPool* PoolFor(std::uint64_t pixels);

 private:
  struct Pending {
    std::vector<std::uint8_t> Pixels, Raster, After;
    std::vector<std::size_t> RowEnds;    // of Raster
    std::shared_ptr<AheadRaster> Ahead;  // when set, its Encoded is the raster
    std::future<void> Done;              // valid once the image is given
    HeldText Said;
    std::uint32_t RowsTaken = 0;
  };
  void PlaceText();
  void HoldText();
  void Queued();
  mirpa::ThreadPool& Pool();  // started at its first use
  void WriteOldest();
  void Recycle(std::vector<std::uint8_t> buffer);

  unsigned threads_;
  std::deque<Pending> pending_;
  std::vector<std::vector<std::uint8_t>> spare_;
  std::optional<mirpa::ThreadPool> pool_;  // after pending_: it ends first
};
extern EncodeQueue* Encodes;  // nullptr: each image is encoded in place

// ------------------------------------ rasters decoded on threads (decode_ahead.cpp)
// Lives in Main while images are decoded on threads (Decodes points at it).
// From the current image's raster on, the input is read ahead and up to
// half as many rasters as threads, plus two, are decoded on the encode
// queue's workers, each into a buffer of its image's size; the walk ahead
// stops 64 MiB ahead of the flow, and a raster it meets before is taken when
// it is at most 64 MiB long. Each decode and encode holds its raster, so the
// queue can end with them running.
class DecodeAhead {
 public:
  DecodeAhead(EncodeQueue& workers, unsigned threads);
  ~DecodeAhead();
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  // At the current image's raster, for an image of `shape`: puts its pixels
  // into the row store through its sink and passes its bytes, as the
  // one-thread decode does, and true; or false, having taken nothing, when
  // it is to be decoded in place.
  bool Decode(const RasterShape& shape);
  // After Decode: the raster being encoded on a worker for the image's shape,
  // with the end of its work; nullptr when the image is to be encoded anew.
  std::shared_ptr<AheadRaster> TakeEncoding(std::future<void>& done);
  // Gives a raster's buffers back for the rasters read after it.
  void Recycle(std::shared_ptr<AheadRaster> raster);

 private:
  void Restart(std::uint64_t at, const RasterShape& shape);
  void ScanAhead(std::uint64_t at);
  bool TakeRaster();
  std::shared_ptr<AheadRaster> SpareRaster();
  std::size_t AheadRasters() const;
  bool PassBlock(std::uint64_t limit);

  EncodeQueue& workers_;
  unsigned threads_;
  // Each raster with the ends of its decode and encode, whose tasks hold it
  // too (the raster holds their promises, not the tasks, so that neither
  // keeps the other alive).
  struct Queued {
    std::shared_ptr<AheadRaster> Held;
    std::future<void> Decoded;  // the raster's pixels are there
    std::future<void> Encoded;  // its encode is made, when it has one
  };
  std::deque<Queued> rasters_;
  Queued encoding_;         // the current image's, when encoded on its worker
  std::uint64_t scan_ = 0;  // where the walk ahead stands
  bool scanAtRaster_ = false;
  bool scanEnded_ = false;
  RasterShape next_;  // for the raster at the scan
  std::vector<std::shared_ptr<AheadRaster>> spare_;
};
extern DecodeAhead* Decodes;  // nullptr: each raster is decoded in place

}  // namespace wevlin
