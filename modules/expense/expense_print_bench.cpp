// The expense report of 20,000 records printed whole ("Print both": the
// weekly summary, then every expense with its fields) through the view and
// the printer, against cairo alone drawing the same texts, frames and
// lines on the same pages into a PDF in memory, in the same run. The
// printout's drawing calls are taken once, before the timing, to give the
// peer its work. The counter "ratio" is the printout's time over the
// peer's, in the thread's own CPU time; "pages" the pages printed;
// "growth_mb" what the process's peak memory grew by over the first
// printout, made before anything else (the records are made before it).
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <freetype/freetype.h>

#include <sys/resource.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "modules/expense/expense_bench_view.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/canvas.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/mfc/print_dialog.h"
#include "platform/desktop/printer/printer.h"
#include "platform/standins/rectables/rectables.h"

namespace {

using namespace orvo;

// The view on a table of `count` expenses, as the control shows it.
struct Printout {
    explicit Printout(int count) {
        // Five hours apart: three or four expenses a day.
        expense::benchutil::AppendExpenses(*bench.Document().GetTable(), count, 5 * 3600, count);
        view = &bench.View();
    }
    // Prints the whole report (the job file is not kept).
    bool Print() {
        bench.Answers().modalAnswers.push_back([](ui::Form& f) {
            auto& d = dynamic_cast<mfc::CPrintDialogWnd&>(f);
            d.CheckRadioButton(18437, 18439, 18439);  // Print both
            (void)d.SendCommand(18439, mfc::BN_CLICKED);
            return ui::Result::Ok;
        });
        if (!view->Printing().PrintRecords()) return false;
        (void)files::DeleteFile(view->Printing().JobFile());
        return true;
    }

    expense::benchutil::BenchView bench{"print-bench"};
    expense::CExpenseView* view = nullptr;
};

double PeakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// cairo alone: the recorded texts, rectangles and lines on Letter pages in
// the bundled face, as a plain program would draw them.
class CairoPeer {
public:
    CairoPeer() {
        (void)FT_Init_FreeType(&lib_);
        for (int bold = 0; bold < 2; ++bold) {
            (void)FT_New_Face(lib_, bold ? graphics::BoldFontFilePath() : graphics::FontFilePath(), 0, &ft_[bold]);
            face_[bold] = cairo_ft_font_face_create_for_ft_face(ft_[bold], 0);
        }
    }
    ~CairoPeer() {
        for (int bold = 0; bold < 2; ++bold) {
            cairo_font_face_destroy(face_[bold]);
            FT_Done_Face(ft_[bold]);
        }
        FT_Done_FreeType(lib_);
    }
    std::size_t Draw(const std::vector<printer::Call>& calls) {
        std::string pdf;
        cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(Append, &pdf, 612, 792);
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, 72.0 / 300, 72.0 / 300);
        for (const printer::Call& c : calls) {
            switch (c.kind) {
                case printer::Call::Kind::Font:
                    cairo_set_font_face(cr, face_[0]);
                    cairo_set_font_size(cr, c.fontHeight < 0 ? -c.fontHeight : c.fontHeight);
                    break;
                case printer::Call::Kind::Text: {
                    cairo_set_source_rgb(cr, 0, 0, 0);
                    cairo_move_to(cr, c.rect.left, c.rect.top + c.fontHeight * 0.8);
                    const std::string utf8 = text::AnsiToUtf8(c.text);
                    cairo_show_text(cr, utf8.c_str());
                    break;
                }
                case printer::Call::Kind::Rectangle:
                    cairo_rectangle(cr, c.rect.left, c.rect.top, c.rect.width(), c.rect.height());
                    if (c.filled) {
                        cairo_set_source_rgb(cr, c.brush.r / 255.0, c.brush.g / 255.0, c.brush.b / 255.0);
                        cairo_fill_preserve(cr);
                    }
                    cairo_set_source_rgb(cr, 0, 0, 0);
                    cairo_set_line_width(cr, c.penWidth);
                    cairo_stroke(cr);
                    break;
                case printer::Call::Kind::Line:
                    cairo_set_line_width(cr, c.penWidth);
                    cairo_move_to(cr, c.rect.left, c.rect.top);
                    cairo_line_to(cr, c.rect.right, c.rect.bottom);
                    cairo_stroke(cr);
                    break;
                case printer::Call::Kind::EndPage: cairo_show_page(cr); break;
                default: break;
            }
        }
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
        return pdf.size();
    }

private:
    FT_Library lib_ = nullptr;
    FT_Face ft_[2] = {};
    cairo_font_face_t* face_[2] = {};
};

void BM_PrintBoth20000(benchmark::State& state) {
    const int count = std::getenv("ORVO_BENCH_SMOKE") ? 300 : 20000;
    Printout printout(count);
    const double peakBefore = PeakMegabytes();
    if (!printout.Print()) return state.SkipWithError("nothing printed");
    const double growth = PeakMegabytes() - peakBefore;
    // The calls to replay, taken once.
    std::vector<printer::Call> calls;
    {
        printer::ScopedCallRecordingForTesting recording;
        if (!printout.Print()) return state.SkipWithError("nothing printed");
        calls = printer::LastDocCallsForTesting();
    }
    int pages = 0;
    for (const printer::Call& c : calls) pages += c.kind == printer::Call::Kind::EndPage;
    CairoPeer peer;
    (void)peer.Draw(calls);  // the peer's own first-use costs, untimed
    testing::RatioTimer timer(testing::RatioTimer::Clock::kThreadCpu);
    for (auto _ : state) {
        if (!timer.Work([&] { return printout.Print(); })) return state.SkipWithError("not printed");
        timer.Floor([&] { benchmark::DoNotOptimize(peer.Draw(calls)); });
    }
    state.counters["pages"] = pages;
    state.counters["growth_mb"] = growth;
    state.counters["print_ms"] = timer.WorkSeconds() * 1e3 / static_cast<double>(state.iterations());
    state.counters["cairo_ms"] = timer.FloorSeconds() * 1e3 / static_cast<double>(state.iterations());
    timer.Report(state, "ratio");
}
BENCHMARK(BM_PrintBoth20000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
