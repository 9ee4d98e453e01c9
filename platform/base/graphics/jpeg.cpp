#include "platform/base/graphics/jpeg.h"

#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/base/files/files.h"
#include "platform/base/graphics/canvas.h"

namespace orvo::graphics {
namespace {

// More progressive scans than any encoder writes; a file with more is
// refused rather than decoded for minutes.
constexpr int kMaxScans = 1000;

[[noreturn]] void ThrowJpegError(j_common_ptr cinfo) {
    char msg[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, msg);
    throw PictureError(std::string("JPEG: ") + msg);
}

void IgnoreMessage(j_common_ptr, int) {}

// Sets up a decompressor whose fatal errors raise; the caller destroys it.
void CreateDecompressor(jpeg_decompress_struct& c, jpeg_error_mgr& jerr) {
    c.err = jpeg_std_error(&jerr);
    jerr.error_exit = [](j_common_ptr ci) { ThrowJpegError(ci); };
    jerr.emit_message = IgnoreMessage;
    jpeg_create_decompress(&c);
}

// The library fills what a cut file lacks and only warns; where the whole
// file is required, running out of data (or meeting a marker inside a
// scan's data) is an error.
void RefuseCutData(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    const int code = cinfo->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) throw PictureError("JPEG: the file ends before the picture");
}

void WatchScans(j_common_ptr cinfo) {
    if (cinfo->is_decompressor) {
        auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
        if (d->input_scan_number > kMaxScans) throw PictureError("JPEG: too many scans");
    }
}

// A picture in several scans (progressive ones above all) makes the library
// keep every coefficient of the picture until its last scan, 128 bytes a
// block, whatever the output scale. Decoded reduced, its inverse DCT reads
// few of them: the 1/8 one only the DC term, the 2/8 one rows and columns 0,
// 1, 3, 5 and 7 (the 4/8 one all but row and column 4, too many to be worth
// keeping apart). Of the others the
// entropy decoder needs only whether they are zero (a refinement scan reads
// a correction bit for each non-zero one, and neither a refinement nor a
// first scan's value ever turns a non-zero coefficient back to zero by
// itself). So these arrays keep, per block, a mask of the non-zero
// coefficients and the values the inverse DCT reads; the others come back
// as 1. Everything else (parsing, entropy decoding and its verdicts on
// damaged data, smoothing, inverse DCT, upsampling, colour) stays the
// library's own, so the pixels are those of the library's own scaled decode.
// The library reaches the arrays only through its memory manager's
// virtual-array calls, a window of rows at a time, which are replaced here.
class CompactCoefficients {
public:
    CompactCoefficients(JDIMENSION perRow, JDIMENSION rows, JDIMENSION maxAccess, std::uint64_t keptMask)
        : perRow_(perRow), rows_(rows), maxAccess_(maxAccess) {
        for (int i = 0; i < DCTSIZE2; ++i)
            if (keptMask >> i & 1) kept_.push_back(static_cast<std::uint8_t>(i));
        const std::size_t blocks = static_cast<std::size_t>(perRow) * rows;
        nonZero_.assign(blocks, 0);
        values_.assign(blocks * kept_.size(), 0);
        window_ = std::make_unique<JBLOCK[]>(static_cast<std::size_t>(perRow) * maxAccess);
        windowRows_.resize(maxAccess);
        for (JDIMENSION r = 0; r < maxAccess; ++r)
            windowRows_[r] = window_.get() + static_cast<std::size_t>(r) * perRow;
    }

    // What an array of this shape costs, in bytes.
    static std::size_t Bytes(JDIMENSION perRow, JDIMENSION rows, JDIMENSION maxAccess, std::uint64_t keptMask) {
        const std::size_t kept = static_cast<std::size_t>(__builtin_popcountll(keptMask));
        return static_cast<std::size_t>(perRow) * rows * (sizeof(std::uint64_t) + kept * sizeof(JCOEF)) +
               static_cast<std::size_t>(perRow) * maxAccess * sizeof(JBLOCK);
    }

