#!/usr/bin/python3
"""Every relative link in README.md and docs/*.md leads somewhere: the file
exists, and an #anchor names a heading of that file, spelled the way GitHub
makes heading anchors. Links to other sites are not followed.

usage: links.py <source dir>
"""
import glob
import os
import re
import sys

LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(([^()\s]+)\)")


def prose(text):
    """The lines outside fenced code blocks."""
    fenced = False
    for line in text.splitlines():
        if line.lstrip().startswith("```"):
            fenced = not fenced
            continue
        if not fenced:
            yield line


def anchors(path):
    """The anchors of a Markdown file's headings, as GitHub makes them."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    seen = {}
    result = set()
    for line in prose(text):
        heading = re.match(r"#{1,6}\s+(.*?)\s*#*\s*$", line)
        if not heading:
            continue
        title = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading.group(1))  # a link's text
        slug = re.sub(r"[^\w\- ]", "", title.lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        result.add(slug if count == 0 else "%s-%d" % (slug, count))
    return result


def broken_links(source):
    pages = [os.path.join(source, "README.md")] + sorted(glob.glob(os.path.join(source, "docs", "*.md")))
    problems = []
    for page in pages:
        with open(page, encoding="utf-8") as f:
            text = f.read()
        for number, line in enumerate(prose(text), 1):
            line = re.sub(r"`[^`]*`", "", line)
            for target in LINK.findall(line):
                if re.match(r"[a-z][a-z0-9+.-]*:", target):
                    continue  # another site, or mail
                path, _, anchor = target.partition("#")
                where = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
                name = "%s: %s" % (os.path.relpath(page, source), target)
                if not os.path.exists(where):
                    problems.append(name + ": no such file")
                elif anchor and (not where.endswith(".md") or anchor not in anchors(where)):
                    problems.append(name + ": no such heading")
    return problems


if __name__ == "__main__":
    found = broken_links(sys.argv[1])
    for problem in found:
        print(problem)
    sys.exit(1 if found else 0)
