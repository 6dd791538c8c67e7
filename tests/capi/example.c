/* The C interface from C: a small animation written with tolve, read back
 * frame by frame and composed with mirpa, and the file given on the
 * command line read whole. Exits nonzero on any difference. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "gif/mirpa.h"
#include "gif/tolve.h"

static int fail(const char* what) {
  fprintf(stderr, "example: %s\n", what);
  return 1;
}

int main(int argc, char** argv) {
  static const uint8_t map[] = {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255};
  uint8_t pixels[8 * 6];
  const mirpa_screen screen = {8, 6, 0, 2, 0, map, 4};
  tolve_writer* writer;
  tolve_frame frame;
  mirpa_decoder* decoder;
  mirpa_composer* composer;
  mirpa_info info;
  mirpa_error error;
  const uint8_t* bytes;
  size_t size, i;
  int frames = 0;

  if (strcmp(mirpa_version(), MIRPA_VERSION_STRING) != 0) return fail("version mismatch");

  /* Write two frames, the second only its top-left 4 x 3 corner. */
  for (i = 0; i < sizeof pixels; ++i) pixels[i] = (uint8_t)(i % 4);
  writer = tolve_writer_new();
  if (!writer || tolve_writer_begin(writer, &screen, TOLVE_AUTO, 0) != MIRPA_OK)
    return fail("begin");
  tolve_default_frame(&frame);
  frame.width = 8;
  frame.height = 6;
  frame.indices = pixels;
  frame.has_control = 1;
  frame.delay = 10;
  if (tolve_writer_add(writer, &frame, NULL) != MIRPA_OK) return fail("first frame");
  frame.width = 4;
  frame.height = 3;
  memset(pixels, 2, 12);
  if (tolve_writer_add(writer, &frame, NULL) != MIRPA_OK) return fail("second frame");
  tolve_writer_comment(writer, "hello", 5);
  if (tolve_writer_finish(writer) != MIRPA_OK) return fail("finish");
  bytes = tolve_writer_bytes(writer, &size);

  /* Read it back one frame at a time and compose each. */
  decoder = mirpa_decoder_from_memory(bytes, size, NULL);
  if (!decoder || mirpa_decoder_open(decoder) != MIRPA_READY) return fail("open");
  mirpa_decoder_info(decoder, &info);
  composer = mirpa_composer_new(&info.screen);
  while (mirpa_decoder_next_frame(decoder) == MIRPA_READY) {
    mirpa_frame_info f;
    const uint8_t* canvas = mirpa_composer_draw(composer, mirpa_decoder_frame(decoder), &error);
    mirpa_frame_get(mirpa_decoder_frame(decoder), &f);
    if (!canvas || error.kind != MIRPA_OK) return fail("draw");
    /* Pixel (0, 0): black in the first frame, red (index 2) in the second. */
    if (canvas[0] != (frames ? 255 : 0) || canvas[3] != 255) return fail("canvas");
    printf("frame %d: %ux%u at %u,%u, delay %u\n", frames, (unsigned)f.width, (unsigned)f.height,
           (unsigned)f.left, (unsigned)f.top, (unsigned)f.delay);
    ++frames;
  }
  if (mirpa_decoder_error(decoder, &error) != MIRPA_OK) return fail(error.message);
  mirpa_decoder_info(decoder, &info);
  if (frames != 2 || mirpa_comments_count(info.comments) != 1 || !info.has_loop_count)
    return fail("frames, comment or loop count");
  mirpa_composer_free(composer);
  mirpa_decoder_free(decoder);
  tolve_writer_free(writer);

  /* A file read whole, its error told with its offset. */
  if (argc > 1) {
    mirpa_gif* gif = mirpa_read_file(argv[1], NULL);
    if (!gif) return fail("out of memory");
    mirpa_gif_info(gif, &info);
    printf("%s: %s %ux%u, %lu frames, %s", argv[1], info.signature, (unsigned)info.screen.width,
           (unsigned)info.screen.height, (unsigned long)mirpa_gif_frame_count(gif),
           mirpa_error_kind_name(mirpa_gif_error(gif, &error)));
    if (error.kind != MIRPA_OK)
      printf(" at byte %lu: %s", (unsigned long)error.offset, error.message);
    printf("\n");
    mirpa_gif_free(gif);
  }
  return 0;
}
