/*
 * Tests each decoder in two ways. The first compares against ImageMagick's own reading of files it
 * writes from one generated camera-like picture. The second uses hand-built fixtures (MakeBmp,
 * SmallIcon) for layouts the tool does not write. The damaged-input tests start from a file that
 * decodes, change one field or cut the bytes, and expect PictureError. Tests that need the tool
 * call RequireTool first. Tool runs sit in ASSERT_NO_FATAL_FAILURE so that a failed run ends the
 * test.
 */
#include "platform/base/graphics/picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "platform/base/graphics/jpeg.h"
#include "platform/base/graphics/picture_test_support.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/hex.h"

namespace orvo::graphics {
namespace {

using namespace testutil;
using orvo::testing::ReadAll;
using orvo::testing::ScratchDir;
using orvo::testing::WriteAll;

// The odd sizes leave partial rows to pad. At 24 bits a row of 31 pixels is 93 bytes, padded to 96
// in a bitmap file.
constexpr int kW = 31, kH = 17;

// Writes the test picture as PPM for the tools and returns its path.
std::string SourcePpm(const ScratchDir& d) {
    auto p = (d / "src.ppm").string();
    // Seed 11 with noise of +-30 gives many distinct colours, so the palette variants have to
    // quantise.
    WriteAll(p, ToPpm(CameraLike(kW, kH, 11, 30)));
    return p;
}

// What ImageMagick itself reads from each file (its first frame), as
// bitmaps of one size, from one run of the tool.
std::vector<Bitmap> AsImageMagickReadsThem(const std::vector<std::string>& files, int w = kW, int h = kH) {
    std::string cmd = "convert";
    // "[0]" asks for the first frame only, so an animated or multi-image file still gives one
    // picture's bytes.
    for (const std::string& f : files) cmd += " '" + f + "[0]'";
    const std::string all = ToolOutput(cmd + " -depth 8 rgb:-");
    // Raw rgb output has no header, so each file gives exactly w * h * 3 bytes. For 31 x 17 that
    // is 1581 bytes.
    const std::size_t one = static_cast<std::size_t>(w) * h * 3;
    EXPECT_EQ(all.size(), files.size() * one);
    std::vector<Bitmap> out;
    for (std::size_t i = 0; i < files.size(); ++i)
        out.push_back(all.size() == files.size() * one ? FromRgb(all.substr(i * one, one), w, h) : Bitmap());
    return out;
}

TEST(PictureKind, ChosenByTheNamePartsExtensionWithoutCase) {
    struct Case {
        const char* path;
        PictureKind kind;
    } cases[] = {
        {"a.jpg", PictureKind::Jpeg},
        {"A.JPEG", PictureKind::Jpeg},
        {"x/y.Gif", PictureKind::Gif},
        {"b.BMP", PictureKind::Bmp},
        {"c.png", PictureKind::Png},
        {"d.emf", PictureKind::Metafile},
        {"e.WMF", PictureKind::Metafile},
        {"f.tif", PictureKind::Unknown},
        {"g.Ico", PictureKind::Icon},
        {"dir.jpg/file", PictureKind::Unknown},
        {"dir.jpg\\file", PictureKind::Unknown},
        {"noext", PictureKind::Unknown},
        {"a.jpg.txt", PictureKind::Unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(KindOfFile(c.path), c.kind) << c.path;
}

TEST(PictureLoad, MetafilesAndUnknownExtensionsRaise) {
    ScratchDir d;
    for (const char* name : {"m.emf", "m.wmf", "m.tif"}) {
        WriteAll(d / name, std::string(100, 'x'));
        // The bytes are not a picture, but the extension alone refuses them before any decoding.
        EXPECT_THROW(LoadPicture((d / name).string()), PictureError) << name;
    }
    // A missing file must raise PictureError through ReadPictureFile rather than a file-layer
    // error.
    EXPECT_THROW(LoadPicture((d / "missing.jpg").string()), PictureError);
}

TEST(BmpDecode, EqualsImageMagickForItsVariants) {
    ASSERT_NO_FATAL_FAILURE(RequireTool("convert", "imagemagick"));
    ScratchDir d;
    std::string src = SourcePpm(d);
    struct Case {
        const char* name;
        const char* options;
        int bits;
        PixelFormat format;
    } cases[] = {
        {"24-bit", "BMP3", 24, PixelFormat::Bit24},
        {"core header", "BMP2", 24, PixelFormat::Bit24},
        {"1-bit", "-colors 2 -type Palette BMP3", 1, PixelFormat::Bit1},
        {"4-bit", "-colors 12 -type Palette BMP3", 4, PixelFormat::Bit4},
        {"8-bit", "-colors 60 -type Palette BMP3", 8, PixelFormat::Bit8},
        {"RLE8", "-colors 60 -type Palette -compress RLE BMP3", 8, PixelFormat::Bit8},
        {"RLE8 in a V5 header", "-colors 5 -type Palette -compress RLE BMP", 8, PixelFormat::Bit8},
        {"16-bit 5-6-5 fields", "-define bmp:subtype=RGB565 BMP", 16, PixelFormat::Bit16},
        {"32-bit fields", "-alpha set BMP", 32, PixelFormat::Bit32},
    };
    std::vector<std::string> files;
    std::vector<Bitmap> ours;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = (d / ("v" + std::to_string(files.size()) + ".bmp")).string();
        std::string opts = c.options;
        std::size_t sp = opts.rfind(' ');
        // The last word is the output format prefix and the words before it are options. For
        // example, "-colors 2 -type Palette BMP3" gives pre "-colors 2 -type Palette" and writes
        // "BMP3:out". "BMP3" alone gives an empty pre.
        std::string fmt = sp == std::string::npos ? opts : opts.substr(sp + 1);
        std::string pre = sp == std::string::npos ? "" : opts.substr(0, sp);
        ASSERT_NO_FATAL_FAILURE(RunTool("convert " + src + " " + pre + " " + fmt + ":" + out));
        auto bytes = ReadAll(out);
        ASSERT_GT(bytes.size(), 30u);
        std::uint32_t hdr = bytes::GetLE32(bytes, 14);
        // The header size sits at 14. A 12-byte core header has 16-bit width, height and planes,
        // which puts the bit count at 24. The larger headers have 32-bit sizes, which puts it at
        // 28.
        int bits = hdr == 12 ? bytes::GetLE16(bytes, 24) : bytes::GetLE16(bytes, 28);
        // This guards against the tool picking another variant, which would leave the case testing
        // a path it does not name.
        ASSERT_EQ(bits, c.bits) << "the tool wrote another bit count";
        ours.push_back(LoadPicture(out));
        EXPECT_EQ(ours.back().format(), c.format);
        files.push_back(out);
    }
    const std::vector<Bitmap> theirs = AsImageMagickReadsThem(files);
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(ours[i] == theirs[i]) << cases[i].name;
}

// A bitmap file of our own making: 40-byte header, optional masks and
// palette, then the pixel bytes as given.
std::vector<std::uint8_t> MakeBmp(int w, int h, int bits, std::uint32_t compression,
                                  const std::vector<std::uint32_t>& masks, const std::vector<std::uint32_t>& palette,
                                  const std::vector<std::uint8_t>& pixels) {
    bytes::Writer hdr;
    // The pixels start after the 14-byte file header, the 40-byte info header and 4 bytes per mask
    // and palette entry.
    std::uint32_t off = 14 + 40 + 4 * static_cast<std::uint32_t>(masks.size() + palette.size());
    hdr.U8('B');
    hdr.U8('M');
    hdr.LE32(off + static_cast<std::uint32_t>(pixels.size()));
    hdr.LE32(0);
    hdr.LE32(off);
    hdr.LE32(40);
    hdr.LE32(static_cast<std::uint32_t>(w));
    hdr.LE32(static_cast<std::uint32_t>(h));
    hdr.LE16(1);
    hdr.LE16(static_cast<std::uint16_t>(bits));
    hdr.LE32(compression);
    // This is the image size field, followed by the resolution fields.
    hdr.LE32(static_cast<std::uint32_t>(pixels.size()));
    // 2835 pixels a metre is about 72 dpi.
    hdr.LE32(2835);
    hdr.LE32(2835);
    // Colours used, then colours important (0).
    hdr.LE32(static_cast<std::uint32_t>(palette.size()));
    hdr.LE32(0);
    for (auto m : masks) hdr.LE32(m);
    for (auto p : palette) hdr.LE32(p);
    hdr.Raw(pixels);
    return hdr.take();
}

std::string Px(const Bitmap& b, int x, int y) {
    // Bitmap rows hold blue, green, red per pixel, as CameraLike writes them. The string below
    // reverses them.
    const std::uint8_t* p = b.row(y) + 3 * x;
    // As RRGGBB.
    return text::Hex(std::string{static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0])});
}

TEST(BmpDecode, ReadsTopDownRle4AndFieldsOfItsOwnFixtures) {
    // Top-down 24-bit, 2 x 2: rows stored from the top; rows pad to 4 bytes.
    auto topDown = MakeBmp(2, -2, 24, 0, {}, {},
                           {0, 0, 255, 0, 255, 0, 0, 0,  // red, green
                            255, 0, 0, 255, 255, 255, 0, 0});
    // The rows are 6 bytes padded to 8. In file order the bytes are blue, green, red: 0,0,255 is
    // red and 255,0,0 is blue.
    Bitmap a = DecodeBmp(topDown);
    EXPECT_EQ(Px(a, 0, 0), "ff0000");
    EXPECT_EQ(Px(a, 1, 0), "00ff00");
    EXPECT_EQ(Px(a, 0, 1), "0000ff");
    EXPECT_EQ(Px(a, 1, 1), "ffffff");

    // RLE4, 5 x 2, bottom-up: row 0 (the bottom) is a run of 5 alternating
    // 1,2; then end of line; row 1 an absolute run 3,0,1 and end of bitmap.
    auto rle4 =
        MakeBmp(5, 2, 4, 2, {}, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}, {5, 0x12, 0, 0, 0, 3, 0x30, 0x10, 0, 1});
    // Palette words are 0x00RRGGBB, so index 1 is red, 2 green and 3 blue. "5, 0x12" alternates
    // the nibbles 1,2,1,2,1 across the bottom row, which is y = 1 in the bitmap. "0, 3" starts an
    // absolute run of the three nibbles 3,0,1 in the two bytes 0x30 0x10. An even byte count needs
    // no pad byte before the "0, 1" that ends the bitmap.
    Bitmap b = DecodeBmp(rle4);
    EXPECT_EQ(b.format(), PixelFormat::Bit4);
    EXPECT_EQ(Px(b, 0, 1), "ff0000");
    EXPECT_EQ(Px(b, 1, 1), "00ff00");
    EXPECT_EQ(Px(b, 4, 1), "ff0000");
    EXPECT_EQ(Px(b, 0, 0), "0000ff");
    EXPECT_EQ(Px(b, 1, 0), "000000");
    EXPECT_EQ(Px(b, 2, 0), "ff0000");
    EXPECT_EQ(Px(b, 3, 0), "000000");  // never reached: the first palette colour

