// Helpers for tests of printed jobs: what poppler's tools (pdfinfo,
// pdftotext, pdftoppm of poppler-utils) read in a PDF file. A missing tool
// fails the test, never skips it. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/base/graphics/bitmap.h"
#include "platform/base/graphics/picture_test_support.h"

namespace orvo::printer::testutil {

inline std::string PdfInfo(const std::string& pdf) {
    graphics::testutil::RequireTool("pdfinfo", "poppler-utils");
    return graphics::testutil::ToolOutput("pdfinfo '" + pdf + "' 2>&1");
}

// The number after "Pages:" in pdfinfo's report; -1 when it is missing.
inline int PdfPageCount(const std::string& pdf) {
    const std::string info = PdfInfo(pdf);
    const auto at = info.find("Pages:");
    if (at == std::string::npos) return -1;
    return std::stoi(info.substr(at + 6));
}

// pdfinfo's "Page size:" value ("792 x 612 pts (letter)").
inline std::string PdfPageSize(const std::string& pdf) {
    const std::string info = PdfInfo(pdf);
    const auto at = info.find("Page size:");
    if (at == std::string::npos) return "";
    const auto start = info.find_first_not_of(' ', at + 10);
    return info.substr(start, info.find('\n', start) - start);
}

// The text of every page, in reading order (UTF-8).
inline std::string PdfText(const std::string& pdf) {
    graphics::testutil::RequireTool("pdftotext", "poppler-utils");
    return graphics::testutil::ToolOutput("pdftotext -layout '" + pdf + "' - 2>&1");
}

// Page `page` (from 1) rendered at `dpi`.
inline graphics::Bitmap PdfPagePixels(const std::string& pdf, int page, int dpi) {
    graphics::testutil::RequireTool("pdftoppm", "poppler-utils");
    const std::string n = std::to_string(page);
    return graphics::testutil::FromPpm(graphics::testutil::ToolOutput("pdftoppm -r " + std::to_string(dpi) + " -f " +
                                                                      n + " -l " + n + " '" + pdf + "'"));
}

}  // namespace orvo::printer::testutil
