#!/usr/bin/env python3
"""Checks the include graph of the tree.

1. Layering: every #include of a file of the tree names a header whose folder
   the table (tools/layering.txt) allows for the file's folder. A quoted
   include is looked up as the compiler looks it up: beside the including
   file first, then from the tree's root (so "../../x/y.h" is the header it
   reaches); an include the check cannot read (a macro, "#include H") is a
   fault of its own.
2. Declarations: a library includes headers only of libraries it declares
   (its own target_link_libraries), and a program or test only of libraries
   it links, directly or through another.

The build's target map (written at configure time by orvo_write_target_map
in cmake/orvo.cmake) gives each target's folder, sources and declared
libraries. Prints every fault and exits 1 when there is one.

    check_includes.py --source DIR --table FILE [--targets FILE]
"""

import argparse
import fnmatch
import os
import re
import sys

CODE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')
COMPUTED_INCLUDE = re.compile(r'^\s*#\s*include\s+([^\s<"].*?)\s*(//.*)?$')
LIBRARY_TYPES = {"STATIC_LIBRARY", "SHARED_LIBRARY", "MODULE_LIBRARY", "OBJECT_LIBRARY", "INTERFACE_LIBRARY"}


def code_files(source):
    """Every code file of the tree, as paths relative to `source`."""
    found = []
    for folder, dirs, files in os.walk(source):
        rel = os.path.relpath(folder, source)
        # Build folders (any holding a CMake cache) and hidden ones are not the tree.
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and not (rel == "." and d == "build")
                         and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt")))
        for f in sorted(files):
            if f.endswith(CODE_SUFFIXES):
                found.append(os.path.normpath(os.path.join(rel, f)))
    return found


def in_tree(source, rel):
    """`rel` made plain when it names a file of the tree, else None."""
    rel = os.path.normpath(rel)
    if os.path.isabs(rel) or rel == ".." or rel.startswith("../"):
        return None
    return rel if os.path.isfile(os.path.join(source, rel)) else None


def resolve(source, path, written, quoted):
    """The file of the tree an include names, as the compiler finds it: a
    quoted one beside the including file first; then from the root."""
    if quoted:
        beside = in_tree(source, os.path.join(os.path.dirname(path), written))
        if beside:
            return beside
    return in_tree(source, written)