    // 16-bit 5-5-5 bit fields given after a 40-byte header; the top 5 bits
    // of each channel spread back to 8 bits.
    auto fields = MakeBmp(2, 1, 16, 3, {0x7C00, 0x03E0, 0x001F}, {}, {0x00, 0x7C, 0xFF, 0x7F});
    // The pixels in little-endian order are 0x7C00 (red only) and 0x7FFF. A channel of 31 becomes
    // 255. Masks of five bits each give the Bit15 tag, though each pixel takes 16 bits.
    Bitmap c = DecodeBmp(fields);
    EXPECT_EQ(c.format(), PixelFormat::Bit15);
    EXPECT_EQ(Px(c, 0, 0), "ff0000");
    EXPECT_EQ(Px(c, 1, 0), "ffffff");
}

TEST(BmpDecode, RefusesHostileHeaders) {
    // A 2 x 2 picture at 24 bits needs two rows of 8 bytes, 16 in all, making a 70-byte file.
    auto good = MakeBmp(2, 2, 24, 0, {}, {}, std::vector<std::uint8_t>(16, 0x80));
    ASSERT_NO_THROW(DecodeBmp(good));
    // Returns a copy of the good file with one little-endian field of 4 or 2 bytes overwritten.
    // The offsets follow the 40-byte header: 10 pixel offset, 14 header size, 18 width, 22 height,
    // 26 planes, 28 bit count, 30 compression.
    auto patched = [&](std::size_t off, std::uint32_t v, int width = 4) {
        auto b = good;
        if (width == 4)
            bytes::PutLE32(b, off, v);
        else
            bytes::PutLE16(b, off, static_cast<std::uint16_t>(v));
        return b;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
    };
    // One byte short of the second row's padding.
    std::vector<std::uint8_t> cut(good.begin(), good.end() - 1);
    std::vector<Case> cases = {
        {"empty", {}},
        {"no signature", patched(0, 0x1234, 2)},
        {"header size 200", patched(14, 200)},
        {"header size beyond file", patched(14, 124)},
        {"zero width", patched(18, 0)},
        {"negative width", patched(18, 0xFFFFFFFE)},
        {"zero height", patched(22, 0)},
        {"most negative height", patched(22, 0x80000000)},
        {"huge", patched(18, 20000)},
        {"above 100 million pixels",
         [&] {
             // 12000 x 9000 is 108 million pixels. Both sides are within the limit but the product
             // is not.
             auto b = patched(18, 12000);
             bytes::PutLE32(b, 22, 9000);
             return b;
         }()},
        {"two planes", patched(26, 2, 2)},
        {"bit count 7", patched(28, 7, 2)},
        {"unknown compression", patched(30, 9)},
        {"RLE8 on 24 bits", patched(30, 1)},
        {"pixel offset beyond file", patched(10, 5000)},
        {"pixel offset inside header", patched(10, 20)},
        {"pixels cut short", cut},
    };
    // Palette and bit-field damage.
    auto pal = MakeBmp(2, 2, 8, 0, {}, {0xFF0000, 0x00FF00}, std::vector<std::uint8_t>(8, 1));
    ASSERT_NO_THROW(DecodeBmp(pal));
    auto bigPalette = pal;
    // Offset 46 is the colours-used field. An 8-bit picture has at most 256 colours.
    bytes::PutLE32(bigPalette, 46, 257);
    cases.push_back({"palette of 257 on 8 bits", bigPalette});
    auto longPalette = pal;
    // 200 entries take 800 bytes, but the pixels start 8 bytes after the header.
    bytes::PutLE32(longPalette, 46, 200);
    cases.push_back({"palette beyond the pixel offset", longPalette});
    // 0x7E0 shares bit 10 with 0x7C00. 0x5000 sets bits 14 and 12 with a gap between them. 0x70000
    // lies above bit 15, outside a 16-bit pixel.
    cases.push_back({"overlapping masks", MakeBmp(1, 1, 16, 3, {0x7C00, 0x7E0, 0x1F}, {}, {0, 0, 0, 0})});
    cases.push_back({"split mask", MakeBmp(1, 1, 16, 3, {0x5000, 0x3E0, 0x1F}, {}, {0, 0, 0, 0})});
    cases.push_back({"mask wider than 16 bits", MakeBmp(1, 1, 16, 3, {0x70000, 0x3E0, 0x1F}, {}, {0, 0, 0, 0})});
    // "2, 0" is a run of two pixels, and then the bytes end with no end-of-bitmap mark.
    cases.push_back({"RLE without end mark", MakeBmp(4, 1, 8, 1, {}, {0}, {2, 0})});
    // "0, 9" asks for nine absolute bytes, but only one follows.
    cases.push_back({"absolute run past the data", MakeBmp(4, 1, 8, 1, {}, {0}, {0, 9, 1})});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(DecodeBmp(c.data), PictureError);
    }
}

