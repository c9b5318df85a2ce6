#!/usr/bin/env python3
"""Builds the manuals in resources/help from their text sources.

The sources (resources/help/source/*.txt) use a small markup: "# " a chapter,
"## " a section, "- " a list item, lines indented by four blanks are shown
as code, an empty line ends a paragraph.  The output is a plain PDF (A4,
the standard Helvetica and Courier fonts), written beside the sources'
folder.  The build does not need this script: the PDFs are committed.

    python3 scripts/make_manuals.py
"""
import pathlib
import sys
import textwrap

ROOT = pathlib.Path(__file__).resolve().parent.parent / "resources" / "help"
PAGE_W, PAGE_H = 595, 842
MARGIN = 56
BODY = 10.5


def esc(s):
    return s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def width_chars(size, mono=False):
    # Helvetica averages about half an em per character of running text.
    per = 0.6 if mono else 0.5
    return int((PAGE_W - 2 * MARGIN) / (size * per))


class Pdf:
    def __init__(self, title):
        self.title = title
        self.pages = []
        self.ops = []
        self.y = PAGE_H - MARGIN
        self.page_no = 0
        self.new_page()

    def new_page(self):
        if self.ops:
            self.finish_page()
        self.ops = []
        self.page_no += 1
        self.y = PAGE_H - MARGIN

    def finish_page(self):
        self.ops.append("BT /F1 8 Tf %d %d Td (%s - %d) Tj ET" % (MARGIN, 30, esc(self.title), self.page_no))
        self.pages.append("\n".join(self.ops))

    def line(self, text, font="F1", size=BODY, lead=None, indent=0):
        lead = lead or size * 1.4
        if self.y - lead < MARGIN:
            self.new_page()
        self.y -= lead
        self.ops.append("BT /%s %.1f Tf %d %.1f Td (%s) Tj ET" % (font, size, MARGIN + indent, self.y, esc(text)))

    def space(self, h):
        self.y -= h

    def paragraph(self, text, font="F1", size=BODY, indent=0, first=""):
        wrap = width_chars(size) - indent // 5
        lines = textwrap.wrap(text, wrap) or [""]
        for i, l in enumerate(lines):
            self.line((first if i == 0 else " " * len(first)) + l, font, size, indent=indent)

    def save(self, path):
        self.finish_page()
        objs = []
        objs.append("<< /Type /Catalog /Pages 2 0 R >>")
        kids = " ".join("%d 0 R" % (6 + 2 * i) for i in range(len(self.pages)))
        objs.append("<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, len(self.pages)))
        objs.append("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
        objs.append("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>")
        objs.append("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>")
        for i, content in enumerate(self.pages):
            data = content.encode("cp1252", "replace")
            objs.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] "
                        "/Resources << /Font << /F1 3 0 R /F2 4 0 R /F3 5 0 R >> >> /Contents %d 0 R >>"
                        % (PAGE_W, PAGE_H, 7 + 2 * i))
            objs.append((data, "<< /Length %d >>" % len(data)))
        out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for n, o in enumerate(objs, 1):
            offsets.append(len(out))
            if isinstance(o, tuple):
                out += ("%d 0 obj\n%s\nstream\n" % (n, o[1])).encode() + o[0] + b"\nendstream\nendobj\n"
            else:
                out += ("%d 0 obj\n%s\nendobj\n" % (n, o)).encode()
        xref = len(out)
        out += ("xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)).encode()
        for off in offsets:
            out += ("%010d 00000 n \n" % off).encode()
        out += ("trailer\n<< /Size %d /Root 1 0 R /Info << /Title (%s) /Producer (make_manuals.py) >> >>\n"
                "startxref\n%d\n%%%%EOF\n" % (len(objs) + 1, esc(self.title), xref)).encode()
        path.write_bytes(bytes(out))


def build(source, target):
    lines = source.read_text(encoding="utf-8").splitlines()
    title = lines[0].lstrip("# ").strip()
    pdf = Pdf(title)
    para = []

    def flush():
        if para:
            pdf.paragraph(" ".join(para))
            pdf.space(4)
            para.clear()

    for raw in lines:
        if raw.startswith("# "):
            flush()
            if pdf.y < PAGE_H - MARGIN - 1:
                pdf.new_page()
            pdf.line(raw[2:].strip(), "F2", 18, 26)
            pdf.space(6)
        elif raw.startswith("## "):
            flush()
            pdf.space(6)
            pdf.line(raw[3:].strip(), "F2", 12.5, 18)
            pdf.space(2)
        elif raw.startswith("    "):
            flush()
            pdf.line(raw[4:], "F3", 9.5, 12.5, indent=14)
        elif raw.startswith("- "):
            flush()
            pdf.paragraph(raw[2:].strip(), indent=10, first="- ")
        elif not raw.strip():
            flush()
        else:
            para.append(raw.strip())
    flush()
    pdf.save(target)


def main():
    made = 0
    for src in sorted((ROOT / "source").glob("*.txt")):
        build(src, ROOT / (src.stem + ".pdf"))
        made += 1
        # The "Online Help" entry opens the user manual under its own name.
        if src.stem == "Quorvane2_UserManualEnglish":
            build(src, ROOT / "Quorvane2_Help.pdf")
            made += 1
    print("%d manuals written to %s" % (made, ROOT))
    return 0 if made else 1


if __name__ == "__main__":
    sys.exit(main())
