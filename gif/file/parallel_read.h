// The whole-file read of a Decoder's frames on as many threads as its work
// is worth, at most the options' Threads (gif/file/parallel_read.cpp).
#pragma once

#include "gif/file/gif_file.h"

namespace mirpa {

// Every frame of `decoder`, not yet opened, as ReadGif(decoder) gives them.
GifFile ReadGifOnThreads(Decoder decoder, const ReadOptions& options);

}  // namespace mirpa