TEST(BmpDecode, RleDeltasAndOverlongRunsStayInside) {
    // Delta moves beyond the picture and runs longer than a row are clipped.
    auto rle8 =
        MakeBmp(3, 2, 8, 1, {}, {0x000000, 0xFFFFFF}, {200, 1, 0, 2, 250, 250, 4, 1, 0, 0, 0, 2, 1, 0, 3, 1, 0, 1});
    // "200, 1" is a run of 200 white pixels on a row of 3. "0, 2, 250, 250" then moves 250 right
    // and 250 up. The later commands follow that jump.
    Bitmap b = DecodeBmp(rle8);
    EXPECT_EQ(Px(b, 0, 1), "ffffff");  // bottom row from the first run
    EXPECT_EQ(Px(b, 2, 1), "ffffff");
}

TEST(GifDecode, FirstFrameEqualsImageMagick) {
    ASSERT_NO_FATAL_FAILURE(RequireTool("convert", "imagemagick"));
    ScratchDir d;
    std::string src = SourcePpm(d);
    // The three files are 64 colours, a 7-colour interlaced file, and 200 colours.
    const std::vector<std::string> options = {"-colors 64", "-colors 7 -interlace GIF", "-colors 200"};
    std::vector<std::string> files;
    std::vector<Bitmap> ours;
    for (const std::string& opts : options) {
        SCOPED_TRACE(opts);
        std::string out = (d / ("v" + std::to_string(files.size()) + ".gif")).string();
        ASSERT_NO_FATAL_FAILURE(RunTool("convert " + src + " " + opts + " " + out));
        ours.push_back(LoadPicture(out));
        // GIF pixels are palette indexes, so the tag is Bit8 whatever the colour count.
        EXPECT_EQ(ours.back().format(), PixelFormat::Bit8);
        files.push_back(out);
    }
    const std::vector<Bitmap> theirs = AsImageMagickReadsThem(files);
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(ours[i] == theirs[i]) << options[i];
}