    JBLOCKARRAY Access(JDIMENSION start, JDIMENSION count, bool writable) {
        if (count > maxAccess_ || start > rows_ || count > rows_ - start)
            throw PictureError("JPEG: coefficient rows out of range");
        if (start < first_ || start + count > first_ + loaded_) {
            // What was asked for read-only only is not written back, as with
            // the library's own arrays.
            if (dirty_) Store();
            first_ = start;
            loaded_ = std::min(maxAccess_, rows_ - start);
            dirty_ = false;
            Load();
        }
        dirty_ = dirty_ || writable;
        return windowRows_.data() + (start - first_);
    }

private:
    void Load() {
        const std::size_t k = kept_.size();
        for (JDIMENSION r = 0; r < loaded_; ++r) {
            const std::size_t base = static_cast<std::size_t>(first_ + r) * perRow_;
            JBLOCKROW row = windowRows_[r];
            for (JDIMENSION b = 0; b < perRow_; ++b) {
                JCOEF* block = row[b];
                const std::uint64_t nonZero = nonZero_[base + b];
                for (int i = 0; i < DCTSIZE2; i += 8)
                    std::memcpy(block + i, kOnes[nonZero >> i & 0xFF].data(), sizeof(JCOEF) * 8);
                const JCOEF* v = values_.data() + (base + b) * k;
                for (std::size_t j = 0; j < k; ++j) block[kept_[j]] = v[j];
            }
        }
    }

    void Store() {
        const std::size_t k = kept_.size();
        for (JDIMENSION r = 0; r < loaded_; ++r) {
            const std::size_t base = static_cast<std::size_t>(first_ + r) * perRow_;
            const JBLOCKROW row = windowRows_[r];
            for (JDIMENSION b = 0; b < perRow_; ++b) {
                const JCOEF* block = row[b];
                nonZero_[base + b] = NonZeroMask(block);
                JCOEF* v = values_.data() + (base + b) * k;
                for (std::size_t j = 0; j < k; ++j) v[j] = block[kept_[j]];
            }
        }
    }

    // Bit i set when coefficient i (natural order) is not zero.
    static std::uint64_t NonZeroMask(const JCOEF* block) {
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        std::uint64_t mask = 0;
        for (int i = 0; i < DCTSIZE2; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i + 8));
            const __m128i zeros = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
            mask |= static_cast<std::uint64_t>(~static_cast<unsigned>(_mm_movemask_epi8(zeros)) & 0xFFFF) << i;
        }
        return mask;
#else
        std::uint64_t mask = 0;
        for (int i = 0; i < DCTSIZE2; ++i) mask |= static_cast<std::uint64_t>(block[i] != 0) << i;
        return mask;
#endif
    }

    // For each 8 bits of a mask, the 8 coefficients it stands for (1 where set).
    static constexpr std::array<std::array<JCOEF, 8>, 256> kOnes = [] {
        std::array<std::array<JCOEF, 8>, 256> t{};
        for (int m = 0; m < 256; ++m)
            for (int i = 0; i < 8; ++i) t[m][i] = static_cast<JCOEF>(m >> i & 1);
        return t;
    }();

    JDIMENSION perRow_, rows_, maxAccess_;
    std::vector<std::uint8_t> kept_;      // the kept positions, in natural order
    std::vector<std::uint64_t> nonZero_;  // per block: bit i set when coefficient i is not zero
    std::vector<JCOEF> values_;           // per block: the kept coefficients
    std::unique_ptr<JBLOCK[]> window_;
    std::vector<JBLOCKROW> windowRows_;
    JDIMENSION first_ = 0, loaded_ = 0;  // rows [first_, first_ + loaded_) are in the window
    bool dirty_ = false;                 // asked for writable since it was loaded
};

// The coefficients the library's inverse DCT of size n x n reads, as a mask
// over the natural order; every one for the sizes whose IDCT reads them all
// or so many that keeping them apart would cost more time than it saves
// memory.
std::uint64_t CoefficientsReadBy(int scaledSize) {
    auto rowsAndColumns = [](std::initializer_list<int> used) {
        std::uint64_t mask = 0;
        for (int r : used)
            for (int c : used) mask |= std::uint64_t{1} << (r * DCTSIZE + c);
        return mask;
    };
    switch (scaledSize) {
        case 1: return 1;
        case 2: return rowsAndColumns({0, 1, 3, 5, 7});
        default: return ~std::uint64_t{0};
    }
}

