// Pictures for the PCX reader's tests and benchmark: pages drawn by Pillow,
// coded by netpbm (ppmtopcx) and by Pillow's Group 3 TIFF writer (modified
// Huffman, rows byte-aligned, no end-of-line codes), and the fax header a
// gateway puts in front of Group 3 lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/testing/testing.h"

namespace orvo::postoffice::testsupport {

// Draws a page of `width` x `height` into `folder`: page.pbm (Pillow), page.pcx
// (ppmtopcx of it) and page.g3 (its TIFF strips, the page inverted first as
// Pillow codes its 0 bits white). False when a tool is missing or failed.
inline bool DrawPage(const std::string& folder, int width, int height) {
    const std::string script = folder + "/draw.py";
    orvo::testing::WriteAll(script, std::string(R"(import io, random, sys
from PIL import Image, ImageOps
w, h, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
im = Image.new('1', (w, h), 1)
px = im.load()
rnd = random.Random(w * 7919 + h)
for y in range(h):
    step = y % 13 + 1
    for x in range(w):
        if (x // step + y) % 5 == 0 or (y % 9 == 4 and 40 < x < w - 3) or rnd.random() < 0.03:
            px[x, y] = 0
im.save(out + '/page.pbm')
inv = ImageOps.invert(im.convert('L')).convert('1', dither=Image.NONE)
b = io.BytesIO()
inv.save(b, 'TIFF', compression='tiff_ccitt')
data = b.getvalue()
t = Image.open(io.BytesIO(data))
with open(out + '/page.g3', 'wb') as f:
    for o, c in zip(t.tag_v2[273], t.tag_v2[279]):
        f.write(data[o:o + c])
)"));
    const std::string cmd = "/usr/bin/python3 " + script + " " + std::to_string(width) + " " + std::to_string(height) +
                            " " + folder + " && ppmtopcx " + folder + "/page.pbm > " + folder + "/page.pcx 2>/dev/null";
    return orvo::testing::RunCommand(cmd) == 0;
}

// A fax page's 128-byte header (encoding 3) for `width` x `height`, the
// reserved byte set when every line stands for two.
inline std::vector<std::uint8_t> FaxHeader(int width, int height, bool doubled) {
    std::vector<std::uint8_t> h(128, 0);
    h[0] = 10;
    h[1] = 5;
    h[2] = 3;
    h[3] = 1;
    h[8] = static_cast<std::uint8_t>((width - 1) & 0xFF);
    h[9] = static_cast<std::uint8_t>(((width - 1) >> 8) & 0xFF);
    h[10] = static_cast<std::uint8_t>((height - 1) & 0xFF);
    h[11] = static_cast<std::uint8_t>(((height - 1) >> 8) & 0xFF);
    h[64] = doubled ? 1 : 0;
    h[65] = 1;
    h[66] = static_cast<std::uint8_t>(((width + 7) / 8) & 0xFF);
    h[67] = static_cast<std::uint8_t>(((width + 7) / 8) >> 8);
    return h;
}

// The PBM's rows as PCX lines of `perLine` bytes: inverted (PBM 1 is black,
// PCX 1 white), the bits past the width 0.
inline std::vector<std::vector<std::uint8_t>> PbmRowsAsLines(const std::vector<std::uint8_t>& pbm, int perLine) {
    // "P4\n<w> <h>\n" then the rows.
    std::size_t at = 0;
    int fields[2] = {0, 0};
    int newlines = 0;
    std::string header;
    while (at < pbm.size() && newlines < 2) {
        if (pbm[at] == '\n') ++newlines;
        header.push_back(static_cast<char>(pbm[at++]));
    }
    if (std::sscanf(header.c_str(), "P4 %d %d", &fields[0], &fields[1]) != 2) return {};
    const int w = fields[0], h = fields[1], row = (w + 7) / 8;
    std::vector<std::vector<std::uint8_t>> lines;
    for (int y = 0; y < h && at + static_cast<std::size_t>(row) * (y + 1) <= pbm.size(); ++y) {
        std::vector<std::uint8_t> line(static_cast<std::size_t>(perLine), 0);
        for (int x = 0; x < w; ++x) {
            const bool black = (pbm[at + static_cast<std::size_t>(y * row + x / 8)] >> (7 - x % 8)) & 1;
            if (!black) line[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace orvo::postoffice::testsupport
