#!/usr/bin/python3
"""Writes one face of an OpenType collection (.ttc) as a stand-alone font.

Usage: extract_font_face.py <collection> <family> <output>

The face is the one whose family name (typographic family, or the legacy
family without its weight suffix) equals <family>, e.g. "Noto Sans CJK SC".
The glyph tables are copied as they are, so the step takes well under a
second even for the CJK collections.
"""
import sys

from fontTools.ttLib import TTCollection


def family_names(font):
    name = font["name"]
    names = set()
    for name_id in (16, 1):
        text = name.getDebugName(name_id)
        if text:
            names.add(text)
    return names


def main():
    if len(sys.argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    collection, family, output = sys.argv[1:]
    fonts = TTCollection(collection, lazy=True).fonts
    for font in fonts:
        if any(n == family or n.startswith(family + " ") for n in family_names(font)):
            font.save(output, reorderTables=False)
            return 0
    found = sorted(n for f in fonts for n in family_names(f))
    sys.stderr.write("no face '%s' in %s (faces: %s)\n" % (family, collection, ", ".join(found)))
    return 1


if __name__ == "__main__":
    sys.exit(main())
