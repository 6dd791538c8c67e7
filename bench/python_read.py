"""The bench line of python_read.sh: for each file, the median wall time of
reading every frame as RGBA arrays, by gif87suite and by Pillow, after
checking that both give the same frames.
    python read NAME ours=X s pillow=Y s ratio=R"""
import os
import statistics
import sys
import time

import numpy as np
from PIL import Image, ImageSequence

import gif87suite

QUICK = os.environ.get("GIF87SUITE_BENCH_QUICK", "") not in ("", "0")
RUNS = 1 if QUICK else 9


def ours(data):
    return [f.rgba for f in gif87suite.read(data).frames]


def pillow(data):
    import io
    with Image.open(io.BytesIO(data)) as image:
        return [np.asarray(f.convert("RGBA")) for f in ImageSequence.Iterator(image)]


def median_time(read, data):
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        read(data)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    for path in sys.argv[1:]:
        name = os.path.splitext(os.path.basename(path))[0]
        with open(path, "rb") as f:
            data = f.read()
        a, b = ours(data), pillow(data)
        if len(a) != len(b) or any(not np.array_equal(x, y) for x, y in zip(a, b)):
            print(f"python read {name}: the frames differ from Pillow's", file=sys.stderr)
            return 1
        t_ours, t_pillow = median_time(ours, data), median_time(pillow, data)
        print(f"python read {name} ours={t_ours:.4f} s pillow={t_pillow:.4f} s "
              f"ratio={t_ours / t_pillow:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
