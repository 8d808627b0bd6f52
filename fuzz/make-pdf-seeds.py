#!/usr/bin/env python3
"""Writes the PDF fuzzer's first inputs: one sound page, and pages built to hurt a reader (a huge page,
a picture that claims a huge size, a drawing that refers to itself, a pattern of tiny tiles over a large
page, a page whose words unpack to a hundred megabytes, a broken cross-reference table)."""
import os
import sys
import zlib


def pdf(objects, root=1):
    """A PDF of `objects` (the bodies of objects 1..n, as bytes) with a correct cross-reference table."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, root, xref)
    return bytes(out)


def stream(dictionary, data, compress=False):
    if compress:
        data = zlib.compress(data, 9)
        dictionary += b" /Filter /FlateDecode"
    return b"<< %s /Length %d >>\nstream\n" % (dictionary, len(data)) + data + b"\nendstream"


def page(media_box, contents, resources=b"<< >>"):
    return [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [%s] /Contents 4 0 R /Resources %s >>" % (media_box, resources),
        contents,
    ]


def seeds():
    yield "sound", pdf(page(b"0 0 200 100", stream(b"", b"1 0 0 rg 10 10 180 80 re f")))
    yield "huge-page", pdf(page(b"0 0 14400 14400", stream(b"", b"0 0 1 rg 0 0 14400 14400 re f")))
    yield "enormous-page", pdf(page(b"0 0 10000000 10000000", stream(b"", b"0 0 10000000 10000000 re f")))
    yield "inverted-page", pdf(page(b"0 0 -1e30 1e30", stream(b"", b"0 0 1 1 re f")))
    # A picture that claims 32000 × 32000 pixels and brings a few bytes of them.
    objects = page(b"0 0 100 100", stream(b"", b"q 100 0 0 100 0 0 cm /Im Do Q"),
                   b"<< /XObject << /Im 5 0 R >> >>")
    objects.append(stream(b"/Type /XObject /Subtype /Image /Width 32000 /Height 32000 /ColorSpace /DeviceRGB "
                          b"/BitsPerComponent 8", b"\x00" * 64, compress=True))
    yield "huge-picture", pdf(objects)
    # A drawing that draws itself.
    objects = page(b"0 0 100 100", stream(b"", b"/F Do"), b"<< /XObject << /F 5 0 R >> >>")
    objects.append(stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /F 5 0 R >> >>",
                          b"0.5 0 0 0.5 10 10 cm /F Do"))
    yield "self-drawing", pdf(objects)
    # Tiles a thousandth of a point wide over a large page.
    objects = page(b"0 0 3000 3000", stream(b"", b"/Pattern cs /P scn 0 0 3000 3000 re f"),
                   b"<< /Pattern << /P 5 0 R >> >>")
    objects.append(stream(b"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 0.001 0.001] "
                          b"/XStep 0.001 /YStep 0.001 /Resources << >>", b"0 0 0.001 0.001 re f"))
    yield "tiny-tiles", pdf(objects)
    # Words that unpack to a hundred megabytes.
    yield "unpacks-large", pdf(page(b"0 0 100 100", stream(b"", b" " * (100 << 20), compress=True)))
    # Pages that hold each other.
    yield "page-loop", pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
    ])
    broken = bytearray(pdf(page(b"0 0 200 100", stream(b"", b"0 g 10 10 50 50 re f"))))
    at = broken.rfind(b"startxref\n") + len(b"startxref\n")
    broken[at:at + 3] = b"999"
    yield "broken-xref", bytes(broken)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(folder, name + ".pdf"), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
