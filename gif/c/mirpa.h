/* MIRPA's C interface: GIF87a and GIF89a streams read from memory, a file,
 * a read callback or bytes pushed as they arrive, into the screen, its
 * frames (rectangle, indices, maps, graphic control, extension blocks),
 * comments and loop count, and composed RGBA canvases. C99; the same
 * header compiles as C++. It is a thin layer over gif/gif_file.h and
 * gif/gif_feed.h, whose comments say what each decode reads, keeps and
 * allocates.
 *
 * Conventions:
 * - Every object is opaque and made by a mirpa_ call that says who owns it;
 *   what the caller owns is freed by the matching _free call (NULL is
 *   accepted and ignored). Pointers an object gives (frames, indices, maps,
 *   comments, messages, canvases) belong to it and stay valid as each
 *   function says, at most until the object is freed.
 * - Nothing is thrown across this interface. When memory cannot be had the
 *   call fails with MIRPA_OUT_OF_MEMORY (a constructor returns NULL), and
 *   the object gives no more frames.
 * - An object is used on one thread at a time; any number work at once. */
#ifndef GIF87SUITE_MIRPA_H
#define GIF87SUITE_MIRPA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library's version, and the C interface's: MIRPA_C_INTERFACE is the
 * shared libraries' soname number (libmirpa.so.N, libtolve.so.N), raised
 * whenever a function or struct of this header or tolve.h changes in a way
 * that breaks a program built against the one before. */
#define MIRPA_VERSION_MAJOR 0
#define MIRPA_VERSION_MINOR 1
#define MIRPA_VERSION_STRING "0.1"
#define MIRPA_C_INTERFACE 0

/* The version of the library loaded, "MAJOR.MINOR" (a static string), and
 * its C interface number: compare with the macros to find a mismatch. */
const char* mirpa_version(void);
int mirpa_c_interface(void);

/* Why a decode stopped: the kinds of mirpa::ErrorKind, in its order, and
 * two of the C interface's own. */
typedef enum mirpa_error_kind {
  MIRPA_OK = 0,             /* read through to the trailer */
  MIRPA_NOT_A_GIF = 1,      /* the signature is not GIF87a or GIF89a (or not accepted) */
  MIRPA_TRUNCATED = 2,      /* the bytes end before the trailer */
  MIRPA_BAD_BLOCK = 3,      /* a byte where a block should start that starts none */
  MIRPA_BAD_RASTER = 4,     /* a minimum code size outside 2..9, or a corrupt raster */
  MIRPA_LIMIT_EXCEEDED = 5, /* past the caller's limits */
  MIRPA_UNREADABLE = 6,     /* the file could not be opened or read, or a read callback failed */
  MIRPA_BAD_FRAME = 7,      /* a frame to compose or write whose indices are not its size */
  MIRPA_OUT_OF_MEMORY = 8,  /* memory within the limits could not be had */
  MIRPA_BAD_ARGUMENT = 9    /* a NULL pointer or a value out of range given to a call */
} mirpa_error_kind;

/* An error as an object holds it. message is the object's (valid until its
 * next call or its free); offset is the byte where the trouble was found. */
typedef struct mirpa_error {
  mirpa_error_kind kind;
  const char* message;
  size_t offset;
} mirpa_error;

/* A short English name of the kind, e.g. "truncated" (a static string). */
const char* mirpa_error_kind_name(mirpa_error_kind kind);

/* The budget of one decode (mirpa::Limits). */
typedef struct mirpa_limits {
  uint64_t frame_pixels;    /* a frame's or the screen's pixels */
  uint64_t total_pixels;    /* all frames' pixels together */
  uint32_t frames;          /* frames in a file */
  uint64_t comment_bytes;   /* all comments' bytes together */
  uint32_t comments;        /* comments kept, empty ones too */
  uint64_t extension_bytes; /* the other kept blocks' bytes together */
  uint32_t extensions;      /* blocks kept, comments' places included */
} mirpa_limits;

