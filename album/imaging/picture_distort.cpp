/*
 * Applies three distortions, each in a single pass over a 24-bit picture. Each one snapshots the
 * source, prepares the target with PrepareTarget24, then fills the target row by row from 3-byte
 * pixels. Spray and Sand get their numbers through WithDraws, which gives the loop either the
 * caller's function or draws from one system source made for the call. Sinus works out each
 * column's vertical shift once and steps a SineCounter for the horizontal shift.
 */
#include "album/imaging/picture_distort.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "album/imaging/colour_models.h"
#include "platform/base/random/random.h"

namespace orvo::album {
namespace {

using graphics::Bitmap;

// Runs `body` with a draw function: the caller's, or the process-wide
// generator held for the whole run.
template <typename Body>
void WithDraws(const RandomFn& random, Body&& body) {
    if (random) {
        body([&](int n) { return random(n); });
        return;
    }
    // Made once per call, so every draw of one effect comes from the same source; a count of 0 or
    // less yields 0 without drawing.
    random::SystemSource source;
    body([&](int n) { return n <= 0 ? 0 : static_cast<int>(source.Below(static_cast<std::uint32_t>(n))); });
}

}  // namespace

void SprayBitmap(Bitmap& source, Bitmap& target, int amount, const RandomFn& random) {
    // Taken before PrepareTarget24 so that, when source and target are one bitmap, the reads still
    // see the picture as it was.
    const SourceSnapshot view(source, &target);
    PrepareTarget24(source, target);
    const Bitmap& src = view.get();
    const int w = src.width(), h = src.height();
    amount = std::max(amount, 0);
    WithDraws(random, [&](auto draw) {
        for (int y = 0; y < h; ++y) {
            std::uint8_t* out = target.row(y);
            for (int x = 0; x < w; ++x) {
                const std::int64_t a = draw(amount);
                // 2a is formed in 64 bits and capped, so an a near INT_MAX cannot overflow the int
                // passed to draw; for a = 1, twice is 2.
                const int twice = static_cast<int>(std::min<std::int64_t>(2 * a, INT_MAX));
                const std::int64_t b = draw(twice);
                const std::int64_t c = draw(twice);
                // With a = 1, b = 0 reads the column to the right and b = 1 the same column.
                const std::int64_t fromX = x + a - b, fromY = y + a - c;
                // A source outside the picture skips the write, but all three draws were already
                // taken, so there are always three draws per pixel.
                if (fromX < 0 || fromX >= w || fromY < 0 || fromY >= h) continue;
                const std::uint8_t* p = src.row(static_cast<int>(fromY)) + 3 * fromX;
                out[3 * x] = p[0];
                out[3 * x + 1] = p[1];
                out[3 * x + 2] = p[2];
            }
        }
    });
}

void AddNoise(Bitmap& source, Bitmap& target, int amount, bool oneValueForAll, const RandomFn& random) {
    const SourceSnapshot view(source, &target);
    PrepareTarget24(source, target);
    const Bitmap& src = view.get();
    const int w = src.width(), h = src.height();
    amount = std::max(amount, 0);
    const int half = amount / 2;
    WithDraws(random, [&](auto draw) {
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* in = src.row(y);
            std::uint8_t* out = target.row(y);
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = in + 3 * x;
                std::uint8_t* q = out + 3 * x;
                // Red (memory byte 2) is drawn first, then blue (byte 0), then green (byte 1).
                // With amount 10, half is 5, so a draw of 9 adds 4 and a draw of 0 subtracts 5.
                int n = draw(amount) - half;
                q[2] = static_cast<std::uint8_t>(ClampInt(0, 255, p[2] + n));
                if (!oneValueForAll) n = draw(amount) - half;
                q[0] = static_cast<std::uint8_t>(ClampInt(0, 255, p[0] + n));
                if (!oneValueForAll) n = draw(amount) - half;
                q[1] = static_cast<std::uint8_t>(ClampInt(0, 255, p[1] + n));
            }
        }
    });
}

