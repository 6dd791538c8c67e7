// Memory that runs out at every allocation of a read, a feed, a
// composition and a write in turn: each call of the C interface fails
// with MIRPA_OUT_OF_MEMORY or NULL, nothing is thrown across it, and what
// was made is freed (the sanitizer build finds a leak). The binary's
// operator new fails when told to; nothing else runs in it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "gif/mirpa.h"
#include "gif/tolve.h"
#include "tests/decoder/gif_test_files.h"

namespace {
// Allocations left before one fails; negative: none fails.
long allocationsLeft = -1;
bool failedOne = false;
}  // namespace

void* operator new(std::size_t size) {
  if (allocationsLeft == 0) {
    failedOne = true;
    throw std::bad_alloc();
  }
  if (allocationsLeft > 0) --allocationsLeft;
  if (void* got = std::malloc(size ? size : 1)) return got;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

// Runs `use` with the n-th allocation failing, n = 0, 1, ... until it runs
// through with none failing; `use` returns true when it saw no failure.
template <typename Use>
void EveryAllocationFails(const char* what, Use use) {
  SCOPED_TRACE(what);
  long n = 0;
  for (;; ++n) {
    allocationsLeft = n;
    failedOne = false;
    const bool whole = use();
    const bool noneFailed = !failedOne;
    allocationsLeft = -1;
    if (noneFailed) {
      EXPECT_TRUE(whole) << "after " << n << " allocations";
      break;
    }
    EXPECT_FALSE(whole) << "allocation " << n << " failed unseen";
  }
  EXPECT_GT(n, 3);
}

TEST(CInterfaceMemory, EveryCallFailsCleanlyWhenMemoryRunsOut) {
  const std::vector<std::uint8_t> bytes = giftest::TwoFrames();
  mirpa_options one;
  mirpa_default_options(&one);
  one.threads = 1;

  EveryAllocationFails("read_memory", [&] {
    mirpa_gif* gif = mirpa_read_memory(bytes.data(), bytes.size(), &one);
    const bool whole = gif && mirpa_gif_error(gif, nullptr) == MIRPA_OK;
    mirpa_gif_free(gif);
    return whole;
  });
  EveryAllocationFails("decoder", [&] {
    mirpa_decoder* decoder = mirpa_decoder_from_memory(bytes.data(), bytes.size(), nullptr);
    if (!decoder) return false;
    while (mirpa_decoder_next_frame(decoder) == MIRPA_READY) {
    }
    mirpa_error error;
    const mirpa_error_kind kind = mirpa_decoder_error(decoder, &error);
    EXPECT_TRUE(kind == MIRPA_OK || kind == MIRPA_OUT_OF_MEMORY) << error.message;
    mirpa_decoder_free(decoder);
    return kind == MIRPA_OK;
  });
  EveryAllocationFails("feed", [&] {
    mirpa_feed* feed = mirpa_feed_new(nullptr);
    if (!feed) return false;
    bool pushed = true;
    for (std::size_t at = 0; at < bytes.size() && pushed; at += 16)
      pushed = mirpa_feed_push(feed, bytes.data() + at,
                               std::min<std::size_t>(16, bytes.size() - at)) == MIRPA_OK;
    mirpa_feed_close(feed);
    while (mirpa_feed_next_frame(feed) == MIRPA_READY) {
    }
    const bool whole = pushed && mirpa_feed_error(feed, nullptr) == MIRPA_OK;
    mirpa_feed_free(feed);
    return whole;
  });
  EveryAllocationFails("compose_memory", [&] {
    mirpa_composed* composed = mirpa_compose_memory(bytes.data(), bytes.size(), &one);
    const bool whole = composed && mirpa_composed_error(composed, nullptr) == MIRPA_OK;
    mirpa_composed_free(composed);
    return whole;
  });

  mirpa_gif* gif = mirpa_read_memory(bytes.data(), bytes.size(), &one);
  mirpa_info info;
  mirpa_gif_info(gif, &info);
  EveryAllocationFails("composer", [&] {
    mirpa_composer* composer = mirpa_composer_new(&info.screen);
    if (!composer) return false;
    mirpa_error error;
    bool whole = true;
    for (std::size_t f = 0; f < mirpa_gif_frame_count(gif) && whole; ++f)
      whole = mirpa_composer_draw(composer, mirpa_gif_frame(gif, f), &error) != nullptr;
    if (!whole) {
      EXPECT_EQ(error.kind, MIRPA_OUT_OF_MEMORY);
    }
    mirpa_composer_free(composer);
    return whole;
  });
  EveryAllocationFails("write_gif", [&] {
    tolve_writer* writer = tolve_write_gif(gif, TOLVE_AUTO, nullptr);
    tolve_writer_free(writer);
    return writer != nullptr;
  });
  EveryAllocationFails("write_gif_smaller", [&] {
    tolve_writer* writer = tolve_write_gif_smaller(gif, TOLVE_AUTO, nullptr);
    tolve_writer_free(writer);
    return writer != nullptr;
  });
  EveryAllocationFails("writer", [&] {
    tolve_writer* writer = tolve_writer_new();
    if (!writer) return false;
    tolve_error error;
    bool whole = tolve_writer_begin(writer, &info.screen, TOLVE_AUTO, 0) == MIRPA_OK;
    for (std::size_t f = 0; f < mirpa_gif_frame_count(gif) && whole; ++f)
      whole = tolve_writer_add_read(writer, mirpa_gif_frame(gif, f), &error) == MIRPA_OK;
    whole = whole && tolve_writer_finish(writer) == MIRPA_OK;
    tolve_writer_free(writer);
    return whole;
  });
  mirpa_gif_free(gif);
}

}  // namespace