/* How to read: the limits, the signatures accepted and the threads a whole
 * read decodes rasters on (0: as many as the process may run; 1: the
 * caller's alone). Start from mirpa_default_options. */
typedef struct mirpa_options {
  mirpa_limits limits;
  int accept_gif87a; /* nonzero: accept the signature */
  int accept_gif89a;
  unsigned threads;
} mirpa_options;

/* The defaults: both signatures, the default limits, threads 0. Every call
 * below that takes options takes NULL for these. */
void mirpa_default_options(mirpa_options* options);

/* The logical screen. global_map is 3 bytes (R, G, B) a colour,
 * global_colors of them (NULL and 0 for none), owned by the object it came
 * from. */
typedef struct mirpa_screen {
  uint16_t width, height;
  uint8_t background;   /* an index into the global map */
  uint8_t color_bits;   /* the colour resolution, 1..8 */
  uint8_t aspect_ratio; /* the descriptor's last byte (0: none given) */
  const uint8_t* global_map;
  size_t global_colors;
} mirpa_screen;

/* A list of kept extension blocks, and one of comments, owned by the
 * object they came from. */
typedef struct mirpa_extensions mirpa_extensions;
typedef struct mirpa_comments mirpa_comments;

/* An extension block as it stood: its label and its sub-blocks (each a
 * length byte and that many bytes, through the zero-length one; none for a
 * comment's place, whose text is among the comments). */
typedef struct mirpa_extension {
  uint8_t label;
  const uint8_t* sub_blocks;
  size_t size;
} mirpa_extension;

size_t mirpa_extensions_count(const mirpa_extensions* list);
/* Block k (below the count) into *block; 0, and *block untouched, beyond. */
int mirpa_extensions_get(const mirpa_extensions* list, size_t k, mirpa_extension* block);

size_t mirpa_comments_count(const mirpa_comments* list);
/* Comment k's bytes (NUL-terminated, *size of them before the NUL; a
 * comment may hold NULs of its own); NULL beyond the count. */
const char* mirpa_comments_get(const mirpa_comments* list, size_t k, size_t* size);

/* What a stream gave beside its frames, so far. The pointers are the
 * object's, valid until its next call. */
typedef struct mirpa_info {
  mirpa_screen screen;
  const char* signature; /* the 6 bytes read ("GIF87a", "GIF89a" or those refused), */
  size_t signature_size; /* fewer when the stream is shorter; NUL-terminated */
  int has_loop_count;
  uint16_t loop_count; /* the looping block's count (0: forever), when has_loop_count */
  const mirpa_comments* comments;
  const mirpa_extensions*
      trailing; /* the blocks after the last image (or since the last one read) */
  size_t frames_read;
} mirpa_info;

/* A frame, owned by the object it came from. */
typedef struct mirpa_frame mirpa_frame;

/* A frame's fields. indices are width x height bytes, rows top to bottom
 * (de-interlaced); local_map 3 bytes a colour (NULL and 0: the global map
 * applies); extensions the blocks in front of its image. The pointers are
 * the frame's. */
typedef struct mirpa_frame_info {
  uint16_t left, top, width, height;
  int interlaced;
  uint8_t min_code_size;
  const uint8_t* indices;
  size_t indices_size;
  const uint8_t* local_map;
  size_t local_colors;
  int has_control; /* a graphic control block was read; the four below are its */
  uint16_t delay;  /* hundredths of a second */
  uint8_t disposal;
  int user_input;
  int transparent; /* the transparent index, or -1 for none */
  const mirpa_extensions* extensions;
  size_t decoded; /* pixels the raster gave (width x height or more: all) */
  int cut;        /* the bytes ended inside this frame */
  size_t offset;  /* of its "," in the stream */
} mirpa_frame_info;

void mirpa_frame_get(const mirpa_frame* frame, mirpa_frame_info* info);

/* ---- A whole stream at once (mirpa::ReadGif) ---- */

typedef struct mirpa_gif mirpa_gif;

