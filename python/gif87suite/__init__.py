"""GIF87a and GIF89a files read into numpy arrays and written from them,
through the C interface of the mirpa and tolve libraries (ctypes).

    import gif87suite
    gif = gif87suite.read("anim.gif")            # a path, or the bytes of a file
    for frame in gif.frames:
        frame.rgba                               # (height, width, 4) uint8, composed
        frame.delay                              # hundredths of a second
    gif.loop, gif.comments                       # None or a count (0: forever); bytes each

    gif = gif87suite.read(data, indices=True)    # also each frame's indices and palette
    data = gif87suite.write(gif.frames, gif.width, gif.height, palette=gif.palette)
    data = gif87suite.smaller("anim.gif")        # the same file, smaller: the same canvases

A stream that is not read through to its trailer raises GifError (kind,
offset, message, and the frames read before the trouble in .gif).
"""
import contextlib
import ctypes
import dataclasses
import os

import numpy as np

from ._library import lib, Error, FrameInfo, Info, Options, WriteError, WriteFrame, Screen

__all__ = ["read", "write", "smaller", "Gif", "Frame", "GifError", "Limits", "default_limits",
           "version"]

KINDS = ["none", "not a GIF", "truncated", "bad block", "bad raster", "limit exceeded",
         "unreadable", "bad frame", "out of memory", "bad argument"]


def version():
    """The library's version, "MAJOR.MINOR"."""
    return lib.mirpa_version().decode()


@dataclasses.dataclass
class Limits:
    """The budget of one read (gif/mirpa.h, mirpa_limits)."""
    frame_pixels: int
    total_pixels: int
    frames: int
    comment_bytes: int
    comments: int
    extension_bytes: int
    extensions: int


def _default_options():
    options = Options()
    lib.mirpa_default_options(ctypes.byref(options))
    return options


def default_limits():
    limits = _default_options().limits
    return Limits(*(getattr(limits, name) for name, _ in limits._fields_))


class GifError(Exception):
    """Why a read or a write stopped: kind (a name of KINDS), offset (the
    byte where the trouble was found; for a write, the frame), message; gif:
    what was read before it (a read's error only)."""

    def __init__(self, kind, message, offset, gif=None):
        super().__init__(f"{KINDS[kind] if kind < len(KINDS) else kind} at {offset}: {message}")
        self.kind = KINDS[kind] if kind < len(KINDS) else str(kind)
        self.message = message
        self.offset = offset
        self.gif = gif


@dataclasses.dataclass
class Frame:
    """A frame: rgba is the canvas after it is drawn (screen height x width
    x 4), indices (height x width) and palette (colours x 3, None for the
    global one) when asked for, or given to write."""
    left: int = 0
    top: int = 0
    width: int = 0
    height: int = 0
    delay: int = 0  # hundredths of a second
    disposal: int = 0
    transparency: int | None = None
    interlaced: bool = False
    has_control: bool = False
    # The pixels its raster gave, in raster order (the passes when
    # interlaced); fewer than width x height when it ran short: the rest are
    # index 0 and left undrawn. A frame written gives them all.
    decoded: int | None = None
    rgba: np.ndarray | None = None
    indices: np.ndarray | None = None
    palette: np.ndarray | None = None

    @property
    def complete(self):
        return self.decoded is None or self.decoded >= self.width * self.height

    @property
    def duration(self):
        """The delay in milliseconds."""
        return self.delay * 10


@dataclasses.dataclass
class Gif:
    width: int
    height: int
    frames: list
    loop: int | None  # the looping block's count (0: forever), None without one
    comments: list  # bytes each, in file order
    background: int
    palette: np.ndarray | None  # the global map, colours x 3


def _array(pointer, count, shape):
    out = np.empty(shape, np.uint8)
    if count:
        ctypes.memmove(out.ctypes.data, pointer, count)
    return out