// The compact arrays of one decompressor, with the library's own
// virtual-array calls for the arrays that stay its own.
struct CompactStore {
    struct Shape {
        JDIMENSION perRow, rows;
        std::uint64_t keptMask;
    };
    std::vector<Shape> shapes;  // per component
    std::vector<std::unique_ptr<CompactCoefficients>> arrays;
    decltype(jpeg_memory_mgr::request_virt_barray) libraryRequest = nullptr;
    decltype(jpeg_memory_mgr::access_virt_barray) libraryAccess = nullptr;
};

}  // namespace

struct JpegReader::State {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr jerr{};
    jpeg_progress_mgr progress{};
    bool created = false;
    CompactStore compact;
    bool cmyk = false;
    bool inverted = false;
    // The library's row skipping gives the same later rows as reading only
    // for sampling factors of 1 and 2; other layouts (such as 4x2 or 1x4)
    // come out different, so their unwanted rows are read and dropped.
    bool skipExact = false;
    std::vector<std::uint8_t> cmykRow;
    std::vector<std::uint8_t> dropRow;

    ~State() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

namespace {

CompactStore& StoreOf(j_common_ptr cinfo) { return *static_cast<CompactStore*>(cinfo->client_data); }

jvirt_barray_ptr RequestCoefficients(j_common_ptr cinfo, int pool, boolean preZero, JDIMENSION perRow, JDIMENSION rows,
                                     JDIMENSION maxAccess) {
    auto& s = StoreOf(cinfo);
    // Which component asks is known only by its shape: the coefficients kept
    // are those any component of that shape needs.
    std::uint64_t kept = 0;
    for (const auto& shape : s.shapes)
        if (shape.perRow == perRow && shape.rows == rows) kept |= shape.keptMask;
    if (kept == 0 || kept == ~std::uint64_t{0} || maxAccess == 0)
        return s.libraryRequest(cinfo, pool, preZero, perRow, rows, maxAccess);
    // One budget for these arrays and what the library allocates itself
    // (it checks its own arrays against what is left when it lays them out;
    // a ceiling of 0 would mean none, so something is always left).
    const std::size_t bytes = CompactCoefficients::Bytes(perRow, rows, maxAccess, kept);
    if (bytes >= static_cast<std::size_t>(cinfo->mem->max_memory_to_use))
        throw PictureError("JPEG: the picture needs too much memory to decode");
    cinfo->mem->max_memory_to_use -= static_cast<long>(bytes);
    s.arrays.push_back(std::make_unique<CompactCoefficients>(perRow, rows, maxAccess, kept));
    return reinterpret_cast<jvirt_barray_ptr>(s.arrays.back().get());
}

JBLOCKARRAY AccessCoefficients(j_common_ptr cinfo, jvirt_barray_ptr array, JDIMENSION start, JDIMENSION count,
                               boolean writable) {
    auto& s = StoreOf(cinfo);
    for (const auto& c : s.arrays)
        if (reinterpret_cast<jvirt_barray_ptr>(c.get()) == array) return c->Access(start, count, writable != 0);
    return s.libraryAccess(cinfo, array, start, count, writable);
}

// Called once the output size is set and before the decoding starts: a
// picture in several scans decoded reduced keeps its coefficients compact.
void KeepCoefficientsCompact(jpeg_decompress_struct& c, CompactStore& s) {
    if (!jpeg_has_multiple_scans(&c)) return;
    bool any = false;
    // The shape the library asks its arrays in: whole MCUs of blocks.
    auto roundUp = [](JDIMENSION n, int m) {
        const auto step = static_cast<JDIMENSION>(m);
        return (n + step - 1) / step * step;
    };
    for (int ci = 0; ci < c.num_components; ++ci) {
        const jpeg_component_info& comp = c.comp_info[ci];
        const std::uint64_t kept = CoefficientsReadBy(comp.DCT_scaled_size);
        s.shapes.push_back({roundUp(comp.width_in_blocks, comp.h_samp_factor),
                            roundUp(comp.height_in_blocks, comp.v_samp_factor), kept});
        any = any || kept != ~std::uint64_t{0};
    }
    if (!any) return;
    c.client_data = &s;
    s.libraryRequest = c.mem->request_virt_barray;
    s.libraryAccess = c.mem->access_virt_barray;
    c.mem->request_virt_barray = RequestCoefficients;
    c.mem->access_virt_barray = AccessCoefficients;
}

}  // namespace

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
    jpeg_read_header(&h.cinfo, TRUE);
    return JpegInfo{static_cast<int>(h.cinfo.image_width), static_cast<int>(h.cinfo.image_height),
                    jpeg_has_multiple_scans(&h.cinfo) != 0};
}

