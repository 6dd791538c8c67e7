"""The Python module against Pillow: every file of the regression corpus
Pillow reads gives the same RGBA frames, with the differences the decoder's
tests document (tests/decoder/gif_file_test.cpp, ComposedFrames.AsPillowShowsThem);
the fields, the errors, the limits, and files written read back."""
import io
import os
import unittest

import numpy as np
from PIL import Image, ImageSequence

import gif87suite

REGRESSIONS = os.environ["REGRESSIONS_DIR"]


def corpus():
    return sorted(os.path.join(REGRESSIONS, n) for n in os.listdir(REGRESSIONS)
                  if n.endswith(".gif"))


def pillow_frames(path):
    with Image.open(path) as image:
        return [np.asarray(f.convert("RGBA")) for f in ImageSequence.Iterator(image)]


def pillow_reads_as_we_do(gif):
    """Where Pillow differs by rule: frames far out at the end of the
    coordinates (it refuses them as too big), a frame without any map (it
    draws its own grey ramp; we, black)."""
    return all(f.left + f.width <= 16384 and (f.palette is not None or gif.palette is not None)
               for f in gif.frames)


def undrawn(frame, shape):
    """The pixels of a frame its raster did not give, which we leave undrawn
    and Pillow draws in colour 0 (a frame not interlaced)."""
    mask = np.zeros(shape[:2], bool)
    if frame is not None and not frame.complete and not frame.interlaced:
        rows = np.zeros(frame.width * frame.height, bool)
        rows[frame.decoded:] = True
        area = mask[frame.top:frame.top + frame.height, frame.left:frame.left + frame.width]
        area |= rows.reshape(frame.height, frame.width)[:area.shape[0], :area.shape[1]]
    return mask


def same_canvases(test, ours, theirs, background, frame=None):
    """Fully transparent pixels are equal whatever their colour; where ours is
    transparent, Pillow's may be the background colour, opaque, with which it
    starts its canvas, or what it draws where a raster ran short."""
    test.assertEqual(ours.shape, theirs.shape)
    transparent = ours[..., 3] == 0
    equal = np.all(ours == theirs, axis=-1) | (transparent & (theirs[..., 3] == 0))
    equal |= transparent & undrawn(frame, ours.shape)
    if background is not None:
        equal |= transparent & np.all(theirs == np.append(background, 255), axis=-1)
    bad = np.argwhere(~equal)
    test.assertEqual(len(bad), 0, f"first differing pixel {bad[:1]}")


def read_partial(source, **options):
    try:
        return gif87suite.read(source, **options), None
    except gif87suite.GifError as error:
        return error.gif, error


class AsPillow(unittest.TestCase):
    def test_every_corpus_file_pillow_reads(self):
        compared = 0
        for path in corpus():
            with self.subTest(path=os.path.basename(path)):
                gif, error = read_partial(path, indices=True)
                try:
                    theirs = pillow_frames(path)
                except Exception:
                    continue  # Pillow does not read it
                if not pillow_reads_as_we_do(gif):
                    continue
                palette = gif.palette if gif.palette is not None else gif.frames[0].palette
                background = (palette[gif.background]
                              if palette is not None and gif.background < len(palette) else
                              np.zeros(3, np.uint8))
                if error is None:
                    self.assertEqual(len(gif.frames), len(theirs))
                else:
                    # Where our read stops (a byte that starts no block, the
                    # end of a cut file) Pillow may read on: the frames
                    # before it are compared.
                    self.assertLessEqual(len(gif.frames), len(theirs))
                for ours, pillow in zip(gif.frames, theirs):
                    same_canvases(self, ours.rgba, pillow, background, ours)
                compared += 1
        self.assertGreaterEqual(compared, 13)

    def test_delays_loop_and_comments_are_pillows(self):
        frames = [Image.new("P", (16, 12), i) for i in range(4)]
        for f in frames:
            f.putpalette([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255] * 64)
        out = io.BytesIO()
        frames[0].save(out, "GIF", save_all=True, append_images=frames[1:],
                       duration=[10, 20, 30, 40], loop=0, disposal=[1, 2, 3, 1], transparency=0,
                       comment=b"made by pillow")
        data = out.getvalue()
        gif = gif87suite.read(data)
        with Image.open(io.BytesIO(data)) as image:
            self.assertEqual(gif.loop, image.info["loop"])
            self.assertEqual(gif.comments, [image.info["comment"]])
            durations = [f.info["duration"] for f in ImageSequence.Iterator(image)]
        self.assertEqual([f.duration for f in gif.frames], durations)
        self.assertEqual([f.disposal for f in gif.frames], [1, 2, 3, 1])
        self.assertEqual(gif.frames[1].transparency, 0)
        for ours, pillow in zip(gif.frames, pillow_frames(io.BytesIO(data))):
            same_canvases(self, ours.rgba, pillow, None)