class _Composer:
    """A composer of the C interface, freed when the last array viewing its
    canvas goes."""

    def __init__(self, screen):
        self.handle = lib.mirpa_composer_new(ctypes.byref(screen))
        if not self.handle:
            raise MemoryError("gif87suite: out of memory")
        self.error = Error()

    def __del__(self):
        if self.handle:
            lib.mirpa_composer_free(self.handle)

    def draw(self, frame):
        canvas = lib.mirpa_composer_draw(self.handle, frame, ctypes.byref(self.error))
        if not canvas:
            raise MemoryError("gif87suite: out of memory")
        return canvas

    def keep(self, canvas, shape):
        """The canvas as an array that keeps the composer (drawn no more)."""
        size = shape[0] * shape[1] * shape[2]
        if not size:
            return np.empty(shape, np.uint8)
        view = (ctypes.c_uint8 * size).from_address(canvas)
        view.owner = self
        return np.frombuffer(view, np.uint8).reshape(shape)


def _options(limits, threads):
    options = _default_options()
    if limits is not None:
        for name, _ in options.limits._fields_:
            setattr(options.limits, name, getattr(limits, name))
    options.threads = threads
    return options


@contextlib.contextmanager
def _read_gif(source, limits, threads):
    """The C reader's handle on a file read whole (`source` a path or the
    file's bytes), freed when the block ends."""
    if isinstance(source, (str, os.PathLike)):
        with open(source, "rb") as f:
            data = f.read()
    else:
        data = bytes(source)
    gif = lib.mirpa_read_memory(data, len(data), ctypes.byref(_options(limits, threads)))
    if not gif:
        raise MemoryError("gif87suite: out of memory")
    try:
        yield gif
    finally:
        lib.mirpa_gif_free(gif)


def _writer_bytes(writer, path):
    """What a C writer holds, also written to `path` when given."""
    size = ctypes.c_size_t()
    data = ctypes.string_at(lib.tolve_writer_bytes(writer, ctypes.byref(size)), size.value)
    if path is not None:
        with open(path, "wb") as f:
            f.write(data)
    return data


def read(source, *, indices=False, rgba=True, limits=None, threads=0):
    """The frames of a GIF file: `source` a path or the file's bytes.
    rgba: each frame's composed canvas; indices: each frame's indices and
    palette too. Raises GifError when the stream has an error (the frames
    before it in the error's .gif)."""
    with _read_gif(source, limits, threads) as gif:
        return _take(gif, indices, rgba)


def _take(gif, indices, rgba):
    info = Info()
    lib.mirpa_gif_info(gif, ctypes.byref(info))
    screen = info.screen
    width, height = screen.width, screen.height
    count = lib.mirpa_gif_frame_count(gif)
    comments = []
    for k in range(lib.mirpa_comments_count(info.comments)):
        size = ctypes.c_size_t()
        text = lib.mirpa_comments_get(info.comments, k, ctypes.byref(size))
        comments.append(ctypes.string_at(text, size.value))
    result = Gif(width, height, [], info.loop_count if info.has_loop_count else None, comments,
                 screen.background,
                 _array(screen.global_map, 3 * screen.global_colors, (screen.global_colors, 3))
                 if screen.global_colors else None)

    composer = _Composer(screen) if rgba else None
    # Every canvas but the last is copied out of the composer's into one
    # array; the last is the composer's own, which it then keeps.
    canvases = np.empty((max(count - 1, 0), height, width, 4), np.uint8) if rgba else None
    f = FrameInfo()
    for i in range(count):
        handle = lib.mirpa_gif_frame(gif, i)
        lib.mirpa_frame_get(handle, ctypes.byref(f))
        frame = Frame(f.left, f.top, f.width, f.height, f.delay, f.disposal,
                      f.transparent if f.transparent >= 0 else None, bool(f.interlaced),
                      bool(f.has_control), min(f.decoded, f.width * f.height))
        if rgba:
            canvas = composer.draw(handle)
            if i + 1 < count:
                if canvases.size:
                    ctypes.memmove(canvases[i].ctypes.data, canvas, canvases[i].nbytes)
                frame.rgba = canvases[i]
            else:
                frame.rgba = composer.keep(canvas, (height, width, 4))
        if indices:
            frame.indices = _array(f.indices, f.indices_size, (f.height, f.width))
            if f.local_colors:
                frame.palette = _array(f.local_map, 3 * f.local_colors, (f.local_colors, 3))
        result.frames.append(frame)
    error = Error()
    kind = lib.mirpa_gif_error(gif, ctypes.byref(error))
    if kind:
        raise GifError(kind, (error.message or b"").decode(errors="replace"), error.offset, result)
    return result


