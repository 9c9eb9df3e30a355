#!/usr/bin/python3
"""Every item with an id carries the same text as its objectName.

Usage: check-objectnames.py FILE.qml...; prints each id without its objectName
and exits 1 when there is one.
"""
import re
import sys

ID = re.compile(r'^\s*id\s*:\s*([A-Za-z_][A-Za-z0-9_]*)\s*;?\s*$', re.MULTILINE)


def missing(path):
    with open(path, encoding='utf-8') as f:
        text = f.read()
    for match in ID.finditer(text):
        name = match.group(1)
        # The objectName belongs to the same object: the lines after the id, up to
        # the first nested object or the end of this one.
        rest = text[match.end():]
        block = re.split(r'\{|\}', rest, maxsplit=1)[0]
        if not re.search(r'^\s*objectName\s*:\s*"%s"' % re.escape(name), block, re.MULTILINE):
            line = text.count('\n', 0, match.start()) + 1
            yield '%s:%d: id %s has no objectName "%s"' % (path, line, name, name)


def main():
    findings = [finding for path in sys.argv[1:] for finding in missing(path)]
    for finding in findings:
        print(finding)
    return 1 if findings else 0


if __name__ == '__main__':
    sys.exit(main())
