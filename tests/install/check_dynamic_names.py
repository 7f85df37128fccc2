#!/usr/bin/python3
"""What the libraries' dynamic symbol tables offer a host app, judged from the built libraries and
the installed headers:
- every name of the interface (version QOR_<major>) is made of names the installed headers' code
  uses (the class or function and, for a member, the member);
- every other name (version QOR_<major>_PRIVATE) is one that another library of the system needs;
- no name is exported without one of these versions;
- no library calls a function it defines itself through its procedure linkage table, where a host's
  function of the same name could take the call.

    check_dynamic_names.py BUILD_DIR MAJOR NAME=LIBRARY...
"""

import re
import subprocess
import sys
import tempfile

SPECIAL = re.compile(r"^(typeinfo name for |typeinfo for |vtable for |VTT for |construction vtable for "
                     r"|non-virtual thunk to |virtual thunk to |covariant return thunk to )")
OURS = re.compile(r"^(qor::v2|platform::qor_v2)::")


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def header_words(build_dir):
    """The names used by the code of the installed headers (comments dropped), the classes they
    define, and the namespaces they open."""
    with tempfile.TemporaryDirectory() as prefix:
        run("cmake", "--install", build_dir, "--prefix", prefix)
        words, classes, namespaces = set(), set(), set()
        headers = run("find", f"{prefix}/include", "-name", "*.h").split()
        for header in headers:
            with open(header, encoding="utf-8") as f:
                text = f.read()
            text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
            text = re.sub(r"//[^\n]*", " ", text)
            words.update(re.findall(r"[A-Za-z_][A-Za-z0-9_]*", text))
            classes.update(re.findall(r"\b(?:class|struct)\s+(?:[A-Z_]+_EXPORT\s+)?(\w+)\s*(?:final\s*)?[:{]", text))
            for opened in re.findall(r"\bnamespace\s+([\w:]+)", text):
                namespaces.update(opened.split("::"))
    if not headers:
        sys.exit("no header installed")
    return words, classes, namespaces - {"qor", "v2", "platform", "qor_v2", "inline"}


def qualified_names(demangled):
    """The scopes and name of a demangled symbol, up to its parameters, without template arguments."""
    name = SPECIAL.sub("", demangled)
    name = re.sub(r"-in-.*$", "", name)  # construction vtable for X-in-Y
    depth, kept = 0, ""
    for c in name:
        if c in "<([":
            if c == "(" and depth == 0:
                break
            depth += 1
        elif c in ">)]":
            depth -= 1
        elif depth == 0:
            kept += c
    names = OURS.sub("", kept).split("::")
    return [p.lstrip("~") for p in names if not p.startswith("operator")]


def dynamic_symbols(library, option):
    out = run("nm", "-D", option, library)
    for line in out.splitlines():
        fields = line.split()
        yield fields[-2] if len(fields) > 2 else "U", fields[-1]


def demangle(names):
    if not names:
        return []
    return run("c++filt", *names).splitlines()


def main():
    build_dir, major = sys.argv[1], sys.argv[2]
    libraries = dict(entry.split("=", 1) for entry in sys.argv[3:])
    words, classes, namespaces = header_words(build_dir)
    public_tag, private_tag = f"QOR_{major}", f"QOR_{major}_PRIVATE"
    needed = {}
    for name, path in libraries.items():
        needed[name] = {symbol.split("@")[0] for kind, symbol in dynamic_symbols(path, "--undefined-only")}
    failures = []
    for name, path in libraries.items():
        public, private = [], []
        for kind, symbol in dynamic_symbols(path, "--defined-only"):
            base, _, version = symbol.partition("@")
            version = version.lstrip("@")
            if kind == "A" and base in (public_tag, private_tag):
                continue  # the version definitions themselves
            if version == public_tag:
                public.append(base)
            elif version == private_tag:
                private.append(base)
            else:
                failures.append(f"{name} exports {base} with version '{version}'")
        for mangled, demangled in zip(public, demangle(public)):
            if not OURS.match(SPECIAL.sub("", demangled)):
                failures.append(f"{name} exports {demangled}, not a name of the system")
                continue
            names = qualified_names(demangled)
            unknown = [p for p in names if p and p not in words]
            if unknown:
                failures.append(f"{name} exports {demangled}: no installed header declares {', '.join(unknown)}")
                continue
            # A member, or a class's type information or vtable: an installed header defines the class.
            while len(names) > 1 and names[0] in namespaces:
                names = names[1:]
            if (len(names) > 1 or SPECIAL.match(demangled)) and names[0] not in classes:
                failures.append(f"{name} exports {demangled}: no installed header defines {names[0]}")
        others = set().union(*(needed[o] for o in libraries if o != name))
        for mangled, demangled in zip(private, demangle(private)):
            if mangled not in others:
                failures.append(f"{name} exports {demangled} privately, which no other library needs")
        own = {symbol.split("@")[0] for kind, symbol in dynamic_symbols(path, "--defined-only")}
        for line in run("readelf", "-rW", path).splitlines():
            fields = line.split()
            if len(fields) > 4 and fields[2] == "R_X86_64_JUMP_SLOT" and fields[4].split("@")[0] in own:
                failures.append(f"{name} calls its own {demangle([fields[4].split('@')[0]])[0]} through the PLT")
        print(f"{name}: {len(public)} names of the interface, {len(private)} shared with the other libraries")
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
