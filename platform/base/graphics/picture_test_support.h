// Helpers for the picture tests: running the Debian picture tools (a missing tool fails the test, never
// skips it) and reading their raw output.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/graphics/bitmap.h"
#include "platform/base/graphics/picture_sample_test_support.h"
#include "platform/base/graphics/ppm.h"
#include "platform/base/testing/testing.h"

namespace orvo::graphics::testutil {

// Fails the current test when `tool` is not installed.
inline void RequireTool(const std::string& tool, const std::string& package) {
    int rc = orvo::testing::RunCommand("command -v " + tool + " >/dev/null 2>&1");
    ASSERT_EQ(rc, 0) << tool << " is missing: install the Debian package " << package;
}

// Runs a command whose standard output is the wanted bytes; fails the test
// when it does not succeed.
inline std::string ToolOutput(const std::string& cmd) {
    std::string out;
    int rc = orvo::testing::RunCommand(cmd, &out);
    EXPECT_EQ(rc, 0) << cmd;
    return out;
}

inline void RunTool(const std::string& cmd) {
    int rc = orvo::testing::RunCommand(cmd + " 2>&1");
    ASSERT_EQ(rc, 0) << cmd;
}

// Raw 8-bit RGB (as `convert ... rgb:-` writes it) into a bitmap.
inline Bitmap FromRgb(const std::string& rgb, int w, int h) {
    Bitmap b(w, h);
    EXPECT_EQ(rgb.size(), static_cast<std::size_t>(w) * h * 3);
    if (rgb.size() != static_cast<std::size_t>(w) * h * 3) return b;
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        b.pixels()[i] = static_cast<std::uint8_t>(rgb[i + 2]);
        b.pixels()[i + 1] = static_cast<std::uint8_t>(rgb[i + 1]);
        b.pixels()[i + 2] = static_cast<std::uint8_t>(rgb[i]);
    }
    return b;
}

// A binary PPM (P6, maxval 255) into a bitmap; empty on a malformed one.
inline Bitmap FromPpm(const std::string& ppm) {
    std::size_t pos = 0;
    auto token = [&]() {
        while (pos < ppm.size() && isspace(static_cast<unsigned char>(ppm[pos]))) ++pos;
        std::size_t start = pos;
        while (pos < ppm.size() && !isspace(static_cast<unsigned char>(ppm[pos]))) ++pos;
        return ppm.substr(start, pos - start);
    };
    if (token() != "P6") return Bitmap();
    int w = std::stoi(token()), h = std::stoi(token());
    if (token() != "255") return Bitmap();
    ++pos;
    return FromRgb(ppm.substr(pos), w, h);
}

// The bitmap as a binary PPM file, for feeding the tools.
inline std::string ToPpm(const Bitmap& b) {
    const std::vector<std::uint8_t> bytes = EncodePpm(b);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace orvo::graphics::testutil
