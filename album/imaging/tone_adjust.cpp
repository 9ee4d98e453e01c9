/*
 * Colour and tone routines: most build one 256-entry table per channel (identity, clamped shift,
 * contrast curve or gamma) and pass every byte through ApplyTables, while the HSL path converts
 * pixels one at a time with a one-colour cache, and the grey, mirror and mosaic routines copy or
 * combine bytes directly. Every routine calls PrepareTarget24 before writing, and each pixel is
 * three bytes in blue, green, red order.
 */
#include "album/imaging/tone_adjust.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "album/imaging/colour_models.h"

namespace orvo::album {
namespace {

using graphics::Bitmap;

// Blue, green and red through their own tables; in place is fine because
// each byte is read before it is written.
void ApplyTables(Bitmap& source, Bitmap& target, const std::uint8_t* blue, const std::uint8_t* green,
                 const std::uint8_t* red) {
    PrepareTarget24(source, target);
    const std::size_t n = source.pixels().size();
    const std::uint8_t* s = source.pixels().data();
    std::uint8_t* t = target.pixels().data();
    // n counts bytes, so the loop steps one pixel at a time; byte 0 is looked up in the blue table
    // and byte 2 in the red one.
    for (std::size_t i = 0; i < n; i += 3) {
        t[i] = blue[s[i]];
        t[i + 1] = green[s[i + 1]];
        t[i + 2] = red[s[i + 2]];
    }
}

struct Table {
    std::uint8_t v[256];
};

Table Identity() {
    Table t;
    for (int i = 0; i < 256; ++i) t.v[i] = static_cast<std::uint8_t>(i);
    return t;
}

Table Shifted(int amount) {
    Table t;
    // Entry i holds i + amount passed through ClampTrunc(0, 255, ...), so one table serves every
    // byte of a channel.
    for (int i = 0; i < 256; ++i) t.v[i] = static_cast<std::uint8_t>(ClampTrunc(0, 255, i + amount));
    return t;
}

}  // namespace

void AdjustLightness(Bitmap& source, Bitmap& target, int amount, bool applyRed, bool applyGreen, bool applyBlue) {
    const Table on = Shifted(amount), off = Identity();
    // The tables are passed as blue, green, red to match the byte order ApplyTables reads, so
    // applyBlue chooses the first table.
    ApplyTables(source, target, (applyBlue ? on : off).v, (applyGreen ? on : off).v, (applyRed ? on : off).v);
}

void ContrastTable(int amount, std::uint8_t table[256]) {
    for (int i = 0; i < 256; ++i) {
        // Integer division truncates toward zero. With amount 128: i = 0 gives step 64 and 0 - 64,
        // clamped; i = 200 gives step 36 and 236. A negative amount makes step negative, so values
        // move toward 128 instead.
        const int step = std::abs(128 - i) * amount / 256;
        // Index 127 takes the upper branch, and its step is 0 for any amount below 256.
        table[i] = static_cast<std::uint8_t>(ClampInt(0, 255, i <= 126 ? i - step : i + step));
    }
}

void AdjustContrast(Bitmap& source, Bitmap& target, int amount, bool applyRed, bool applyGreen, bool applyBlue) {
    Table on;
    ContrastTable(amount, on.v);
    const Table off = Identity();
    ApplyTables(source, target, (applyBlue ? on : off).v, (applyGreen ? on : off).v, (applyRed ? on : off).v);
}

void AdjustRgb(Bitmap& source, Bitmap& target, int red, int green, int blue) {
    const Table r = Shifted(red), g = Shifted(green), b = Shifted(blue);
    ApplyTables(source, target, b.v, g.v, r.v);
}

void ApplyGamma(Bitmap& source, Bitmap& target, double gamma) {
    Table t;
    for (int i = 0; i < 256; ++i) t.v[i] = static_cast<std::uint8_t>(GammaTableEntry(i, gamma));
    ApplyTables(source, target, t.v, t.v, t.v);
}

void AdjustColourSpace(Bitmap& source, Bitmap& target, int hue, int saturation, int lightness) {
    PrepareTarget24(source, target);
    const std::size_t n = source.pixels().size();
    const std::uint8_t* s = source.pixels().data();
    std::uint8_t* t = target.pixels().data();
    // Photographs repeat colours along a row: the last conversion is kept.
    std::uint32_t lastIn = 0xFFFFFFFFu;
    Bgr lastOut;
    for (std::size_t i = 0; i < n; i += 3) {
        const std::uint32_t packed = PackColour(s + i);
        // The HSL round trip reruns only when the packed colour differs from the previous pixel's,
        // so a run of equal pixels reuses lastOut.
        if (packed != lastIn) {
            HslTriple c = RgbToHsl(packed);
            // Hue wraps within 0..359, while saturation and lightness are clamped to 0..255.
            c.h = ClampWrap(0, 359, c.h + hue);
            c.s = ClampInt(0, 255, c.s + saturation);
            c.l = ClampInt(0, 255, c.l + lightness);
            lastOut = HslToRgb(c);
            lastIn = packed;
        }
        t[i] = lastOut.b;
        t[i + 1] = lastOut.g;
        t[i + 2] = lastOut.r;
    }
}

namespace {

inline int Intensity3(int r, int g, int b) {
    const int mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const int mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
    // For example, (200, 100, 50) gives (200 + 50) / 2 = 125.
    return (mx + mn) / 2;
}

}  // namespace

void GrayscaleBitmap(Bitmap& source, Bitmap& target) {
    PrepareTarget24(source, target);
    const std::size_t n = source.pixels().size();
    const std::uint8_t* s = source.pixels().data();
    std::uint8_t* t = target.pixels().data();
    if (&source == &target) {
        // Each byte written is read again for the next one: what gives
        // "Old look" its tint.
        for (std::size_t i = 0; i < n; i += 3) {
            // Only red and green are read up front, so each later byte sees the earlier writes.
            // For example, r 200, g 100, b 0: blue becomes 100, green becomes Intensity3(200, 100,
            // 100) = 150, and red becomes Intensity3(200, 150, 100) = 150.
            const int r = t[i + 2], g = t[i + 1];
            const int b2 = Intensity3(r, g, t[i]);
            const int g2 = Intensity3(r, g, b2);
            t[i] = static_cast<std::uint8_t>(b2);
            t[i + 1] = static_cast<std::uint8_t>(g2);
            t[i + 2] = static_cast<std::uint8_t>(Intensity3(r, g2, b2));
        }
        return;
    }
    for (std::size_t i = 0; i < n; i += 3) {
        // With two bitmaps, all three bytes take the one value computed from the source.
        const auto v = static_cast<std::uint8_t>(Intensity3(s[i + 2], s[i + 1], s[i]));
        t[i] = t[i + 1] = t[i + 2] = v;
    }
}

void HalfMirror(Bitmap& source, Bitmap& target, const ProgressFn& progress) {
    PrepareTarget24(source, target);
    const int w = source.width(), h = source.height();
    for (int y = h - 1; y >= 0; --y) {
        // The position counts down from round((h - 1) / h * 100) toward 0. With h 0 the loop never
        // runs.
        if (progress) progress(0, 100, static_cast<int>(std::nearbyint(static_cast<double>(y) / h * 100.0)));
        const std::uint8_t* s = source.row(y);
        std::uint8_t* t = target.row(y);
        // In place, the left half reads right-half bytes not yet written. Past the middle, each
        // read lands on a byte already written with this pixel's own old value, so the right half
        // is unchanged.
        for (int a = 0; a < w; ++a) {
            const int from = 3 * (w - 1 - a);
            t[3 * a] = s[from];
            t[3 * a + 1] = s[from + 1];
            t[3 * a + 2] = s[from + 2];
        }
    }
}

void MosaicBitmap(Bitmap& source, Bitmap& target, int blockWidth, int blockHeight) {
    if (blockWidth <= 0 || blockHeight <= 0) return;
    // The snapshot is taken before PrepareTarget24 reshapes target, and src is read from then on.
    const SourceSnapshot view(source, &target);
    const Bitmap& src = view.get();
    PrepareTarget24(source, target);
    const int w = src.width(), h = src.height();
    const int offX = CeilInt(blockWidth / 2.0), offY = CeilInt(blockHeight / 2.0);
    auto sourceIndex = [](int pos, int block, int offset, int len) {
        // The 64-bit product keeps offset + block * (pos / block) from overflowing. For example,
        // block 4 gives offset 2, and pos 9 in a length of 10 gives 10, clamped to 9.
        return static_cast<int>(std::min<std::int64_t>(len - 1, offset + std::int64_t{block} * (pos / block)));
    };
    std::vector<int> fromX(static_cast<std::size_t>(w));
    // fromX holds byte offsets within a row, already multiplied by 3.
    for (int x = 0; x < w; ++x) fromX[static_cast<std::size_t>(x)] = 3 * sourceIndex(x, blockWidth, offX, w);
    int lastFromY = -1;
    for (int y = 0; y < h; ++y) {
        const int fromY = sourceIndex(y, blockHeight, offY, h);
        std::uint8_t* t = target.row(y);
        // lastFromY starts at -1, which no fromY can equal, so row 0 is always built and row y - 1
        // exists whenever it is copied.
        if (fromY == lastFromY) {
            // Rows of one block are alike.
            std::copy(target.row(y - 1), target.row(y - 1) + target.stride(), t);
            continue;
        }
        lastFromY = fromY;
        const std::uint8_t* s = src.row(fromY);
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = s + fromX[static_cast<std::size_t>(x)];
            t[3 * x] = p[0];
            t[3 * x + 1] = p[1];
            t[3 * x + 2] = p[2];
        }
    }
}

}  // namespace orvo::album
