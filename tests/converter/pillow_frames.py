"""Prints how Pillow reads a GIF file, one line per frame: duration, disposal,
transparency and a digest of the frame as shown (RGBA, after the earlier
frames' disposal), then a line with the loop count and the comment."""
import hashlib
import sys

from PIL import Image

image = Image.open(sys.argv[1])
for i in range(image.n_frames):
    image.seek(i)
    shown = hashlib.sha256(image.convert("RGBA").tobytes()).hexdigest()[:16]
    print(i, image.info.get("duration"), image.disposal_method,
          image.info.get("transparency"), shown)
print("loop", image.info.get("loop"), "comment", image.info.get("comment"))