int JpegScaleFor(int w, int h, int minWidth, int minHeight) {
    auto scaled = [](int side, int n) { return (static_cast<std::int64_t>(side) * n + 7) / 8; };
    for (int n = 1; n < 8; ++n)
        if (scaled(w, n) >= minWidth && scaled(h, n) >= minHeight) return n;
    return 8;
}

bool JpegDataComplete(std::span<const std::uint8_t> d) {
    const std::size_t n = d.size();
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
    std::size_t i = 2;
    for (;;) {
        // Bytes between segments are passed over as the library does.
        while (i < n && d[i] != 0xFF) ++i;
        while (i < n && d[i] == 0xFF) ++i;  // fill bytes
        if (i >= n) return false;
        const std::uint8_t m = d[i++];
        if (m == 0xD9) return true;                           // end of image
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;  // markers without a length
        if (i + 2 > n) return false;
        const std::size_t len = (static_cast<std::size_t>(d[i]) << 8) | d[i + 1];
        if (len < 2 || len > n - i) return false;
        i += len;
        if (m != 0xDA) continue;
        // A scan's coded data runs to the next marker; a stuffed 0xFF 0x00
        // and the restart markers belong to it.
        for (;;) {
            const void* p = std::memchr(d.data() + i, 0xFF, n - i);
            if (!p) return false;
            i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(p) - d.data());
            if (i + 1 >= n) return false;
            const std::uint8_t next = d[i + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                i += 2;
                continue;
            }
            if (next == 0xFF) {
                ++i;
                continue;
            }
            break;
        }
    }
}

JpegReader::JpegReader(std::span<const std::uint8_t> data, const JpegReadOptions& options)
    : s_(std::make_unique<State>()) {
    auto& c = s_->cinfo;
    if (options.scaleEighths < 1 || options.scaleEighths > 8) throw PictureError("JPEG: no such scale");
    CreateDecompressor(c, s_->jerr);
    if (options.wholeFile) s_->jerr.emit_message = RefuseCutData;
    s_->created = true;
    if (options.maxWorkMemory < 1) throw PictureError("JPEG: no work memory");
    c.mem->max_memory_to_use = options.maxWorkMemory;
    s_->progress.progress_monitor = WatchScans;
    c.progress = &s_->progress;
    if (data.empty()) throw PictureError("JPEG: empty file");
    if (options.wholeFile && !JpegDataComplete(data)) throw PictureError("JPEG: the file ends before the picture");
    jpeg_mem_src(&c, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&c, TRUE);
    c.scale_num = static_cast<unsigned>(options.scaleEighths);
    c.scale_denom = 8;
    jpeg_calc_output_dimensions(&c);
    // The limit is on what comes out; what a progressive file makes the
    // library hold is bounded by maxWorkMemory.
    CheckPictureSize(c.output_width, c.output_height);
    if (options.scaleEighths < 8) KeepCoefficientsCompact(c, s_->compact);
    switch (c.jpeg_color_space) {
        case JCS_GRAYSCALE:
        case JCS_YCbCr:
        case JCS_RGB: c.out_color_space = JCS_EXT_BGR; break;
        case JCS_CMYK:
        case JCS_YCCK:
            c.out_color_space = JCS_CMYK;
            s_->cmyk = true;
            // Adobe's writers store CMYK inverted.
            s_->inverted = c.saw_Adobe_marker;
            break;
        default: throw PictureError("JPEG: unsupported colour space");
    }
    jpeg_start_decompress(&c);
    if (s_->cmyk) s_->cmykRow.resize(static_cast<std::size_t>(c.output_width) * 4);
    s_->skipExact = c.max_h_samp_factor <= 2 && c.max_v_samp_factor <= 2;
}