TEST(GifDecode, FrameListEqualsImageMagicksCoalescedFrames) {
    ASSERT_NO_FATAL_FAILURE(RequireTool("convert", "imagemagick"));
    ScratchDir d;
    std::vector<std::string> frames;
    for (int i = 0; i < 3; ++i) {
        // Frames that differ only in a moving block, so the optimiser writes
        // small transparent-backed frames after the first.
        Bitmap b = CameraLike(kW, kH, 3, 0);
        for (int y = 4; y < 9; ++y)
            for (int x = 3 + 8 * i; x < 9 + 8 * i && x < kW; ++x)
                b.row(y)[3 * x] = 0, b.row(y)[3 * x + 1] = 0, b.row(y)[3 * x + 2] = 200;
        auto p = (d / ("f" + std::to_string(i) + ".ppm")).string();
        WriteAll(p, ToPpm(b));
        frames.push_back(p);
    }
    std::string anim = (d / "anim.gif").string();
    ASSERT_NO_FATAL_FAILURE(RunTool("convert -delay 10 " + frames[0] + " -delay 25 " + frames[1] + " -delay 0 " +
                                    frames[2] + " -colors 32 -layers Optimize " + anim));
    auto ours = LoadGifFrames(anim);
    ASSERT_EQ(ours.size(), 3u);
    // Each frame's delay as the file states it, in milliseconds.
    GifAnimation animation = LoadGifAnimation(anim);
    // The frames of the animation must be the same ones DecodeGifFrames gives.
    EXPECT_EQ(animation.frames, ours);
    EXPECT_EQ(ToolOutput("identify -format '%T ' " + anim), "10 25 0 ");
    EXPECT_EQ(animation.delays, (std::vector<int>{100, 250, 0}));
    // -coalesce composes each frame over the ones before it, which is the list that ours must
    // match.
    std::string all = ToolOutput("convert " + anim + " -coalesce -depth 8 rgb:-");
    ASSERT_EQ(all.size(), 3u * kW * kH * 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(ours[static_cast<std::size_t>(i)] ==
                    FromRgb(all.substr(static_cast<std::size_t>(i) * kW * kH * 3, kW * kH * 3), kW, kH));
    }
}

