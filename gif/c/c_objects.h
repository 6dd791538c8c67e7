// The objects behind the C interface's opaque handles, and the seams both
// libraries' C sources share: options and errors between their C and C++
// forms, and the guard that keeps exceptions from crossing into C. Defined
// in gif/c/mirpa_c.cpp.
#pragma once

#include <cstddef>
#include <exception>
#include <new>
#include <string>
#include <utility>

#include "gif/c/mirpa.h"
#include "gif/file/gif_feed.h"
#include "gif/file/gif_file.h"

// An error of the C layer's own (out of memory, a bad argument), which
// stands in front of the decoder's once set.
struct CError {
  mirpa_error_kind Kind = MIRPA_OK;
  std::string Message;
  std::size_t Offset = 0;
};

struct mirpa_gif {
  mirpa::GifFile File;
};

struct mirpa_decoder {
  mirpa_decoder(mirpa::Decoder decoder, const mirpa::Limits& budget)
      : Decoder(std::move(decoder)), Budget(budget) {}
  mirpa::Decoder Decoder;
  mirpa::Limits Budget;  // its options', which bound its canvases too
  mirpa::Frame Frame;
  bool HasFrame = false;
  bool Opened = false;
  CError Own;
};

namespace mirpa::c {

mirpa::ReadOptions ToReadOptions(const mirpa_options* options);
// *out (when given) from `own` if it is set, else from `error`; returns the kind.
mirpa_error_kind Report(const mirpa::DecodeError& error, const CError& own, mirpa_error* out);
// What an exception caught at the interface becomes.
CError Caught(std::exception_ptr caught);

inline const mirpa_frame* Handle(const mirpa::Frame& frame) {
  return reinterpret_cast<const mirpa_frame*>(&frame);
}
inline const mirpa::Frame& Of(const mirpa_frame* frame) {
  return *reinterpret_cast<const mirpa::Frame*>(frame);
}

// body() inside a try: what it returns, or `failed` with *own set from the
// exception (std::bad_alloc: MIRPA_OUT_OF_MEMORY).
template <typename Result, typename Body>
Result Guarded(CError* own, Result failed, Body body) noexcept {
  try {
    return body();
  } catch (...) {
    if (own) *own = Caught(std::current_exception());
    return failed;
  }
}

}  // namespace mirpa::c
