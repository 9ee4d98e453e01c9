/*
 * Decodes and encodes JPEG through libjpeg, with every fatal library error turned into a
 * PictureError. ReadJpegInfo reads only the header. A JpegReader sets up a decompressor with a
 * memory ceiling and a scan-count watch, and can demand the whole file. It then hands out BGR rows
 * through ReadRow, SkipRows, ReadAll and ReadStretched. All of these advance one shared output
 * scanline, so rows only ever go forward. EncodeJpeg compresses a bitmap in memory, and SaveJpeg
 * writes the result with WriteWholeFile.
 */
#include "platform/graphics/jpeg.h"

#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files/files.h"
#include "platform/graphics/canvas.h"

namespace orvo::graphics {
namespace {

// More progressive scans than any encoder writes; a file with more is
// refused rather than decoded for minutes.
constexpr int kMaxScans = 1000;
// Ceiling for the library's own work memory (coefficient buffers of a
// progressive picture).
constexpr long kMaxLibraryMemory = 1L << 30;

// error_exit must not return, so the library's formatted message leaves as an exception; the
// owner's destructor then destroys the library object.
[[noreturn]] void ThrowJpegError(j_common_ptr cinfo) {
    char msg[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, msg);
    throw PictureError(std::string("JPEG: ") + msg);
}

// Drops the warnings and trace messages the library would otherwise print.
void IgnoreMessage(j_common_ptr, int) {}

// Sets up a decompressor whose fatal errors raise; the caller destroys it.
void CreateDecompressor(jpeg_decompress_struct& c, jpeg_error_mgr& jerr) {
    c.err = jpeg_std_error(&jerr);
    // The lambda captures nothing, so it converts to the plain function pointer the error manager
    // holds.
    jerr.error_exit = [](j_common_ptr ci) { ThrowJpegError(ci); };
    jerr.emit_message = IgnoreMessage;
    // The error manager is hooked before creation, so a failure inside jpeg_create_decompress
    // already throws.
    jpeg_create_decompress(&c);
}

// The library fills what a cut file lacks and only warns; where the whole
// file is required, running out of data (or meeting a marker inside a
// scan's data) is an error.
void RefuseCutData(j_common_ptr cinfo, int level) {
    // The library gives warnings a negative level and trace messages 0 or more; only warnings are
    // examined, and the other warnings stay ignored.
    if (level >= 0) return;
    const int code = cinfo->err->msg_code;
    // JWRN_JPEG_EOF is raised when the source runs dry and the library pads the data;
    // JWRN_HIT_MARKER when a marker interrupts a scan's data.
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) throw PictureError("JPEG: the file ends before the picture");
}

// Progress monitor the library calls while it consumes input; input_scan_number counts scans
// begun, so the 1001st scan throws.
void WatchScans(j_common_ptr cinfo) {
    if (cinfo->is_decompressor) {
        // The common struct is a decompress struct here, which is_decompressor has just confirmed.
        auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
        if (d->input_scan_number > kMaxScans) throw PictureError("JPEG: too many scans");
    }
}

}  // namespace

// The decompressor points at jerr and progress, so all three live together in one heap object
// owned through s_.
struct JpegReader::State {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr jerr{};
    jpeg_progress_mgr progress{};
    // Set only once jpeg_create_decompress has returned, so a throw before that leaves nothing to
    // destroy.
    bool created = false;
    bool cmyk = false;
    // True when the stored CMYK is already inverted and used as is; false values are flipped in
    // ReadRow.
    bool inverted = false;
    // The library's row skipping gives the same later rows as reading only
    // for sampling factors of 1 and 2; other layouts (such as 4x2 or 1x4)
    // come out different, so their unwanted rows are read and dropped.
    bool skipExact = false;
    // One decoded row of 4-byte CMYK pixels, converted to BGR in the caller's buffer.
    std::vector<std::uint8_t> cmykRow;
    // Scratch row for rows decoded only to be thrown away.
    std::vector<std::uint8_t> dropRow;

