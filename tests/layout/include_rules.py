#!/usr/bin/env python3
"""Which folder's code may include which, as README.md's "Layout" states it:
gif/ includes nothing of ours outside it, and inside it no lower layer
includes a higher one (base/, then stream/, then file/, then c/; inside file/ the
reader's parts never include the interface on top of them); platform/
includes nothing of ours; shared/ and each program include gif/,
platform/ and shared/ (and the program its own folder), never another
program's folder, and no host includes the decoder's private header."""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
PROGRAMS = ("cgaview", "vgaview", "converter")
GIF_LAYERS = ("base", "stream", "file", "c")  # each may include itself and those before it
# The whole-file reader's parts below its interface (gif/file/gif_file.h).
FILE_READER_PARTS = ("file_types", "byte_feed", "stream_raster", "frame_raster", "thread_pool",
                     "record_scan")
FILE_INTERFACE = ("gif/file/gif_file.h", "gif/file/gif_writer.h", "gif/gif_file.h", "gif/gif_writer.h")
PRIVATE_DECODER = ("gif/stream/decoder_internal.h", "gif/decoder_internal.h")


def sources(root, folder):
    for base, _, files in os.walk(os.path.join(root, folder)):
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                path = os.path.join(base, name)
                yield os.path.relpath(path, root).replace(os.sep, "/")


def includes(root, path):
    with open(os.path.join(root, path), encoding="utf-8") as f:
        return INCLUDE.findall(f.read())


def ours(include):
    """The top folder of an include of ours, or None for one beside the file."""
    top = include.split("/", 1)[0]
    return top if "/" in include else None


def gif_layer(include):
    """The layer of a gif/ include; a public name (gif/NAME.h) is the
    stream or file header it forwards to."""
    parts = include.split("/")
    if len(parts) >= 3 and parts[1] in GIF_LAYERS:
        return parts[1]
    return None


def problems(root):
    found = []

    def check(path, allowed_tops, extra=lambda inc: None):
        for inc in includes(root, path):
            top = ours(inc)
            if top is None:
                continue
            if not os.path.isdir(os.path.join(root, top)):
                continue  # a system or library header
            if top in allowed_tops:
                why = extra(inc)
                if why:
                    found.append(f"{path}: includes {inc}: {why}")
                continue
            found.append(f"{path}: includes {inc}: {path.split('/')[0]}/ may include "
                         f"{', '.join(t + '/' for t in allowed_tops) or 'nothing of ours'} only")

    for path in sources(root, "gif"):
        layer = path.split("/")[1] if path.count("/") >= 2 else None
        if layer not in GIF_LAYERS:
            found.append(f"{path}: outside the layers {', '.join(GIF_LAYERS)}")
            continue

        def layer_rule(inc, layer=layer, path=path):
            target = gif_layer(inc)
            if target is None:
                return "gif/ itself names its headers by their layer"
            if GIF_LAYERS.index(target) > GIF_LAYERS.index(layer):
                return f"{layer}/ is below {target}/"
            stem = os.path.splitext(os.path.basename(path))[0]
            if layer == "file" and stem in FILE_READER_PARTS and inc in FILE_INTERFACE:
                return "the reader's parts are below its interface"
            return None

        check(path, ("gif",), layer_rule)

    for path in sources(root, "platform"):
        check(path, ("platform",))

    def host_rule(inc):
        return "hosts use the decoder's public headers" if inc in PRIVATE_DECODER else None

    for path in sources(root, "shared"):
        check(path, ("gif", "platform", "shared"), host_rule)
    for program in PROGRAMS:
        for path in sources(root, program):
            check(path, ("gif", "platform", "shared", program), host_rule)
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", required=True, help="the source tree's root")
    args = parser.parse_args()
    found = problems(args.source)
    for line in found:
        print(line)
    checked = sum(1 for folder in ("gif", "platform", "shared") + PROGRAMS
                  for _ in sources(args.source, folder))
    print(f"{checked} files read, {len(found)} includes against the layout")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