/* Every frame of the bytes, or those before an error (mirpa_gif_error says
 * which and where). The bytes are not needed after the call. The caller
 * owns the result (mirpa_gif_free); NULL only when memory runs out or bytes
 * is NULL with size above 0. */
mirpa_gif* mirpa_read_memory(const uint8_t* bytes, size_t size, const mirpa_options* options);
/* The same for the file at path, read whole first (MIRPA_UNREADABLE when it
 * cannot be). */
mirpa_gif* mirpa_read_file(const char* path, const mirpa_options* options);
void mirpa_gif_free(mirpa_gif* gif);

size_t mirpa_gif_frame_count(const mirpa_gif* gif);
/* Frame f, the gif's (valid until mirpa_gif_free); NULL beyond the count. */
const mirpa_frame* mirpa_gif_frame(const mirpa_gif* gif, size_t f);
void mirpa_gif_info(const mirpa_gif* gif, mirpa_info* info);
/* The error's kind; *error, when given, the kind, message and offset. */
mirpa_error_kind mirpa_gif_error(const mirpa_gif* gif, mirpa_error* error);

/* ---- Frame by frame (mirpa::Decoder) ---- */

typedef struct mirpa_decoder mirpa_decoder;

typedef enum mirpa_status {
  MIRPA_READY = 0,     /* open: the screen is read; next frame: a frame is given */
  MIRPA_NEED_MORE = 1, /* a feed: the next record has not all arrived */
  MIRPA_END = 2        /* the trailer, or an error (the _error call says which) */
} mirpa_status;

/* Gives a stream's next bytes: fills the front of into (up to size bytes)
 * and returns how many it gave, 0 at the end, MIRPA_READ_FAILED when it
 * fails (the decode then ends as at a cut there, MIRPA_UNREADABLE). */
typedef size_t (*mirpa_read_fn)(void* user, uint8_t* into, size_t size);
#define MIRPA_READ_FAILED ((size_t)-1)

/* A decoder on bytes the caller keeps alive and unchanged until
 * mirpa_decoder_free; on the file at path (kept open until its end is read
 * or the decoder is freed; MIRPA_UNREADABLE at open when it cannot be
 * opened); on a read callback, called with user on the calling thread of
 * each decoder call. The caller owns the decoder (mirpa_decoder_free); NULL
 * only when memory runs out or an argument is NULL. */
mirpa_decoder* mirpa_decoder_from_memory(const uint8_t* bytes, size_t size,
                                         const mirpa_options* options);
mirpa_decoder* mirpa_decoder_from_file(const char* path, const mirpa_options* options);
mirpa_decoder* mirpa_decoder_from_reader(mirpa_read_fn read, void* user,
                                         const mirpa_options* options);
void mirpa_decoder_free(mirpa_decoder* decoder);

/* Reads the signature, the screen and its map: READY, or END with an error. */
mirpa_status mirpa_decoder_open(mirpa_decoder* decoder);
/* The next frame (open first if it was not): READY with the frame in
 * mirpa_decoder_frame, or END at the trailer or an error. A frame cut by
 * the end of the bytes is given (cut set), then END. */
mirpa_status mirpa_decoder_next_frame(mirpa_decoder* decoder);
/* The frame the last READY gave, the decoder's (valid until its next
 * call); NULL before any. */
const mirpa_frame* mirpa_decoder_frame(const mirpa_decoder* decoder);
void mirpa_decoder_info(const mirpa_decoder* decoder, mirpa_info* info);
mirpa_error_kind mirpa_decoder_error(const mirpa_decoder* decoder, mirpa_error* error);
/* Every frame of a decoder not yet opened (any source), as
 * mirpa_read_memory reads them, on the caller's thread. The caller owns the
 * result; the decoder is used up (free it). NULL for a decoder already
 * opened, or when memory runs out. */
mirpa_gif* mirpa_decoder_read_all(mirpa_decoder* decoder);

/* ---- Bytes as they arrive (mirpa::GifFeed) ---- */

typedef struct mirpa_feed mirpa_feed;

/* A feed with nothing pushed yet (options.threads is not used). The caller
 * owns it (mirpa_feed_free); NULL when memory runs out. */