namespace {

// One sine counter: its displacement and its step (back to 0 once
// counter / delta reaches 360). Displacements of counters from 0 up to
// `cached` are remembered as they are first computed.
class SineCounter {
public:
    SineCounter(int amp, int delta, std::int64_t cached) : amp_(amp), delta_(delta == 0 ? 1 : delta) {
        if (delta_ > 0) cached = std::min<std::int64_t>(cached, std::int64_t{360} * delta_ + 1);
        table_.assign(static_cast<std::size_t>(std::max<std::int64_t>(cached, 0)), kUnset);
    }
    std::int64_t displacement(std::int64_t c) {
        if (c < 0 || c >= static_cast<std::int64_t>(table_.size())) return compute(c);
        std::int64_t& d = table_[static_cast<std::size_t>(c)];
        if (d == kUnset) d = compute(c);
        return d;
    }
    // c / delta >= 360 compared exactly in integers: for a delta within the
    // int range the real quotient of a c below the turn stays further than
    // an ulp from 360, so this is the same test.
    std::int64_t next(std::int64_t c) const {
        const std::int64_t turn = std::int64_t{360} * delta_;
        const bool reset = delta_ > 0 ? c >= turn : c <= turn;
        return reset ? 0 : c + 1;
    }

private:
    static constexpr std::int64_t kUnset = INT64_MIN;
    std::int64_t compute(std::int64_t c) const {
        return static_cast<std::int64_t>(
            std::nearbyint(std::sin(static_cast<double>(c) / static_cast<double>(delta_)) * amp_));
    }
    int amp_, delta_;
    std::vector<std::int64_t> table_;
};

}  // namespace

void SinusWarp(Bitmap& source, Bitmap& target, int vAmp, int vDelta, int hAmp, int hDelta, int vStart, int hStart,
               bool perPixelPhase) {
    const SourceSnapshot view(source, &target);
    PrepareTarget24(source, target);
    const Bitmap& src = view.get();
    const int w = src.width(), h = src.height();
    SineCounter vertical(vAmp, vDelta, 0);
    // The horizontal counter takes at most w * h + 1 values in one call, which fits the table size
    // asked for here; the vertical one is used only w times, so it gets no table.
    SineCounter horizontal(hAmp, hDelta, std::int64_t{w} * h + h + 1);
    // v starts again at vStart on every row, so each column's dy is the
    // same on every row.
    std::vector<std::int64_t> dyOfColumn(static_cast<std::size_t>(w));
    std::int64_t v = vStart;
    for (int x = 0; x < w; ++x) {
        dyOfColumn[static_cast<std::size_t>(x)] = vertical.displacement(v);
        v = vertical.next(v);
    }
    std::int64_t hc = hStart;
    for (int y = 0; y < h; ++y) {
        // Per-row mode steps before each row, so row 0 already uses the next value: from 359 with
        // delta 1, the rows get 360, then 0 after the reset, then 1.
        if (!perPixelPhase) hc = horizontal.next(hc);
        std::uint8_t* out = target.row(y);
        for (int x = 0; x < w; ++x) {
            std::int64_t dy = dyOfColumn[static_cast<std::size_t>(x)];
            if (perPixelPhase) hc = horizontal.next(hc);
            // A shift that would leave the picture is dropped on that axis only, so the pixel can
            // still move along the other axis.
            if (y + dy < 0 || y + dy >= h) dy = 0;
            std::int64_t dx = horizontal.displacement(hc);
            if (x + dx < 0 || x + dx >= w) dx = 0;
            const std::uint8_t* p = src.row(static_cast<int>(y + dy)) + 3 * (x + dx);
            out[3 * x] = p[0];
            out[3 * x + 1] = p[1];
            out[3 * x + 2] = p[2];
        }
    }
}

}  // namespace orvo::album
