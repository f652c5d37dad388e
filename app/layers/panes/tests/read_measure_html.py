#!/usr/bin/env python3
"""Reads a measurement page as a browser's parser does: every element that is opened is closed in
order (void elements aside), and each table row is printed as its cells' texts, tab-separated, one
row a line. Exits with 1 and says why when the page is not well formed."""
import sys
from html.parser import HTMLParser

VOID = {"br", "meta", "img", "hr", "input", "link"}


class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open = []
        self.rows = []
        self.cell = None
        self.errors = []

    def handle_starttag(self, tag, attrs):
        if tag in VOID:
            return
        self.open.append(tag)
        if tag == "tr":
            self.rows.append([])
        elif tag in ("td", "th"):
            if not self.rows or "tr" not in self.open:
                self.errors.append("a cell outside a row")
            self.cell = []

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.open or self.open[-1] != tag:
            self.errors.append("</%s> closes %s" % (tag, self.open[-1] if self.open else "nothing"))
            return
        self.open.pop()
        if tag in ("td", "th"):
            self.rows[-1].append("".join(self.cell).strip())
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell.append(data)


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        text = f.read()
    page = Page()
    page.feed(text)
    page.close()
    if page.open:
        page.errors.append("left open: " + " ".join(page.open))
    if page.errors:
        sys.stderr.write("\n".join(page.errors) + "\n")
        return 1
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        for row in page.rows:
            out.write("\t".join(row) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