    ~State() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

// Header only: the sides are the stored, unscaled ones, and the Header destructor frees the
// decompressor on return and on throw.
JpegInfo ReadJpegInfo(std::span<const std::uint8_t> data) {
    if (data.empty()) throw PictureError("JPEG: empty file");
    struct Header {
        jpeg_decompress_struct cinfo{};
        jpeg_error_mgr jerr{};
        bool created = false;
        ~Header() {
            if (created) jpeg_destroy_decompress(&cinfo);
        }
    } h;
    CreateDecompressor(h.cinfo, h.jerr);
    h.created = true;
    jpeg_mem_src(&h.cinfo, data.data(), static_cast<unsigned long>(data.size()));
    // TRUE requires an image, so a stream holding only tables is an error.
    jpeg_read_header(&h.cinfo, TRUE);
    return JpegInfo{static_cast<int>(h.cinfo.image_width), static_cast<int>(h.cinfo.image_height),
                    jpeg_has_multiple_scans(&h.cinfo) != 0};
}

// The smallest eighth n whose rounded-up scaled sides reach both minimums, or 8. For 4000x3000
// with minimum 1000x700, n=1 gives 500x375 and n=2 gives 1000x750, so the result is 2.
int JpegScaleFor(int w, int h, int minWidth, int minHeight) {
    // 64-bit arithmetic keeps side * n from overflowing int.
    auto scaled = [](int side, int n) { return (static_cast<std::int64_t>(side) * n + 7) / 8; };
    for (int n = 1; n < 8; ++n)
        if (scaled(w, n) >= minWidth && scaled(h, n) >= minHeight) return n;
    return 8;
}

// Walks the markers from SOI and is true only on reaching EOI with every segment and scan whole
// inside the data; any cut gives false.
bool JpegDataComplete(std::span<const std::uint8_t> d) {
    const std::size_t n = d.size();
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
    std::size_t i = 2;
    for (;;) {
        // Bytes between segments are passed over as the library does.
        while (i < n && d[i] != 0xFF) ++i;
        while (i < n && d[i] == 0xFF) ++i;  // fill bytes
        // The data ended before a marker code, so there is no EOI.
        if (i >= n) return false;
        const std::uint8_t m = d[i++];
        if (m == 0xD9) return true;                            // end of image
        // TEM and RST0 to RST7 carry no length field.
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;  // markers without a length
        if (i + 2 > n) return false;
        const std::size_t len = (static_cast<std::size_t>(d[i]) << 8) | d[i + 1];
        // The length counts its own two bytes. Comparing with n - i avoids overflowing i + len;
        // for example, with 10 bytes left and a length of 12, the result is false.
        if (len < 2 || len > n - i) return false;
        i += len;
        // Only SOS (0xDA) is followed by entropy-coded data.
        if (m != 0xDA) continue;
        // A scan's coded data runs to the next marker; a stuffed 0xFF 0x00
        // and the restart markers belong to it.
        for (;;) {
            const void* p = std::memchr(d.data() + i, 0xFF, n - i);
            if (!p) return false;
            i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(p) - d.data());
            // A 0xFF as the last byte has no marker code after it.
            if (i + 1 >= n) return false;
            const std::uint8_t next = d[i + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                i += 2;
                continue;
            }
            // A run of fill bytes: step one so the last 0xFF is read as the marker prefix.
            if (next == 0xFF) {
                ++i;
                continue;
            }
            // Any other code ends the scan; the outer loop then reads that marker starting from
            // its 0xFF.
            break;
        }
    }
}

JpegReader::JpegReader(std::span<const std::uint8_t> data, const JpegReadOptions& options)
    : s_(std::make_unique<State>()) {
    auto& c = s_->cinfo;
    // The scale is in eighths, from 1 to 8; it is checked before the decompressor exists.
    if (options.scaleEighths < 1 || options.scaleEighths > 8) throw PictureError("JPEG: no such scale");
    CreateDecompressor(c, s_->jerr);
    // With wholeFile, the library's cut-data warnings also throw, on top of the byte check below.
    if (options.wholeFile) s_->jerr.emit_message = RefuseCutData;
    s_->created = true;
    // 0 or anything above the ceiling is replaced by the ceiling.
    if (c.mem->max_memory_to_use == 0 || c.mem->max_memory_to_use > kMaxLibraryMemory)
        c.mem->max_memory_to_use = kMaxLibraryMemory;
    s_->progress.progress_monitor = WatchScans;
    // Installed before decoding, so the count also covers jpeg_start_decompress, which absorbs
    // every scan of a progressive file.
    c.progress = &s_->progress;
    if (data.empty()) throw PictureError("JPEG: empty file");
    // The byte walk rejects a cut file before any decoding work.
    if (options.wholeFile && !JpegDataComplete(data)) throw PictureError("JPEG: the file ends before the picture");
    jpeg_mem_src(&c, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&c, TRUE);
    // The output is scaled by scaleEighths/8; for example, 4000 wide at 2/8 comes out 1000 wide
    // after jpeg_calc_output_dimensions.
    c.scale_num = static_cast<unsigned>(options.scaleEighths);
    c.scale_denom = 8;
    jpeg_calc_output_dimensions(&c);
    // The limit is on what comes out; what a progressive file makes the
    // library hold is bounded by kMaxLibraryMemory.
    CheckPictureSize(c.output_width, c.output_height);
    // Grey, YCbCr and RGB come out as BGR, matching Bitmap's byte order; CMYK and YCCK come out as
    // CMYK and are converted row by row.
    switch (c.jpeg_color_space) {
        case JCS_GRAYSCALE:
        case JCS_YCbCr:
        case JCS_RGB:
            c.out_color_space = JCS_EXT_BGR;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            c.out_color_space = JCS_CMYK;
            s_->cmyk = true;
            // Adobe's writers store CMYK inverted.
            s_->inverted = c.saw_Adobe_marker;
            break;
        default:
            throw PictureError("JPEG: unsupported colour space");
    }
    jpeg_start_decompress(&c);
    // Four bytes per output pixel for the raw CMYK row.
    if (s_->cmyk) s_->cmykRow.resize(static_cast<std::size_t>(c.output_width) * 4);
    // For example, 2x2 sampling skips through the library, while 4x2 decodes and drops.
    s_->skipExact = c.max_h_samp_factor <= 2 && c.max_v_samp_factor <= 2;
}

