// The decoding library's single instance of state. Nothing is given a value
// at start beyond the zero of static storage.
#include "gif/stream/decoder.h"
#include "gif/stream/decoder_internal.h"

namespace mirpa {

// Public state: the record readers' global instance (its parts are named in
// decoder.h), the callback slots and the hosts' colour translation.
RecordState GlobalRecords{};
ReadByteProc GifReadByte = nullptr;
PutPixelProc GifPutPixel = nullptr;
std::array<std::array<std::uint8_t, 256>, 2> DeviceColor{};

// Sub-block layer.
std::uint16_t BlockLeft = 0;
std::uint16_t SubBlockLeft() {
  return BlockLeft;
}

// LZW raster decoder.
std::uint16_t InitCodeSize = 0;
std::uint16_t CodeSize = 0;
std::uint16_t ClearCode = 0;
std::uint16_t EndCode = 0;
std::uint16_t FirstFree = 0;
std::int16_t FreeCode = 0;
std::int16_t MaxCode = 0;
std::uint16_t OldCode = 0;
std::uint16_t InCode = 0;
std::uint16_t FirstChar = 0;
std::array<std::uint16_t, TableSize> Prefix{};
std::array<std::uint8_t, TableSize> Suffix{};
std::array<std::uint8_t, TableSize + StackSlack> PixelStack{};
std::uint32_t BitBuffer = 0;
std::int16_t BitsLeft = 0;

}  // namespace mirpa