TEST(GifDecode, RefusesDamagedFiles) {
    ASSERT_NO_FATAL_FAILURE(RequireTool("convert", "imagemagick"));
    ScratchDir d;
    std::string src = SourcePpm(d);
    std::string out = (d / "a.gif").string();
    ASSERT_NO_FATAL_FAILURE(RunTool("convert " + src + " -colors 16 " + out));
    auto good = ReadAll(out);
    // Half of the file ends inside the image data.
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    auto hugeFrame = good;
    // The image descriptor follows the screen descriptor and the colour table.
    std::size_t desc = 13 + 3 * (std::size_t{2} << (good[10] & 7));
    while (desc < hugeFrame.size() && hugeFrame[desc] != 0x2C) desc += 1;
    ASSERT_LT(desc + 9, hugeFrame.size());
    // The descriptor holds the separator, then left and top at +1 and +3, width at +5 and height
    // at +7.
    bytes::PutLE16(hugeFrame, desc + 5, 0);  // frame width 0
    std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
        {"empty", {}},
        {"not a GIF", orvo::testing::PatternBytes(300, 4)},
        {"cut in half", cut},
        {"frame of width 0", hugeFrame},
        {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 13)},
    };
    for (const auto& [name, data] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(DecodeGif(data), PictureError);
    }
}