JpegReader::~JpegReader() = default;

int JpegReader::width() const { return static_cast<int>(s_->cinfo.output_width); }
int JpegReader::height() const { return static_cast<int>(s_->cinfo.output_height); }
bool JpegReader::grayscale() const { return s_->cinfo.jpeg_color_space == JCS_GRAYSCALE; }
// output_scanline is the row the next ReadRow returns.
int JpegReader::nextRow() const { return static_cast<int>(s_->cinfo.output_scanline); }

void JpegReader::ReadRow(std::uint8_t* bgr) {
    auto& c = s_->cinfo;
    // `bgr` must hold 3 * width bytes; reading after the last row throws.
    if (c.output_scanline >= c.output_height) throw PictureError("JPEG: read past the last row");
    JSAMPROW row = s_->cmyk ? s_->cmykRow.data() : bgr;
    if (jpeg_read_scanlines(&c, &row, 1) != 1) throw PictureError("JPEG: no row");
    if (!s_->cmyk) return;
    const std::uint8_t* in = s_->cmykRow.data();
    for (unsigned x = 0; x < c.output_width; ++x, in += 4, bgr += 3) {
        unsigned cc = in[0], m = in[1], y = in[2], k = in[3];
        // Flipped so that each value is the light left over rather than the ink.
        if (!s_->inverted) {
            cc = 255 - cc;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        // Each channel is its own complement times black's, rounded. For inverted y 200 and k 128,
        // (25600 + 127) / 255 gives a blue of 100. Yellow sets blue, magenta green and cyan red.
        bgr[0] = static_cast<std::uint8_t>((y * k + 127) / 255);
        bgr[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        bgr[2] = static_cast<std::uint8_t>((cc * k + 127) / 255);
    }
}

void JpegReader::SkipRows(int n) {
    auto& c = s_->cinfo;
    if (n <= 0) return;
    // Clamped to the rows left; for example, at row 90 of 100, asking for 20 skips 10.
    unsigned left = c.output_height - c.output_scanline;
    unsigned want = static_cast<unsigned>(n) < left ? static_cast<unsigned>(n) : left;
    if (!s_->skipExact) {
        // output_components is 3 for BGR and 4 for CMYK, so the scratch row fits either.
        s_->dropRow.resize(static_cast<std::size_t>(c.output_width) * static_cast<std::size_t>(c.output_components));
        JSAMPROW row = s_->dropRow.data();
        for (; want > 0; --want)
            if (jpeg_read_scanlines(&c, &row, 1) != 1) throw PictureError("JPEG: no row");
        return;
    }
    while (want > 0) {
        // The library may skip fewer rows than asked, so this loops; no progress throws instead of
        // looping forever.
        JDIMENSION done = jpeg_skip_scanlines(&c, want);
        if (done == 0) throw PictureError("JPEG: cannot skip rows");
        want -= done;
    }
}

// Reads from the current row to the end; rows already skipped stay white. A grey source is tagged
// Bit8, and any other, including CMYK, is tagged Bit24.
Bitmap JpegReader::ReadAll() {
    Bitmap b(width(), height());
    for (int y = nextRow(); y < height(); ++y) ReadRow(b.row(y));
    b.setFormat(grayscale() ? PixelFormat::Bit8 : PixelFormat::Bit24);
    return b;
}

Bitmap DecodeJpeg(std::span<const std::uint8_t> data) {
    JpegReader r(data);
    return r.ReadAll();
}

Bitmap DecodeJpegStretched(std::span<const std::uint8_t> data, int width, int height) {
    JpegReader r(data);
    return r.ReadStretched(width, height);
}

// Nearest-sample stretch. cols holds the byte offset of the source pixel for each output column,
// and source rows are only read forward.
Bitmap JpegReader::ReadStretched(int width, int height) {
    JpegReader& r = *this;
    if (r.nextRow() != 0) throw PictureError("JPEG: stretch must start at the first row");
    CheckPictureSize(width, height);
    Bitmap out(width, height);
    // A zero side on either picture returns the white bitmap without decoding.
    if (width == 0 || height == 0 || r.width() == 0 || r.height() == 0) return out;
    std::vector<int> cols(static_cast<std::size_t>(width));
    for (int d = 0; d < width; ++d) cols[static_cast<std::size_t>(d)] = 3 * StretchSourceIndex(d, width, r.width());
    std::vector<std::uint8_t> line(static_cast<std::size_t>(r.width()) * 3);
    int lastSource = -1;
    for (int d = 0; d < height; ++d) {
        int sy = StretchSourceIndex(d, height, r.height());
        std::uint8_t* o = out.row(d);
        // The source row was already read and cannot be read again, so the previous output row is
        // copied.
        if (sy == lastSource) {
            std::memcpy(o, out.row(d - 1), out.stride());
            continue;
        }
        // Skips the gap up to row sy; a gap of zero or less skips nothing.
        r.SkipRows(sy - r.nextRow());
        r.ReadRow(line.data());
        lastSource = sy;
        for (int c : cols) {
            o[0] = line[static_cast<std::size_t>(c)];
            o[1] = line[static_cast<std::size_t>(c) + 1];
            o[2] = line[static_cast<std::size_t>(c) + 2];
            o += 3;
        }
    }
    return out;
}

// Compresses into a buffer that jpeg_mem_dest allocates and grows. The Compressor destructor
// destroys the compressor and frees that buffer on return and on throw; the bytes are copied into
// the result.
std::vector<std::uint8_t> EncodeJpeg(const Bitmap& bitmap, const JpegEncodeOptions& options) {
    if (bitmap.empty()) throw PictureError("JPEG: empty bitmap");
    struct Compressor {
        jpeg_compress_struct cinfo{};
        jpeg_error_mgr jerr{};
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        bool created = false;
        ~Compressor() {
            if (created) jpeg_destroy_compress(&cinfo);
            std::free(buffer);
        }
    } k;
    auto& c = k.cinfo;
    c.err = jpeg_std_error(&k.jerr);
    k.jerr.error_exit = [](j_common_ptr ci) { ThrowJpegError(ci); };
    k.jerr.emit_message = IgnoreMessage;
    jpeg_create_compress(&c);
    k.created = true;
    jpeg_mem_dest(&c, &k.buffer, &k.size);
    c.image_width = static_cast<JDIMENSION>(bitmap.width());
    c.image_height = static_cast<JDIMENSION>(bitmap.height());
    c.input_components = 3;
    // The input rows are the bitmap's own BGR bytes, 3 per pixel.
    c.in_color_space = JCS_EXT_BGR;
    // jpeg_set_defaults derives the JPEG colour space from in_color_space, so that must be set
    // first.
    jpeg_set_defaults(&c);
    if (options.grayscale) jpeg_set_colorspace(&c, JCS_GRAYSCALE);
    // TRUE forces baseline quantisation values.
    jpeg_set_quality(&c, options.quality, TRUE);
    // Only luma sampling is changed; chroma keeps the defaults' 1x1, so for example 2x1 gives
    // half-width chroma.
    if (!options.grayscale) {
        c.comp_info[0].h_samp_factor = options.lumaH;
        c.comp_info[0].v_samp_factor = options.lumaV;
    }
    if (options.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // JSAMPROW is non-const, while the bitmap row is given only as input.
        JSAMPROW row = const_cast<JSAMPROW>(bitmap.row(static_cast<int>(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    // Writes the final data and EOI; k.size is complete only after this call.
    jpeg_finish_compress(&c);
    return std::vector<std::uint8_t>(k.buffer, k.buffer + k.size);
}

void SaveJpeg(const Bitmap& bitmap, const std::string& path) {
    std::vector<std::uint8_t> data = EncodeJpeg(bitmap);
    // A failed write becomes a PictureError carrying the path and the system text of the last
    // error.
    if (!files::WriteWholeFile(path, data))
        throw PictureError("Cannot write " + path + ": " + files::ErrorText(files::GetLastError()));
}

}  // namespace orvo::graphics