VERSIONS = {"auto": 0, "87a": 1, "89a": 2}


def _map(palette):
    if palette is None:
        return None, 0
    colours = np.ascontiguousarray(palette, dtype=np.uint8).reshape(-1, 3)
    return colours, len(colours)


def write(frames, width, height, *, palette=None, loop=None, comments=(), background=0,
          version="auto", path=None):
    """A GIF file's bytes (also written to `path` when given) from frames:
    Frame objects, or anything with indices (height x width uint8, in display
    order) and optionally palette, left, top, delay, disposal, transparency,
    interlaced. palette: the global map (colours x 3). loop: a count (0:
    forever) or None for no looping block. Raises GifError when the writer
    refuses a frame (kind, message, the frame's index as offset)."""
    writer = lib.tolve_writer_new()
    if not writer:
        raise MemoryError("gif87suite: out of memory")
    try:
        colours, count = _map(palette)
        screen = Screen(width, height, background, 8, 0,
                        colours.ctypes.data_as(ctypes.POINTER(ctypes.c_uint8)) if count else None,
                        count)
        if lib.tolve_writer_begin(writer, ctypes.byref(screen), VERSIONS[version],
                                  -1 if loop is None else loop):
            raise GifError(9, "the screen or loop count is out of range", 0)
        for text in comments:
            text = text.encode() if isinstance(text, str) else bytes(text)
            lib.tolve_writer_comment(writer, text, len(text))
        error = WriteError()
        for i, frame in enumerate(frames):
            pixels = np.ascontiguousarray(frame.indices, dtype=np.uint8)
            if pixels.ndim != 2:
                raise ValueError("a frame's indices are height x width")
            local, local_count = _map(getattr(frame, "palette", None))
            transparency = getattr(frame, "transparency", None)
            delay = getattr(frame, "delay", 0)
            disposal = getattr(frame, "disposal", 0)
            control = (getattr(frame, "has_control", False) or transparency is not None
                       or delay or disposal)
            given = WriteFrame(
                getattr(frame, "left", 0), getattr(frame, "top", 0), pixels.shape[1],
                pixels.shape[0], int(bool(getattr(frame, "interlaced", False))),
                pixels.ctypes.data_as(ctypes.POINTER(ctypes.c_uint8)),
                local.ctypes.data_as(ctypes.POINTER(ctypes.c_uint8)) if local_count else None,
                local_count, int(bool(control)), delay, disposal, 0,
                -1 if transparency is None else transparency)
            kind = lib.tolve_writer_add(writer, ctypes.byref(given), ctypes.byref(error))
            if kind:
                raise GifError(kind, (error.message or b"").decode(errors="replace"), i)
        lib.tolve_writer_finish(writer)
        return _writer_bytes(writer, path)
    finally:
        lib.tolve_writer_free(writer)


def smaller(source, *, path=None, version="auto", limits=None, threads=0):
    """The bytes of a GIF file (`source` a path or the file's bytes) written
    smaller: each frame the cheapest exact change from what a reader shows
    before it, so that the frames compose to the same canvases, with the
    same delays, loop count, comments and other blocks; never larger than
    the file written as read. Also written to `path` when given. Raises
    GifError when the stream has an error."""
    with _read_gif(source, limits, threads) as gif:
        if lib.mirpa_gif_error(gif, ctypes.byref(Error())):
            _take(gif, False, True)  # raises the read's GifError, with the frames before it
        written = lib.tolve_write_gif_smaller(gif, VERSIONS[version], None)
        if not written:
            raise MemoryError("gif87suite: out of memory")
        try:
            return _writer_bytes(written, path)
        finally:
            lib.tolve_writer_free(written)