TEST(PngDecode, EqualsImageMagickForItsVariants) {
    ASSERT_NO_FATAL_FAILURE(RequireTool("convert", "imagemagick"));
    ScratchDir d;
    std::string src = SourcePpm(d);
    struct Case {
        const char* name;
        const char* options;
        PixelFormat format;
    } cases[] = {
        {"rgb", "PNG24", PixelFormat::Bit24},
        {"16 bits", "PNG48", PixelFormat::Bit24},
        {"palette", "-colors 40 PNG8", PixelFormat::Bit8},
        {"grey", "-colorspace Gray -depth 8 PNG", PixelFormat::Bit8},
        {"bilevel", "-type Bilevel PNG", PixelFormat::Bit1},
        {"interlaced", "-interlace PNG PNG24", PixelFormat::Bit24},
    };
    std::vector<std::string> files;
    std::vector<Bitmap> ours;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string opts = c.options;
        std::size_t sp = opts.rfind(' ');
        std::string fmt = sp == std::string::npos ? opts : opts.substr(sp + 1);
        std::string pre = sp == std::string::npos ? "" : opts.substr(0, sp);
        std::string out = (d / ("v" + std::to_string(files.size()) + ".png")).string();
        ASSERT_NO_FATAL_FAILURE(RunTool("convert " + src + " " + pre + " " + fmt + ":" + out));
        ours.push_back(LoadPicture(out));
        EXPECT_EQ(ours.back().format(), c.format);
        files.push_back(out);
    }
    const std::vector<Bitmap> theirs = AsImageMagickReadsThem(files);
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(ours[i] == theirs[i]) << cases[i].name;
}

TEST(PngDecode, TransparencyIsLaidOverWhite) {
    ASSERT_NO_FATAL_FAILURE(RequireTool("convert", "imagemagick"));
    ScratchDir d;
    std::string out = (d / "alpha.png").string();
    // Two opaque red pixels, one at alpha 0.6, one fully transparent.
    ASSERT_NO_FATAL_FAILURE(RunTool(
        "convert -size 4x1 xc:red -alpha set -channel A -fx \"i<2 ? 1 : (i==2 ? 0.6 : 0)\" +channel PNG32:" + out));
    Bitmap b = LoadPicture(out);
    EXPECT_EQ(b.format(), PixelFormat::Bit32);
    auto px = [&](int x) { return Px(b, x, 0); };
    EXPECT_EQ(px(0), "ff0000");
    // A fully transparent pixel shows the white beneath it.
    EXPECT_EQ(px(3), "ffffff");
    // Alpha 153 of 255 over white: red stays 255; green and blue
    // (0 * 153 + 255 * 102 + 127) / 255 = 102.
    EXPECT_EQ(px(2), "ff6666");
}

TEST(PngDecode, RefusesDamagedFiles) {
    ASSERT_NO_FATAL_FAILURE(RequireTool("convert", "imagemagick"));
    ScratchDir d;
    std::string src = SourcePpm(d);
    std::string out = (d / "a.png").string();
    ASSERT_NO_FATAL_FAILURE(RunTool("convert " + src + " PNG24:" + out));
    auto good = ReadAll(out);
    auto badCrc = good;
    badCrc[20] ^= 0x40;  // inside IHDR: its checksum no longer matches
    auto zeroWidth = good;
    // Offset 16 is IHDR's big-endian width, after the 8-byte signature and the chunk's length and
    // type.
    bytes::PutBE32(zeroWidth, 16, 0);
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
        {"empty", {}},
        {"bad header checksum", badCrc},
        {"zero width", zeroWidth},
        {"cut short", cut},
        {"signature only", std::vector<std::uint8_t>(good.begin(), good.begin() + 8)},
    };
    for (const auto& [name, data] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(DecodePng(data), PictureError);
    }
}

TEST(IcoDecode, TakesTheLargestImageLikeImageMagickReadsIt) {
    ASSERT_NO_FATAL_FAILURE(RequireTool("convert", "imagemagick"));
    ScratchDir d;
    std::string src = SourcePpm(d);
    struct Case {
        const char* sizes;
        int largest;
        int frame;                                          // ImageMagick's index of the largest image
    } cases[] = {{"16,48,32", 48, 1}, {"256,16", 256, 0}};  // 256 is stored as PNG
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sizes);
        std::string ico = (d / "i.ico").string();
        ASSERT_NO_FATAL_FAILURE(RunTool("convert " + src + " -define icon:auto-resize=" + c.sizes + " " + ico));
        Bitmap ours = LoadPicture(ico);
        // Icons are square, so checking the width suffices and the height is given to FromRgb.
        ASSERT_EQ(ours.width(), c.largest);
        Bitmap theirs = FromRgb(ToolOutput("convert '" + ico + "[" + std::to_string(c.frame) + "]' -depth 8 rgb:-"),
                                c.largest, c.largest);
        EXPECT_TRUE(ours == theirs);
    }
}

