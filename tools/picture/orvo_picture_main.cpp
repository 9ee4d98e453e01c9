// orvo-picture: reads a picture through the graphics layer, applies one
// routine of the album's picture-effect library and writes the result as a
// binary PPM (see kProgram's usage).
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "album/imaging/picture_effects.h"
#include "platform/base/cmdline/cmdline.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/picture.h"
#include "platform/base/graphics/ppm.h"
#include "platform/base/random/random.h"

namespace {

using namespace orvo;

// The usage text doubles as the contract for exit statuses: 1 for IN or OUT file failures reported
// through FailFile, 2 for every UsageError thrown below.
const cmdline::Program kProgram(
    "orvo-picture",
    "usage: orvo-picture IN OUT OPERATION ARGS... [--seed N]\n"
    "\n"
    "Reads the picture IN, applies the operation and writes OUT as a binary PPM.\n"
    "--seed N seeds the random operations (spray, sand).\n"
    "operations:\n"
    "  filter NAME [rgb|hsv|hsl] [FLAGS]   a named filter; FLAGS like 101 switch the\n"
    "                                      three channels (default 111)\n"
    "  lightness N | contrast N            -255..255\n"
    "  rgb R G B | hsl H S L               shifts\n"
    "  gamma G                             e.g. 0.1..5.0\n"
    "  gray | oldlook | halfmirror\n"
    "  mosaic W H | spray N | sand N\n"
    "  sinus VAMP VDELTA HAMP HDELTA VSTART HSTART\n"
    "  preview W H [centre] [keepsmall]    into a W x H box filled blue\n"
    "  resample W H KERNEL                 filtered resize; KERNEL one of SplineFilter,\n"
    "                                      BellFilter, TriangleFilter, BoxFilter,\n"
    "                                      HermiteFilter, Lanczos3Filter, MitchellFilter\n"
    "  stretch W H                         plain resize (nearest pixel)\n"
    "  rotate DEG [noenlarge] [--bg R,G,B] about the middle; background black unless given\n"
    "Exit status: 0 written; 1 IN cannot be read or OUT cannot be written (the\n"
    "file is named with the reason); 2 a wrong command line (the word is named).\n");

// A bad command line: the message names the word.
using cmdline::UsageError;

// The operation's own words.
class OperationWords {
public:
    // Holds the words after the operation name and a cursor into them; each read advances the
    // cursor, and the operation name prefixes every error message.
    OperationWords(std::string op, std::vector<std::string> words) : op_(std::move(op)), words_(std::move(words)) {}