JpegReader::~JpegReader() = default;

int JpegReader::width() const { return static_cast<int>(s_->cinfo.output_width); }
int JpegReader::height() const { return static_cast<int>(s_->cinfo.output_height); }
bool JpegReader::grayscale() const { return s_->cinfo.jpeg_color_space == JCS_GRAYSCALE; }
int JpegReader::nextRow() const { return static_cast<int>(s_->cinfo.output_scanline); }

void JpegReader::ReadRow(std::uint8_t* bgr) {
    auto& c = s_->cinfo;
    if (c.output_scanline >= c.output_height) throw PictureError("JPEG: read past the last row");
    JSAMPROW row = s_->cmyk ? s_->cmykRow.data() : bgr;
    if (jpeg_read_scanlines(&c, &row, 1) != 1) throw PictureError("JPEG: no row");
    if (!s_->cmyk) return;
    const std::uint8_t* in = s_->cmykRow.data();
    for (unsigned x = 0; x < c.output_width; ++x, in += 4, bgr += 3) {
        unsigned cc = in[0], m = in[1], y = in[2], k = in[3];
        if (!s_->inverted) {
            cc = 255 - cc;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        bgr[0] = static_cast<std::uint8_t>((y * k + 127) / 255);
        bgr[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        bgr[2] = static_cast<std::uint8_t>((cc * k + 127) / 255);
    }
}

void JpegReader::SkipRows(int n) {
    auto& c = s_->cinfo;
    if (n <= 0) return;
    unsigned left = c.output_height - c.output_scanline;
    unsigned want = static_cast<unsigned>(n) < left ? static_cast<unsigned>(n) : left;
    if (!s_->skipExact) {
        s_->dropRow.resize(static_cast<std::size_t>(c.output_width) * static_cast<std::size_t>(c.output_components));
        JSAMPROW row = s_->dropRow.data();
        for (; want > 0; --want)
            if (jpeg_read_scanlines(&c, &row, 1) != 1) throw PictureError("JPEG: no row");
        return;
    }
    while (want > 0) {
        JDIMENSION done = jpeg_skip_scanlines(&c, want);
        if (done == 0) throw PictureError("JPEG: cannot skip rows");
        want -= done;
    }
}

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

Bitmap JpegReader::ReadStretched(int width, int height) {
    JpegReader& r = *this;
    if (r.nextRow() != 0) throw PictureError("JPEG: stretch must start at the first row");
    CheckPictureSize(width, height);
    Bitmap out(width, height);
    if (width == 0 || height == 0 || r.width() == 0 || r.height() == 0) return out;
    std::vector<int> cols(static_cast<std::size_t>(width));
    for (int d = 0; d < width; ++d) cols[static_cast<std::size_t>(d)] = 3 * StretchSourceIndex(d, width, r.width());
    std::vector<std::uint8_t> line(static_cast<std::size_t>(r.width()) * 3);
    int lastSource = -1;
    for (int d = 0; d < height; ++d) {
        int sy = StretchSourceIndex(d, height, r.height());
        std::uint8_t* o = out.row(d);
        if (sy == lastSource) {
            std::memcpy(o, out.row(d - 1), out.stride());
            continue;
        }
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
    c.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&c);
    if (options.grayscale) jpeg_set_colorspace(&c, JCS_GRAYSCALE);
    jpeg_set_quality(&c, options.quality, TRUE);
    if (!options.grayscale) {
        c.comp_info[0].h_samp_factor = options.lumaH;
        c.comp_info[0].v_samp_factor = options.lumaV;
    }
    if (options.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(bitmap.row(static_cast<int>(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    return std::vector<std::uint8_t>(k.buffer, k.buffer + k.size);
}

void SaveJpeg(const Bitmap& bitmap, const std::string& path) {
    std::vector<std::uint8_t> data = EncodeJpeg(bitmap);
    if (!files::WriteWholeFile(path, data))
        throw PictureError("Cannot write " + path + ": " + files::ErrorText(files::GetLastError()));
}

}  // namespace orvo::graphics
