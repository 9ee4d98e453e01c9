#!/usr/bin/env python3
"""Shows that the one-way check refuses a hand hex codec, a literal exit
code and a hand path or key join, and lets their one ways (and what only
looks like them) pass: a small tree of its own, made in a temporary folder,
with one planted line at a time.

    check_one_way_test.py --check tools/check_one_way.py
"""

import argparse
import os
import subprocess
import sys
import tempfile

# (file, the planted line, the rule that refuses it or None)
CASES = [
    # hex: the library's base-16 conversions, scanf, bytes by printf, the
    # digits spelled out, a digit's value by hand; in tests too
    ("platform/base/files/planted.cpp", "auto v = std::strtoul(s.c_str(), nullptr, 16);", "hex"),
    ("platform/desktop/ui/planted.cpp", "auto r = std::from_chars(s.data() + 2, s.data() + s.size(), u, 16);", "hex"),
    ("album/ui/planted_test.cpp", "v.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));", "hex"),
    ("tools/desktop/planted.cpp", '(void)std::sscanf(version.c_str(), "%x.%x", &major, &minor);', "hex"),
    ("conduits/expense/planted_test.cpp", 'std::snprintf(two, sizeof two, "%02x", c), hex += two;', "hex"),
    ("postoffice/storage/planted_test.cpp", 'static const char* d = "0123456789abcdef";', "hex"),
    ("converters/audio/planted_test_support.h", "const int v = std::toupper(c) - 'A' + 10;", "hex"),
    ("album/model/planted.cpp", "int d = text::HexDigit(s[i]);", "hex"),
    ("album/model/planted.cpp", "if (text::HexDigit(s[i]) < 0) return def;", None),
    ("tools/poctl/planted.cpp", 'std::printf("0x%08X\\n", code);', None),
    ("mail/framework/planted_test.cpp", 'const std::string p40 = "0123456789abcdefghijklmnopqrstuvwxyzABCD";', None),
    ("platform/base/text/planted.cpp", "out += static_cast<char>(HexDigit(a) * 16 + HexDigit(b));", None),
    ("platform/base/files/planted.cpp", "// std::strtoul(s.c_str(), nullptr, 16) was here", None),
    # exit: a number for an exit code in a program's code; 0 in a main
    # file is success, and tests speak to their own children
    ("tools/vimpo/vimpo_main.cpp", "    return refused.empty() ? 0 : 1;", "exit"),
    ("tools/desktop/orvo_desktop_main.cpp", "        return 1;", "exit"),
    ("tools/desktop/orvo_desktop_main.cpp", "    return FAILED(hr) ? 1 : 0;", "exit"),
    ("album/ui/planted.cpp", "    std::exit(2);", "exit"),
    ("platform/desktop/ui/planted.cpp", "    ::_exit(130);", "exit"),
    ("tools/vimpo/vimpo_main.cpp", "    return 0;", None),
    ("tools/vimpo/vimpo_main.cpp", "    return refused.empty() ? cmdline::kExitOk : cmdline::kExitRefused;", None),
    ("album/ui/planted.cpp", "    return 1;", None),
    ("platform/base/files/planted_test.cpp", "        ::_exit(3);", None),
    # join: a "\" added to a text, a "/" added to a path by its name
    ("album/ui/about_box.cpp", '    if (!text::IsSeparator(folder->back())) *folder += "\\\\";', "join"),
    ("platform/standins/pictoreg/planted.cpp", '    return std::string(kDesktopKey) + "\\\\" + title;', "join"),
    ("platform/desktop/com/planted.cpp", '    b.SetString(key + "\\\\FLAGS", "", "0");', "join"),
    ("platform/desktop/com/planted.cpp", '    return ClassesKey("TypeLib\\\\" + GuidText(libid));', "join"),
    ("platform/base/cabinet/planted.cpp", '            path += "/" + parts[i];', "join"),
    ("album/ui/planted.cpp", '        session_.UserTempFolder += "/Backup";', "join"),
    ("tools/make-disc/planted.cpp", '    return "ISLite/" + folder + "/Disk1/setup.exe";', "join"),
    ("platform/desktop/ui/planted.cpp", '    return "index=" + std::to_string(i) + "/" + std::to_string(n);', None),
    ("tools/mailhost/planted.cpp", '            out += "\\\\n";', None),
    ("platform/desktop/registry/registry.cpp", "    if (!key.empty()) key += '\\\\';", None),
    ("tools/poctl/planted_test.cpp", '    return path_ + "/" + name;', None),
    ("platform/base/files/planted.cpp", '    const char* script = R"(path + "/" + name)";', None),
]


def run_check(check, source):
    r = subprocess.run([sys.executable, check, "--source", source], capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", required=True)
    args = parser.parse_args()
    failures = []
    with tempfile.TemporaryDirectory() as source:
        os.makedirs(os.path.join(source, "album"))
        with open(os.path.join(source, "album", "album.cpp"), "w") as f:
            f.write("int Album() { return 1; }\n")
        code, out = run_check(args.check, source)
        if code != 0:
            failures.append(f"the tree without a planted line fails:\n{out}")
        for path, line, rule in CASES:
            planted = os.path.join(source, path)
            os.makedirs(os.path.dirname(planted), exist_ok=True)
            with open(planted, "w") as f:
                f.write(f"void Planted() {{\n{line}\n}}\n")
            code, out = run_check(args.check, source)
            os.remove(planted)
            if rule and (code != 1 or f"{path}:2: {rule}:" not in out):
                failures.append(f"{path}: {line!r} is not refused as {rule}:\n{out}")
            if not rule and code != 0:
                failures.append(f"{path}: {line!r} is refused:\n{out}")
    for f in failures:
        print(f)
    print(f"{len(CASES)} planted lines: {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
