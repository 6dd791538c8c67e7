/* TOLVE's C interface: a screen and its frames written as a GIF87a or
 * GIF89a stream into bytes the writer holds, and a stream read by mirpa
 * written back block for block. C99; compiles as C++. A thin layer over
 * gif/gif_writer.h, whose comments say what is written. The conventions are
 * mirpa.h's: opaque objects freed by their own call, pointers valid while
 * their owner lives, nothing thrown. */
#ifndef GIF87SUITE_TOLVE_H
#define GIF87SUITE_TOLVE_H

#include <stddef.h>
#include <stdint.h>

#include "mirpa.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The signature written (tolve::GifVersion). */
typedef enum tolve_version {
  TOLVE_AUTO = 0, /* GIF89a when a control, comment, loop count or kept block needs it */
  TOLVE_GIF87A = 1,
  TOLVE_GIF89A = 2
} tolve_version;

/* Why the writer left something out: a mirpa kind (MIRPA_BAD_FRAME,
 * MIRPA_BAD_BLOCK, MIRPA_OUT_OF_MEMORY, MIRPA_BAD_ARGUMENT; or, writing a
 * stream read with an error, that error's kind), a message (the writer's,
 * valid until its next call) and the frame concerned (among those given). */
typedef struct tolve_error {
  mirpa_error_kind kind;
  const char* message;
  size_t frame;
} tolve_error;

/* A frame to write. indices are width x height bytes in display order (the
 * writer interlaces them when interlaced is set); local_map 3 bytes a
 * colour, local_colors of them (NULL and 0: the global map); the graphic
 * control is written when has_control is set (transparent -1: none). */
typedef struct tolve_frame {
  uint16_t left, top, width, height;
  int interlaced;
  const uint8_t* indices;
  const uint8_t* local_map;
  size_t local_colors;
  int has_control;
  uint16_t delay;
  uint8_t disposal;
  int user_input;
  int transparent;
} tolve_frame;

/* A frame with every field zero but transparent (-1). */
void tolve_default_frame(tolve_frame* frame);

typedef struct tolve_writer tolve_writer;

/* A writer that has written nothing. The caller owns it
 * (tolve_writer_free); NULL when memory runs out. */
tolve_writer* tolve_writer_new(void);
void tolve_writer_free(tolve_writer* writer);

/* The signature, the screen (its size, background, colour resolution,
 * aspect ratio and global map, copied) and, when loop_count is 0..65535, a
 * looping block (-1: none). First, once. */
mirpa_error_kind tolve_writer_begin(tolve_writer* writer, const mirpa_screen* screen,
                                    tolve_version version, long loop_count);
/* A comment of size bytes. */
mirpa_error_kind tolve_writer_comment(tolve_writer* writer, const char* text, size_t size);
/* A frame: MIRPA_OK, or why nothing of it was written (*error, when given,
 * says more). The frame's bytes are copied; the caller keeps its own. */
mirpa_error_kind tolve_writer_add(tolve_writer* writer, const tolve_frame* frame,
                                  tolve_error* error);
/* A frame as mirpa read it, its kept blocks too. */
mirpa_error_kind tolve_writer_add_read(tolve_writer* writer, const mirpa_frame* frame,
                                       tolve_error* error);
/* A kept block as it stands (MIRPA_BAD_BLOCK, nothing written, when its
 * sub-blocks are not whole). */
mirpa_error_kind tolve_writer_block(tolve_writer* writer, const mirpa_extension* block,
                                    tolve_error* error);
/* Memory that runs out in any call above leaves the writer taking no more
 * calls (MIRPA_BAD_ARGUMENT); its bytes stay as far as they were written.
 * The trailer. Last, once. */
mirpa_error_kind tolve_writer_finish(tolve_writer* writer);
/* The bytes written so far, the writer's (valid until its next call). */
const uint8_t* tolve_writer_bytes(const tolve_writer* writer, size_t* size);

/* The whole stream of a read gif, every block where it stood: a finished
 * writer holding it, owned by the caller (tolve_writer_free); NULL when
 * memory runs out or gif is NULL. *error (when given) is what was left out,
 * else the read's own error: the file is written as read all the same. */
tolve_writer* tolve_write_gif(const mirpa_gif* gif, tolve_version version, tolve_error* error);

/* The same, smaller: each frame written as the cheapest exact change from
 * what a reader shows before it (tolve(3), WriteOptions::Optimize), so that
 * the frames compose to the same canvases; never larger than
 * tolve_write_gif's. */
tolve_writer* tolve_write_gif_smaller(const mirpa_gif* gif, tolve_version version,
                                      tolve_error* error);

#ifdef __cplusplus
}
#endif

#endif
