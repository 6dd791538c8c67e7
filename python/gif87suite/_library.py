"""The C interface (gif/mirpa.h, gif/tolve.h) loaded through ctypes: the
shared library found, the structs and the functions' signatures declared."""
import ctypes
import os

from . import _location

c_size = ctypes.c_size_t
c_u8p = ctypes.POINTER(ctypes.c_uint8)


class Limits(ctypes.Structure):
    _fields_ = [("frame_pixels", ctypes.c_uint64), ("total_pixels", ctypes.c_uint64),
                ("frames", ctypes.c_uint32), ("comment_bytes", ctypes.c_uint64),
                ("comments", ctypes.c_uint32), ("extension_bytes", ctypes.c_uint64),
                ("extensions", ctypes.c_uint32)]


class Options(ctypes.Structure):
    _fields_ = [("limits", Limits), ("accept_gif87a", ctypes.c_int),
                ("accept_gif89a", ctypes.c_int), ("threads", ctypes.c_uint)]


class Error(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int), ("message", ctypes.c_char_p), ("offset", c_size)]


class Screen(ctypes.Structure):
    _fields_ = [("width", ctypes.c_uint16), ("height", ctypes.c_uint16),
                ("background", ctypes.c_uint8), ("color_bits", ctypes.c_uint8),
                ("aspect_ratio", ctypes.c_uint8), ("global_map", c_u8p),
                ("global_colors", c_size)]


class Info(ctypes.Structure):
    _fields_ = [("screen", Screen), ("signature", ctypes.POINTER(ctypes.c_char)),
                ("signature_size", c_size), ("has_loop_count", ctypes.c_int),
                ("loop_count", ctypes.c_uint16), ("comments", ctypes.c_void_p),
                ("trailing", ctypes.c_void_p), ("frames_read", c_size)]


class FrameInfo(ctypes.Structure):
    _fields_ = [("left", ctypes.c_uint16), ("top", ctypes.c_uint16),
                ("width", ctypes.c_uint16), ("height", ctypes.c_uint16),
                ("interlaced", ctypes.c_int), ("min_code_size", ctypes.c_uint8),
                ("indices", c_u8p), ("indices_size", c_size), ("local_map", c_u8p),
                ("local_colors", c_size), ("has_control", ctypes.c_int),
                ("delay", ctypes.c_uint16), ("disposal", ctypes.c_uint8),
                ("user_input", ctypes.c_int), ("transparent", ctypes.c_int),
                ("extensions", ctypes.c_void_p), ("decoded", c_size), ("cut", ctypes.c_int),
                ("offset", c_size)]


class WriteFrame(ctypes.Structure):
    _fields_ = [("left", ctypes.c_uint16), ("top", ctypes.c_uint16),
                ("width", ctypes.c_uint16), ("height", ctypes.c_uint16),
                ("interlaced", ctypes.c_int), ("indices", c_u8p), ("local_map", c_u8p),
                ("local_colors", c_size), ("has_control", ctypes.c_int),
                ("delay", ctypes.c_uint16), ("disposal", ctypes.c_uint8),
                ("user_input", ctypes.c_int), ("transparent", ctypes.c_int)]


class WriteError(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int), ("message", ctypes.c_char_p), ("frame", c_size)]


P = ctypes.POINTER
VOID = ctypes.c_void_p
# name: (result, arguments)
SIGNATURES = {
    "mirpa_version": (ctypes.c_char_p, []),
    "mirpa_c_interface": (ctypes.c_int, []),
    "mirpa_error_kind_name": (ctypes.c_char_p, [ctypes.c_int]),
    "mirpa_default_options": (None, [P(Options)]),
    "mirpa_read_memory": (VOID, [ctypes.c_char_p, c_size, P(Options)]),
    "mirpa_gif_free": (None, [VOID]),
    "mirpa_gif_frame_count": (c_size, [VOID]),
    "mirpa_gif_frame": (VOID, [VOID, c_size]),
    "mirpa_gif_info": (None, [VOID, P(Info)]),
    "mirpa_gif_error": (ctypes.c_int, [VOID, P(Error)]),
    "mirpa_frame_get": (None, [VOID, P(FrameInfo)]),
    "mirpa_comments_count": (c_size, [VOID]),
    "mirpa_comments_get": (P(ctypes.c_char), [VOID, c_size, P(c_size)]),
    "mirpa_composer_new": (VOID, [P(Screen)]),
    "mirpa_composer_free": (None, [VOID]),
    "mirpa_composer_draw": (VOID, [VOID, VOID, P(Error)]),
    "tolve_writer_new": (VOID, []),
    "tolve_writer_free": (None, [VOID]),
    "tolve_writer_begin": (ctypes.c_int, [VOID, P(Screen), ctypes.c_int, ctypes.c_long]),
    "tolve_writer_comment": (ctypes.c_int, [VOID, ctypes.c_char_p, c_size]),
    "tolve_writer_add": (ctypes.c_int, [VOID, P(WriteFrame), P(WriteError)]),
    "tolve_writer_finish": (ctypes.c_int, [VOID]),
    "tolve_writer_bytes": (VOID, [VOID, P(c_size)]),
    "tolve_write_gif_smaller": (VOID, [VOID, ctypes.c_int, P(WriteError)]),
}


def _load():
    """The library named by GIF87SUITE_LIBRARY, else the one configured at
    install (beside this package's prefix), else the loader's."""
    candidates = [os.environ.get("GIF87SUITE_LIBRARY")]
    if _location.LIBRARY:
        here = os.path.dirname(os.path.abspath(__file__))
        candidates.append(os.path.normpath(os.path.join(here, _location.LIBRARY)))
    candidates.append(_location.LOADER_NAME)
    errors = []
    for name in filter(None, candidates):
        try:
            return ctypes.CDLL(name)
        except OSError as e:
            errors.append(str(e))
    raise ImportError("gif87suite: no library of the C interface found: " + "; ".join(errors))


lib = _load()
for _name, (_result, _arguments) in SIGNATURES.items():
    _function = getattr(lib, _name)
    _function.restype = _result
    _function.argtypes = _arguments

C_INTERFACE = 0
if lib.mirpa_c_interface() != C_INTERFACE:
    raise ImportError(f"gif87suite: the library's C interface is {lib.mirpa_c_interface()}, "
                      f"this module's {C_INTERFACE}")
