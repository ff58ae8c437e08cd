#!/usr/bin/env python3
"""Writes the duration of every module in a folder (and its subfolders) as CSV:
file, title, format, channels, positions, subsongs, seconds, whether that is the whole
song. Files that are no module are listed on stderr and left out.

Usage: durations_csv.py FOLDER [OUT.csv]     (standard output without OUT.csv)
"""

import csv
import os
import sys

import songvane

EXTENSIONS = (".xm", ".it", ".s3m", ".mod")


def modules(folder):
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            if name.lower().endswith(EXTENSIONS):
                yield os.path.join(root, name)


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    out = open(argv[2], "w", newline="", encoding="utf-8") if len(argv) == 3 else sys.stdout
    failed = 0
    with out:
        writer = csv.writer(out)
        writer.writerow(["file", "title", "format", "channels", "positions", "subsongs",
                         "seconds", "complete"])
        for path in modules(argv[1]):
            try:
                info = songvane.info(path)
            except songvane.LoadError as error:
                print(f"{path}: {error}", file=sys.stderr)
                failed += 1
                continue
            writer.writerow([os.path.relpath(path, argv[1]), info.title, info.format_id,
                             info.channels, info.length, len(info.subsongs),
                             f"{info.duration:.3f}", "yes" if info.duration_complete else "no"])
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