mirpa_feed* mirpa_feed_new(const mirpa_options* options);
void mirpa_feed_free(mirpa_feed* feed);
/* The stream's next size bytes, copied in: MIRPA_OK, or
 * MIRPA_OUT_OF_MEMORY (the bytes not kept; the feed gives no more frames). */
mirpa_error_kind mirpa_feed_push(mirpa_feed* feed, const uint8_t* bytes, size_t size);
/* No more bytes come: what was pushed is read as the whole stream. */
void mirpa_feed_close(mirpa_feed* feed);
/* READY once the screen has arrived, NEED_MORE before, END at an error. */
mirpa_status mirpa_feed_open(mirpa_feed* feed);
/* READY with the next frame in mirpa_feed_frame, NEED_MORE while its bytes
 * have not all arrived (push more or close, and ask again), END. */
mirpa_status mirpa_feed_next_frame(mirpa_feed* feed);
const mirpa_frame* mirpa_feed_frame(const mirpa_feed* feed);
void mirpa_feed_info(const mirpa_feed* feed, mirpa_info* info);
mirpa_error_kind mirpa_feed_error(const mirpa_feed* feed, mirpa_error* error);
/* The bytes read so far, and those pushed and not read yet. */
size_t mirpa_feed_offset(const mirpa_feed* feed);
size_t mirpa_feed_held(const mirpa_feed* feed);

/* ---- Composed RGBA canvases (mirpa::Composer, mirpa::ComposeGif) ---- */

typedef struct mirpa_composer mirpa_composer;

/* A composer for the screen (copied: the screen's owner may go). Canvases
 * are width x height x 4 bytes (R, G, B, A), rows top to bottom, starting
 * transparent black. The caller owns it (mirpa_composer_free); NULL when
 * memory runs out or screen is NULL. */
mirpa_composer* mirpa_composer_new(const mirpa_screen* screen);
void mirpa_composer_free(mirpa_composer* composer);
/* The canvas with frame drawn, the composer's (valid until its next call).
 * A frame whose indices are not its size is refused: the canvas as it was,
 * and *error (when given) MIRPA_BAD_FRAME; its message is the composer's.
 * NULL when memory runs out (MIRPA_OUT_OF_MEMORY in *error) or an argument
 * is NULL (MIRPA_BAD_ARGUMENT). */
const uint8_t* mirpa_composer_draw(mirpa_composer* composer, const mirpa_frame* frame,
                                   mirpa_error* error);

typedef struct mirpa_composed mirpa_composed;

/* Every frame of the bytes composed (the bytes not needed after the call),
 * or of a decoder not yet opened (used up: free it), the canvases within
 * the options' total_pixels (MIRPA_LIMIT_EXCEEDED and no frames beyond). The caller owns the
 * result (mirpa_composed_free); NULL when memory runs out or an argument is
 * NULL. */
mirpa_composed* mirpa_compose_memory(const uint8_t* bytes, size_t size,
                                     const mirpa_options* options);
mirpa_composed* mirpa_compose_decoder(mirpa_decoder* decoder);
void mirpa_composed_free(mirpa_composed* composed);

size_t mirpa_composed_frames(const mirpa_composed* composed);
/* Frame f's canvas (screen width x height x 4 bytes) and delay
 * (hundredths of a second, 0 without control), the composed's; NULL and 0
 * beyond the count. */
const uint8_t* mirpa_composed_canvas(const mirpa_composed* composed, size_t f);
uint16_t mirpa_composed_delay(const mirpa_composed* composed, size_t f);
/* The screen (its map the composed's), the loop count (1 with *loop_count
 * set when the stream had one) and the error. */
void mirpa_composed_screen(const mirpa_composed* composed, mirpa_screen* screen);
int mirpa_composed_loop_count(const mirpa_composed* composed, uint16_t* loop_count);
mirpa_error_kind mirpa_composed_error(const mirpa_composed* composed, mirpa_error* error);

#ifdef __cplusplus
}
#endif

#endif
