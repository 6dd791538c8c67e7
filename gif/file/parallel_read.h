// The whole-file read of a Decoder's frames on as many threads as its work
// is worth (gif/file/parallel_read.cpp).
#pragma once

#include "gif/file/gif_file.h"

namespace mirpa {

// The threads a read with `options` may decode on: at least 1.
unsigned ReadThreads(const ReadOptions& options);

// Every frame of `decoder`, not yet opened, as ReadGif(decoder) gives them,
// on at most `threads` threads (1: the caller's alone). Each raster is held
// whole and decoded from memory, also from a reader (one too long to hold
// is decoded as it is read).
GifFile ReadGifOnThreads(Decoder decoder, unsigned threads);

}  // namespace mirpa