    bool more() const { return next_ < words_.size(); }
    // Only valid while more() is true; done() checks that before peeking.
    const std::string& peek() const { return words_[next_]; }
    // Throws naming what was expected when the words run out, so a short command line reports e.g.
    // "mosaic: missing block height". Callers that pass an empty what only do so after checking
    // more().
    std::string word(const char* what) {
        if (!more()) throw UsageError(op_ + ": missing " + what);
        return words_[next_++];
    }
    int integer(const char* what) {
        const std::string w = word(what);
        int v = 0;
        // from_chars rejects leading spaces and '+', and reports result_out_of_range for values
        // beyond int. The end check rejects trailing text, so "10x" fails as well as "ten".
        auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
        if (ec != std::errc() || end != w.data() + w.size())
            throw UsageError(op_ + ": not a whole number: '" + w + "'");
        return v;
    }
    double real(const char* what) {
        const std::string w = word(what);
        char* end = nullptr;
        // errno is cleared because strtod only sets it, e.g. to ERANGE for "1e999".
        errno = 0;
        const double v = std::strtod(w.c_str(), &end);
        // The empty test is needed because strtod on "" leaves end at the terminator and would
        // pass. isfinite rejects "inf" and "nan", which strtod accepts.
        if (w.empty() || *end != '\0' || errno != 0 || !std::isfinite(v))
            throw UsageError(op_ + ": not a number: '" + w + "'");
        return v;
    }
    // Called once an operation has read all it needs, so extra words fail instead of being
    // ignored.
    void done() const {
        if (more()) throw UsageError(op_ + ": unexpected word '" + peek() + "'");
    }

private:
    std::string op_;
    std::vector<std::string> words_;
    std::size_t next_ = 0;
};

void ApplyFilter(graphics::Bitmap& bmp, OperationWords& a) {
    const std::string name = a.word("filter name");
    // A null row means the name is not in the library's table.
    const album::FilterRow* row = album::FindFilterRow(name);
    if (!row) throw UsageError("unknown filter name '" + name + "'");
    album::ColourSpace space = album::ColourSpace::Rgb;
    bool on[3] = {true, true, true};
    // The remaining words may come in any order and may repeat; the last colour space and the last
    // flags win.
    while (a.more()) {
        const std::string w = a.word("");
        if (w == "rgb")
            space = album::ColourSpace::Rgb;
        else if (w == "hsv")
            space = album::ColourSpace::Hsv;
        else if (w == "hsl")
            space = album::ColourSpace::Hsl;
        else if (w.size() == 3 && w.find_first_not_of("01") == std::string::npos)
            for (int i = 0; i < 3; ++i) on[i] = w[static_cast<std::size_t>(i)] == '1';
        else
            throw UsageError("filter: neither a colour space nor channel flags: '" + w + "'");
    }
    // The bitmap is passed as both source and destination, and the row's own size is passed along
    // with the row.
    album::ApplyNamedFilter(bmp, bmp, *row, row->size, space, on[0], on[1], on[2]);
}

void ApplyPreview(graphics::Bitmap& bmp, OperationWords& a) {
    const int w = a.integer("box width"), h = a.integer("box height");
    // The product is taken in 64 bits so that sizes like 50000 x 50000 cannot overflow int before
    // the limit check.
    if (w <= 0 || h <= 0 || static_cast<std::int64_t>(w) * h > graphics::kMaxPicturePixels)
        throw UsageError("preview: the box must be positive and at most " +
                         std::to_string(graphics::kMaxPicturePixels) + " pixels");
    bool centre = false, keepSmall = false;
    // Each option word may appear any number of times. Anything else is a usage error, so this
    // loop also stands in for done().
    while (a.more()) {
        const std::string word = a.word("");
        if (word == "centre")
            centre = true;
        else if (word == "keepsmall")
            keepSmall = true;
        else
            throw UsageError("preview: unexpected word '" + word + "'");
    }
    // The preview is drawn into a fresh bitmap of the box size, which then replaces the picture.
    graphics::Bitmap box;
    album::DrawEffectPreview(bmp, &box, w, h, centre, graphics::Color{0, 0, 255}, keepSmall);
    bmp = std::move(box);
}

// A target size of the resize operations: positive and within the
// graphics layer's picture limit.
void TargetSize(OperationWords& a, const std::string& op, int& w, int& h) {
    // Width is read before height, so "stretch 5" fails naming the height.
    w = a.integer("width");
    h = a.integer("height");
    if (w <= 0 || h <= 0 || static_cast<std::int64_t>(w) * h > graphics::kMaxPicturePixels)
        throw UsageError(op + ": the size must be positive and at most " + std::to_string(graphics::kMaxPicturePixels) +
                         " pixels");
}

void ApplyResample(graphics::Bitmap& bmp, OperationWords& a) {
    int w = 0, h = 0;
    TargetSize(a, "resample", w, h);
    const std::string name = a.word("kernel name");
    // A kernel that tests false means the name is unknown.
    const album::ResampleKernel kernel = album::FindKernel(name);
    if (!kernel) throw UsageError("resample: unknown kernel '" + name + "'");
    // Checked before the resample, so extra words fail before any work is done.
    a.done();
    graphics::Bitmap out;
    // Resamples into a separate bitmap and then moves it over the input.
    album::ResampleBitmap(bmp, out, w, h, kernel, 3.0f);
    bmp = std::move(out);
}

void ApplyStretch(graphics::Bitmap& bmp, OperationWords& a) {
    int w = 0, h = 0;
    TargetSize(a, "stretch", w, h);
    a.done();
    // The target is allocated at the new size first; StretchDraw then fills its whole rectangle
    // from the source.
    graphics::Bitmap out(w, h);
    graphics::Canvas(out).StretchDraw({0, 0, w, h}, bmp);
    bmp = std::move(out);
}

// Parses exactly three comma-separated integers, each 0..255, with nothing before, between or
// after.
graphics::Color ParseColour(const std::string& text) {
    int v[3] = {0, 0, 0};
    const char* p = text.data();
    const char* const end = text.data() + text.size();
    for (int i = 0; i < 3; ++i) {
        auto [next, ec] = std::from_chars(p, end, v[i]);
        const bool last = i == 2;
        // Traced on "1,2,3": the first two numbers must stop at a ',', and the last must stop at
        // the end. With "1,2" the third from_chars sees an empty range and fails. With "1,2,256"
        // the range check fails. A leading '-' parses but fails the v < 0 test.
        if (ec != std::errc() || v[i] < 0 || v[i] > 255 || (last ? next != end : next == end || *next != ','))
            throw UsageError("rotate: --bg needs R,G,B of 0..255, got '" + text + "'");
        // Skips the comma; on the last pass p is not used again.
        p = next + 1;
    }
    return graphics::Color{static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]),
                           static_cast<std::uint8_t>(v[2])};
}

void ApplyRotate(graphics::Bitmap& bmp, OperationWords& a, const std::optional<std::string>& background) {
    const int angle = a.integer("angle");
    bool enlarge = true;
    // The colour is parsed before the option words, so a bad --bg is reported ahead of a bad
    // trailing word.
    const graphics::Color bg = background ? ParseColour(*background) : graphics::kBlack;
    while (a.more()) {
        const std::string word = a.word("");
        if (word == "noenlarge")
            enlarge = false;
        else
            throw UsageError("rotate: unexpected word '" + word + "'");
    }
    graphics::Bitmap out;
    // Rotates into a new bitmap, passing half the height and then half the width as the turning
    // point. With noenlarge the output keeps the input size; otherwise it may grow (the tests
    // expect 24x18 turned by 45 degrees to come out 30 wide).
    album::RotateBitmap(bmp, out, angle, {}, bg, enlarge, bmp.height() / 2, bmp.width() / 2);
    bmp = std::move(out);
}