// A one-image icon of 2 x 2 pixels at 4 bits with the given mask rows.
std::vector<std::uint8_t> SmallIcon(std::uint8_t maskTop, std::uint8_t maskBottom, int dibHeight = 4,
                                    std::uint32_t compression = 0) {
    bytes::Writer dib;
    dib.LE32(40);
    dib.LE32(2);
    // An icon's image height counts the colour rows and the mask rows together, so 4 means a 2-row
    // picture. The "odd image height" case passes 3.
    dib.LE32(static_cast<std::uint32_t>(dibHeight));
    dib.LE16(1);
    dib.LE16(4);
    dib.LE32(compression);
    // Image size and the two resolution fields.
    dib.Zeros(12);
    dib.LE32(2);  // colours used
    dib.LE32(0);
    dib.LE32(0x000000);  // palette: black, red
    dib.LE32(0xFF0000);
    // 4 bits per pixel: 0x10 is index 1 then index 0. Each row pads to 4 bytes.
    dib.Raw(std::vector<std::uint8_t>{0x10, 0, 0, 0, 0x01, 0, 0, 0});  // bottom row red,black; top black,red
    // The mask is one bit per pixel, most significant bit first, stored bottom row first. Each row
    // also pads to 4 bytes.
    dib.Raw(std::vector<std::uint8_t>{maskBottom, 0, 0, 0, maskTop, 0, 0, 0});
    bytes::Writer f;
    f.LE16(0);
    f.LE16(1);
    f.LE16(1);
    // The directory entry holds width, height, colour count, reserved byte, planes, bit count,
    // image size and image offset.
    f.U8(2);
    f.U8(2);
    f.U8(2);
    f.U8(0);
    f.LE16(1);
    f.LE16(4);
    f.LE32(static_cast<std::uint32_t>(dib.size()));
    // The image starts at 22: a 6-byte directory header and one 16-byte entry.
    f.LE32(22);
    f.Raw(dib.data());
    return f.take();
}

TEST(IcoDecode, MaskedPixelsShowWhite) {
    // 0x40 sets the second pixel's bit in the top row. That pixel would be red (index 1 from
    // 0x01), and it shows white.
    Bitmap b = DecodeIco(SmallIcon(0x40, 0x00));  // top row: second pixel masked
    EXPECT_EQ(Px(b, 0, 0), "000000");
    EXPECT_EQ(Px(b, 1, 0), "ffffff");
    EXPECT_EQ(Px(b, 0, 1), "ff0000");
    EXPECT_EQ(Px(b, 1, 1), "000000");
}

TEST(IcoDecode, RefusesDamagedFiles) {
    auto good = SmallIcon(0, 0);
    ASSERT_NO_THROW(DecodeIco(good));
    // Offsets: 2 type, 4 image count, 14 the entry's image size, 18 its image offset, 22 the image
    // header.
    auto patched = [&](std::size_t off, std::uint32_t v, int width) {
        auto b = good;
        if (width == 4)
            bytes::PutLE32(b, off, v);
        else
            bytes::PutLE16(b, off, static_cast<std::uint16_t>(v));
        return b;
    };
    std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
        {"empty", {}},
        {"cursor type", patched(2, 2, 2)},
        {"no images", patched(4, 0, 2)},
        {"more entries than the file holds", patched(4, 40, 2)},
        {"image beyond the file", patched(18, 5000, 4)},
        {"image size beyond the file", patched(14, 5000, 4)},
        {"odd image height", SmallIcon(0, 0, 3)},
        {"compressed image", SmallIcon(0, 0, 4, 2)},
        {"palette too large", patched(22 + 32, 17, 4)},
        {"image header size 7", patched(22, 7, 4)},
    };
    for (const auto& [name, data] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(DecodeIco(data), PictureError);
    }
}

}  // namespace
}  // namespace orvo::graphics