def read_includes(source, path):
    """(line number, included path) of each #include that names a file of
    the tree, and (line number, text) of each include naming no header as
    written."""
    out, computed = [], []
    with open(os.path.join(source, path), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                header = resolve(source, path, m.group(1), line[m.start(1) - 1] == '"')
                if header:
                    out.append((number, header))
                continue
            m = COMPUTED_INCLUDE.match(line)
            if m:
                computed.append((number, m.group(1)))
    return out, computed


def pattern_matches(pattern, folder):
    if pattern == "**":
        return True
    if pattern.endswith("/**"):
        base = pattern[:-3]
        return folder == base or folder.startswith(base + "/")
    return folder == pattern


def where_matches(where, path):
    """Whether a rule's "where" (a folder pattern, possibly followed by a
    file-name pattern such as "*_test.cpp") covers the file `path`."""
    folder, name = os.path.dirname(path), os.path.basename(path)
    head, _, last = where.rpartition("/")
    if head and "*" in last and last != "**":
        return pattern_matches(head, folder) and fnmatch.fnmatchcase(name, last)
    return pattern_matches(where, folder)


def allows(patterns, folder):
    """The last of `patterns` that matches `folder` decides; "!x" refuses."""
    verdict = False
    for p in patterns:
        refuse = p.startswith("!")
        if pattern_matches(p[1:] if refuse else p, folder):
            verdict = not refuse
    return verdict


def read_table(path):
    rules = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if line[0] in " \t":
                if not rules:
                    sys.exit(f"{path}:{number}: a continued line without a rule above it")
                rules[-1][1].extend(words)
                continue
            if len(words) < 2:
                sys.exit(f"{path}:{number}: a rule needs a folder pattern and what it may include")
            rules.append((words[0], words[1:], number))
    return rules


def check_layering(source, table_path, files, includes):
    rules = read_table(table_path)
    table_path = os.path.relpath(table_path, source)
    faults = []
    for path in files:
        folder = os.path.dirname(path)
        rule = next((r for r in rules if where_matches(r[0], path)), None)
        for number, header in includes[path]:
            target = os.path.dirname(header)
            if target == folder:
                continue
            if rule is None:
                faults.append(f"{path}:{number}: includes {header}, but no rule of {table_path} covers {path}")
            elif not allows(rule[1], target):
                faults.append(f"{path}:{number}: includes {header}: {target}/ is not allowed for {folder}/ "
                              f"(rule '{rule[0]}' at {table_path}:{rule[2]})")
    return faults


def read_targets(path):
    """name -> (type, folder, sources, declared libraries)."""
    targets = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 5:
                continue
            name, kind, folder, sources, links = fields
            # Private dependencies of a static library show as $<LINK_ONLY:x>.
            libs = [re.sub(r"^\$<LINK_ONLY:(.*)>$", r"\1", x) for x in links.split(";") if x]
            targets[name] = (kind, os.path.normpath(folder), [os.path.normpath(s) for s in sources.split(";") if s],
                             libs)
    return targets


def check_declarations(targets, files, includes):
    owners = {}  # folder -> libraries built from it
    for name, (kind, folder, _, _) in targets.items():
        if kind in LIBRARY_TYPES:
            owners.setdefault(folder, set()).add(name)

    def closure(name, seen):
        for lib in targets.get(name, (None, None, None, []))[3]:
            if lib in targets and lib not in seen:
                seen.add(lib)
                closure(lib, seen)
        return seen

    transitive = {}

    def reach(path, stack=()):
        # Every file of the tree that `path` includes, directly or not.
        if path not in transitive:
            out = set()
            for _, header in includes.get(path, []):
                if header not in stack:
                    out.add(header)
                    out |= reach(header, stack + (path,))
            transitive[path] = out
        return transitive[path]

    def owners_of(header):
        return owners.get(os.path.dirname(header), set())

    faults = []
    # A header belongs to the libraries of its folder whose sources include
    # it (directly or through other headers of the folder); one that only
    # tests include is a test helper, checked with the programs below.
    users = {}
    for name, (kind, folder, sources, libs) in targets.items():
        if kind in LIBRARY_TYPES:
            for path in sources:
                for header in reach(path):
                    if os.path.dirname(header) == folder:
                        users.setdefault(header, set()).add(name)

    def declared(libraries):
        out = set(libraries)
        for lib in libraries:
            out |= set(targets[lib][3])
        return out

    for name, (kind, folder, sources, libs) in sorted(targets.items()):
        if kind in LIBRARY_TYPES:
            for path in sources:
                for number, header in includes.get(path, []):
                    wanted = owners_of(header)
                    if wanted and not wanted & declared({name}):
                        faults.append(f"{path}:{number}: includes {header}, but {name} does not declare "
                                      f"{' or '.join(sorted(wanted))}")
        elif kind == "EXECUTABLE" and not name.endswith("_fuzz"):
            # (A fuzz target compiles the sources it reads itself, without
            # the shared libraries that own them, so it declares no link.)
            linked = closure(name, set())
            for path in sources:
                for header in sorted(reach(path)):
                    wanted = owners_of(header)
                    if wanted and not wanted & linked:
                        faults.append(f"{path}: includes {header} (directly or not), but {name} does not link "
                                      f"{' or '.join(sorted(wanted))}")
    for header, libraries in sorted(users.items()):
        for number, included in includes.get(header, []):
            wanted = owners_of(included)
            if wanted and not wanted & declared(libraries):
                faults.append(f"{header}:{number}: includes {included}, but {' or '.join(sorted(libraries))} "
                              f"does not declare {' or '.join(sorted(wanted))}")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--table", required=True)
    parser.add_argument("--targets")
    args = parser.parse_args()
    files = code_files(args.source)
    includes, faults = {}, []
    for f in files:
        includes[f], computed = read_includes(args.source, f)
        faults += [f"{f}:{number}: includes {text}, a name the check cannot follow: name the header itself"
                   for number, text in computed]
    table = os.path.relpath(args.table, args.source)
    faults += check_layering(args.source, os.path.join(args.source, table), files, includes)
    if args.targets:
        faults += check_declarations(read_targets(args.targets), files, includes)
    for fault in faults:
        print(fault)
    edges = sum(len(v) for v in includes.values())
    print(f"{len(files)} files, {edges} includes of the tree: {len(faults)} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
