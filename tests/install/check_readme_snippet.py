#!/usr/bin/python3
"""The README quotes the example host app: the code between the example's markers and the README's
code block between its markers must agree byte for byte, so the README's program is the one that the
install test builds and runs.

    check_readme_snippet.py SOURCE_DIR
"""

import os
import sys

EXAMPLE_BEGIN, EXAMPLE_END = "// README snippet begins\n", "// README snippet ends\n"
README_BEGIN = "<!-- examples/host_app/main.cpp, between its markers -->\n```cpp\n"
README_END = "```\n<!-- end of examples/host_app/main.cpp -->\n"


def between(text, begin, end, where):
    if text.count(begin) != 1 or text.count(end) != 1:
        raise SystemExit(f"{where}: the markers {begin.strip()!r} and {end.strip()!r} must stand once each")
    start = text.index(begin) + len(begin)
    stop = text.index(end)
    if stop < start:
        raise SystemExit(f"{where}: the end marker comes first")
    return text[start:stop]


def main():
    source = sys.argv[1]
    with open(os.path.join(source, "examples/host_app/main.cpp"), encoding="utf-8") as f:
        example = between(f.read(), EXAMPLE_BEGIN, EXAMPLE_END, "examples/host_app/main.cpp")
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        quoted = between(f.read(), README_BEGIN, README_END, "README.md")
    if example != quoted:
        example_lines, quoted_lines = example.splitlines(), quoted.splitlines()
        for number, (a, b) in enumerate(zip(example_lines, quoted_lines), 1):
            if a != b:
                raise SystemExit(f"line {number} of the quote differs:\n  example: {a!r}\n  README:  {b!r}")
        raise SystemExit(f"the quote has {len(quoted_lines)} lines, the example {len(example_lines)}")
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
