#!/usr/bin/python3
"""Makes the JPEG fixtures in tests/data/images/ (run once; the files are committed).

Written with Pillow (python3-pil) and this script's own commands, recorded with Pillow's version
in tests/data/images/README.md. The PNG, GIF and BMP images of the tests are made by the tests
themselves; a JPEG needs an encoder, so these two small ones are kept as files:
photo.jpg, 48 x 32 pixels, baseline, JFIF density 72 dpi;
progressive.jpg, 40 x 20 pixels, progressive (SOF2), JFIF density 118 dots per centimetre
(about 300 dpi), so that a reader must convert centimetres.
"""
import os

import PIL
from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "data", "images")


def gradient(width, height):
    image = Image.new("RGB", (width, height))
    image.putdata([(x * 255 // width, y * 255 // height, 128) for y in range(height) for x in range(width)])
    return image


def main():
    os.makedirs(OUT, exist_ok=True)
    gradient(48, 32).save(os.path.join(OUT, "photo.jpg"), "JPEG", quality=80, dpi=(72, 72))
    # Pillow writes JFIF units 1 (dpi) from dpi=; the centimetre unit is set in the header.
    path = os.path.join(OUT, "progressive.jpg")
    gradient(40, 20).save(path, "JPEG", quality=80, progressive=True, dpi=(300, 300))
    data = bytearray(open(path, "rb").read())
    at = data.index(b"JFIF\0")
    data[at + 7] = 2  # units: dots per centimetre
    data[at + 8:at + 12] = (118).to_bytes(2, "big") * 2
    open(path, "wb").write(bytes(data))
    with open(os.path.join(OUT, "README.md"), "w") as readme:
        readme.write("# Image fixtures\n\n"
                     "Made by `scripts/make-image-fixtures.py` with Pillow %s (python3-pil):\n\n"
                     "- photo.jpg: 48 x 32 pixels, baseline JPEG, JFIF density 72 dpi.\n"
                     "- progressive.jpg: 40 x 20 pixels, progressive JPEG (SOF2), JFIF density "
                     "118 dots per centimetre (299.72 dpi).\n" % PIL.__version__)


if __name__ == "__main__":
    main()
