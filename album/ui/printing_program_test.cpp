// Printing end to end: the real Pictorin adds four pictures of four colours
// and prints them as an album in three columns, then on A4 after the
// printer set-up, through the action driver as the README shows it; the job
// files are read back with poppler's tools.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/files/files.h"
#include "platform/base/graphics/bitmap.h"
#include "platform/base/graphics/canvas.h"
#include "platform/base/graphics/jpeg.h"
#include "platform/base/testing/testing.h"
#include "platform/desktop/printer/pdf_test_support.h"
#include "platform/desktop/printer/printer.h"

namespace orvo::album {
namespace {

std::string PrintingRun(const std::string& folder, const std::string& actions, int* code) {
    std::string out;
    *code = testing::RunCommand("cd '" + folder + "' && '" + PICTORIN_EXE + "' " + actions + " 2>&1", &out);
    return out;
}

void WriteSolidJpeg(const std::string& path, graphics::Color c) {
    graphics::Bitmap b(320, 240);
    graphics::Canvas(b).FillRect({0, 0, 320, 240}, c);
    testing::WriteAll(path, graphics::EncodeJpeg(b));
}

TEST(PrintingProgram, TheReadmesAlbumPrintAndPrinterSetUp) {
    testing::ScratchDir pictures("pics");
    WriteSolidJpeg((pictures / "a.jpg").string(), {255, 0, 0});
    WriteSolidJpeg((pictures / "green.jpg").string(), {0, 128, 0});
    WriteSolidJpeg((pictures / "blue.jpg").string(), {0, 0, 255});
    WriteSolidJpeg((pictures / "yellow.jpg").string(), {255, 255, 0});
    int code = -1;
    std::string log = PrintingRun(pictures.str(),
                                  "--select ListView2=MyPhotos.dat --click 'File/Add Picture...' "
                                  "--pick a.jpg green.jpg blue.jpg yellow.jpg",
                                  &code);
    ASSERT_EQ(code, 0) << log;

    log = PrintingRun(pictures.str(),
                      "--select ListView1=a --click File/Print... --fill 'RadioGroup1=Print Current Album' "
                      "--fill SpinEditMaxColumns=3 --answer OK",
                      &code);
    ASSERT_EQ(code, 0) << log;
    const std::string job1 = printer::JobFolder() + "/job-0001.pdf";
    ASSERT_TRUE(files::FileExists(job1)) << log;
    EXPECT_EQ(printer::testutil::PdfPageCount(job1), 2);
    EXPECT_EQ(printer::testutil::PdfPageSize(job1), "792 x 612 pts (letter)");
    const std::string text = printer::testutil::PdfText(job1);
    for (const char* want : {"MyPhotos", "green", "blue", "yellow", "Page 2", "No Title"})
        EXPECT_NE(text.find(want), std::string::npos) << want << " in\n" << text;
    // The red picture's box on page 1 at 100 dots per inch.
    const graphics::Bitmap page = printer::testutil::PdfPagePixels(job1, 1, 100);
    ASSERT_EQ(page.width(), 1100);
    const std::uint8_t* inside = page.row(200) + 3 * 180;
    EXPECT_GT(inside[2], 200);
    EXPECT_LT(inside[1], 60);
    const std::uint8_t* outside = page.row(400) + 3 * 180;
    EXPECT_EQ(outside[0] & outside[1] & outside[2], 255);

    // The set-up's A4 holds for the print that follows in the same run.
    log = PrintingRun(pictures.str(),
                      "--click 'File/Printer Setup ...' --fill Paper=A4 --answer OK "
                      "--select ListView1=a --click File/Print... --answer OK",
                      &code);
    ASSERT_EQ(code, 0) << log;
    const std::string job2 = printer::JobFolder() + "/job-0002.pdf";
    ASSERT_TRUE(files::FileExists(job2)) << log;
    EXPECT_EQ(printer::testutil::PdfPageSize(job2), "841.89 x 595.276 pts (A4)");
    EXPECT_EQ(printer::testutil::PdfPageCount(job2), 1);
    std::string jobs;
    ASSERT_TRUE(files::ReadWholeFile(printer::JobFolder() + "/jobs.log", &jobs));
    EXPECT_EQ(jobs, "job-0001.pdf title=MyPhotos pages=2 copies=1\njob-0002.pdf title=a pages=1 copies=1\n");
}

}  // namespace
}  // namespace orvo::album