void Apply(graphics::Bitmap& bmp, const std::string& op, OperationWords& a,
           const std::optional<std::string>& background) {
    // Checked first so that --bg with any other operation fails before that operation's words are
    // read.
    if (background && op != "rotate") throw UsageError("--bg goes with rotate");
    // These five handlers consume or check their own words, so they return early and skip the
    // a.done() at the end.
    if (op == "filter") return ApplyFilter(bmp, a);
    if (op == "preview") return ApplyPreview(bmp, a);
    if (op == "resample") return ApplyResample(bmp, a);
    if (op == "stretch") return ApplyStretch(bmp, a);
    if (op == "rotate") return ApplyRotate(bmp, a, background);
    // The in-place adjustments below read their arguments inline, then fall through to a.done().
    if (op == "lightness")
        album::AdjustLightness(bmp, bmp, a.integer("amount"));
    else if (op == "contrast")
        album::AdjustContrast(bmp, bmp, a.integer("amount"));
    else if (op == "rgb") {
        const int r = a.integer("red"), g = a.integer("green"), b = a.integer("blue");
        album::AdjustRgb(bmp, bmp, r, g, b);
    } else if (op == "hsl") {
        const int h = a.integer("hue"), s = a.integer("saturation"), l = a.integer("lightness");
        album::AdjustColourSpace(bmp, bmp, h, s, l);
    } else if (op == "gamma")
        album::ApplyGamma(bmp, bmp, a.real("gamma"));
    else if (op == "gray") {
        // Grey output goes into a separate bitmap, while oldlook passes the same bitmap as both
        // source and destination.
        graphics::Bitmap grey;
        album::GrayscaleBitmap(bmp, grey);
        bmp = std::move(grey);
    } else if (op == "oldlook")
        album::GrayscaleBitmap(bmp, bmp);
    else if (op == "halfmirror")
        album::HalfMirror(bmp, bmp);
    else if (op == "mosaic") {
        const int w = a.integer("block width"), h = a.integer("block height");
        album::MosaicBitmap(bmp, bmp, w, h);
    } else if (op == "spray")
        album::SprayBitmap(bmp, bmp, a.integer("amount"));
    else if (op == "sand")
        album::AddNoise(bmp, bmp, a.integer("amount"), true);
    else if (op == "sinus") {
        int v[6];
        const char* names[6] = {"VAMP", "VDELTA", "HAMP", "HDELTA", "VSTART", "HSTART"};
        // Reads the six integers in the order the usage lists them, each named in its error
        // message.
        for (int i = 0; i < 6; ++i) v[i] = a.integer(names[i]);
        album::SinusWarp(bmp, bmp, v[0], v[1], v[2], v[3], v[4], v[5], true);
    } else
        throw UsageError("unknown operation '" + op + "'");
    // Reached only by the operations that do not return early.
    a.done();
}

int Run(const cmdline::Args& args) {
    std::optional<std::uint64_t> seed;
    // The seed is validated before the word count, so "--seed x" is reported even on an otherwise
    // short command line. Parsing into uint64 makes a '-' sign fail.
    if (args.Has("--seed")) {
        const std::string v = args.Value("--seed");
        std::uint64_t s = 0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), s);
        if (v.empty() || ec != std::errc() || end != v.data() + v.size())
            throw UsageError("--seed: not a whole number: '" + v + "'");
        seed = s;
    }
    const std::vector<std::string>& w = args.words();
    if (w.size() < 3) throw UsageError("IN, OUT and an operation are needed");
    // Seeding happens before any picture work, so spray and sand give the same bytes for the same
    // seed.
    if (seed) random::SeedSystem(*seed);
    const std::string in = w[0], out = w[1], op = w[2];
    OperationWords rest(op, std::vector<std::string>(w.begin() + 3, w.end()));
    const std::optional<std::string> background =
        args.Has("--bg") ? std::optional<std::string>(args.Value("--bg")) : std::nullopt;

    // Only a load failure is reported as a file error, with exit 1. Errors from Apply propagate as
    // UsageError.
    graphics::Bitmap bmp;
    try {
        bmp = graphics::LoadPicture(in);
    } catch (const std::exception& e) {
        return kProgram.FailFile(in, std::string("cannot read the picture: ") + e.what());
    }
    Apply(bmp, op, rest, background);
    // OUT is written only after Apply succeeds, so a bad operation word leaves no output file
    // behind.
    if (!files::WriteWholeFile(out, graphics::EncodePpm(bmp)))
        return kProgram.FailFile(out, files::ErrorText(files::GetLastError()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return kProgram.Run([&] {
        // Each of --seed and --bg takes one value and may stand anywhere among the words. The
        // tests show "spray 6 --seed 12" matching "--seed 12 spray 6".
        const cmdline::Args args = cmdline::Parse(cmdline::Arguments(argc, argv),
                                                  {{{"--seed", cmdline::Takes::One}, {"--bg", cmdline::Takes::One}}});
        if (args.help()) return kProgram.Help();
        return Run(args);
    });
}