class Errors(unittest.TestCase):
    def test_kind_offset_and_the_frames_before(self):
        path = os.path.join(REGRESSIONS, "cut_in_row_3.gif")
        with open(path, "rb") as f:
            data = f.read()
        cases = [
            (b"GIF88a" + bytes(20), {}, "not a GIF", 0),
            (b"GIF87a", {}, "truncated", 6),
            (data, {}, "truncated", len(data)),
        ]
        for source, options, kind, offset in cases:
            with self.subTest(kind=kind, size=len(source)):
                with self.assertRaises(gif87suite.GifError) as caught:
                    gif87suite.read(source, **options)
                self.assertEqual(caught.exception.kind, kind)
                self.assertEqual(caught.exception.offset, offset)
        with self.assertRaises(gif87suite.GifError) as caught:
            gif87suite.read(path)
        cut = caught.exception.gif
        self.assertEqual(len(cut.frames), 2)
        self.assertEqual(cut.frames[0].rgba.shape, (cut.height, cut.width, 4))
        with self.assertRaises(FileNotFoundError):
            gif87suite.read("/nonexistent/file.gif")

    def test_limits(self):
        limits = gif87suite.default_limits()
        self.assertEqual(limits.frame_pixels, 1 << 25)
        path = os.path.join(REGRESSIONS, "cut_in_row_3.gif")
        limits.frame_pixels = 100
        with self.assertRaises(gif87suite.GifError) as caught:
            gif87suite.read(path, limits=limits)
        self.assertEqual(caught.exception.kind, "limit exceeded")
        self.assertEqual(caught.exception.gif.frames, [])


class Write(unittest.TestCase):
    def test_read_frames_write_back_to_the_same_canvases(self):
        compared = 0
        for path in corpus():
            gif, error = read_partial(path, indices=True)
            # A frame its raster did not fill is written whole, its pixels
            # left undrawn drawn once written.
            if (error is not None or not gif.frames or not pillow_reads_as_we_do(gif)
                    or not all(f.complete for f in gif.frames)):
                continue
            with self.subTest(path=os.path.basename(path)):
                data = gif87suite.write(gif.frames, gif.width, gif.height, palette=gif.palette,
                                        loop=gif.loop, comments=gif.comments,
                                        background=gif.background)
                again = gif87suite.read(data, indices=True)
                self.assertEqual(again.loop, gif.loop)
                self.assertEqual(again.comments, gif.comments)
                for a, b in zip(gif.frames, again.frames):
                    np.testing.assert_array_equal(a.rgba, b.rgba)
                    np.testing.assert_array_equal(a.indices, b.indices)
                compared += 1
        self.assertGreater(compared, 5)

    def test_smaller_files_show_the_same_canvases(self):
        compared = 0
        for path in corpus():
            gif, error = read_partial(path)
            if error is not None or not gif.frames:
                continue
            with self.subTest(path=os.path.basename(path)):
                data = gif87suite.smaller(path)
                again = gif87suite.read(data)
                self.assertEqual([f.delay for f in again.frames], [f.delay for f in gif.frames])
                self.assertEqual(again.loop, gif.loop)
                self.assertEqual(again.comments, gif.comments)
                for a, b in zip(gif.frames, again.frames):
                    np.testing.assert_array_equal(a.rgba, b.rgba)
                compared += 1
        self.assertGreater(compared, 5)
        with self.assertRaises(gif87suite.GifError):
            gif87suite.smaller(b"GIF89a\x02\x00")

    def test_indices_and_palettes_as_pillow_reads_them(self):
        palette = np.array([[0, 0, 0], [255, 0, 0], [0, 255, 0], [0, 0, 255]], np.uint8)
        indices = (np.arange(24, dtype=np.uint8) % 4).reshape(4, 6)
        local = np.array([[9, 9, 9], [200, 100, 50]], np.uint8)
        frames = [gif87suite.Frame(indices=indices, delay=5),
                  gif87suite.Frame(left=1, top=1, indices=np.ones((2, 3), np.uint8),
                                   palette=local, transparency=0, interlaced=True)]
        data = gif87suite.write(frames, 6, 4, palette=palette, loop=3, comments=["hi"])
        gif = gif87suite.read(data, indices=True)
        self.assertEqual((gif.loop, gif.comments), (3, [b"hi"]))
        np.testing.assert_array_equal(gif.palette, palette)
        np.testing.assert_array_equal(gif.frames[0].indices, indices)
        np.testing.assert_array_equal(gif.frames[1].palette, local)
        self.assertEqual(gif.frames[1].transparency, 0)
        self.assertTrue(gif.frames[1].interlaced)
        theirs = pillow_frames(io.BytesIO(data))
        for ours, pillow in zip(gif.frames, theirs):
            same_canvases(self, ours.rgba, pillow, palette[0])
        np.testing.assert_array_equal(gif.frames[0].rgba[..., :3], palette[indices])

    def test_refused_frame(self):
        frame = gif87suite.Frame(indices=np.zeros((2, 2), np.uint8),
                                 palette=np.zeros((300, 3), np.uint8))
        with self.assertRaises(gif87suite.GifError) as caught:
            gif87suite.write([frame], 2, 2)
        self.assertEqual((caught.exception.kind, caught.exception.offset), ("bad frame", 0))


if __name__ == "__main__":
    unittest.main()
