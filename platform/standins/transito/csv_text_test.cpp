// The comma-separated reader against Python's csv module on generated
// files, and on the cases its header names.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/testing/testing.h"
#include "platform/base/text/hex.h"
#include "platform/standins/transito/csv_text.h"

namespace orvo::transito {
namespace {

std::string Hex(const std::string& s) { return text::Hex(s); }

// Our rows in the script's form.
std::string Printed(const std::vector<ImportRow>& rows) {
    std::string out;
    for (const ImportRow& row : rows) {
        out += "R";
        for (const std::string& f : row) out += " " + Hex(f);
        out += "\n";
    }
    return out;
}

// Python's reading of each file, in one run of the script.
std::vector<std::string> PythonRows(const std::vector<std::string>& datas) {
    testing::ScratchDir dir("csv");
    std::string args;
    for (std::size_t i = 0; i < datas.size(); ++i) {
        const std::string name = (dir / ("f" + std::to_string(i) + ".csv")).string();
        testing::WriteAll(name, datas[i]);
        args += " '" + name + "'";
    }
    std::string out;
    EXPECT_EQ(testing::RunCommand("python3 '" CSV_ROWS_SCRIPT "'" + args, &out), 0);
    std::vector<std::string> files;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line == "F")
            files.emplace_back();
        else if (!files.empty())
            files.back() += line + "\n";
    }
    return files;
}

TEST(CommaSeparated, ReadsTheCasesOfItsRules) {
    struct Case {
        std::string data;
        std::vector<ImportRow> rows;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"a,b\nc", {{"a", "b"}, {"c"}}},
        {"a\rb", {{"a"}, {"b"}}},
        {"\"x,y\",\"say \"\"hi\"\"\"\n", {{"x,y", "say \"hi\""}}},
        {"\"two\r\nlines\",z\r\n", {{"two\r\nlines", "z"}}},
        {"a,,\n", {{"a", "", ""}}},
        {"\n\r\n", {{}, {}}},
        {"a\"b,c\n", {{"a\"b", "c"}}},
        {"\"ab\"cd,e", {{"abcd", "e"}}},
        {"\"open", {{"open"}}},
        {"\xE9t\xE9,\x80\n", {{"\xE9t\xE9", "\x80"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseCommaSeparated(c.data), c.rows) << ::testing::PrintToString(c.data);
}

// Files built from pieces that stress the reader: quotes, commas and line
// breaks in fields, empty fields, short rows, high bytes.
std::string GeneratedFile(std::mt19937& rng) {
    static const std::vector<std::string> kPieces = {
        "plain", "", "a b", "\xE9\xFC\x80\xFF", "x\"y", "12", " lead", "trail ",
    };
    std::string out;
    const int rows = std::uniform_int_distribution<int>(0, 12)(rng);
    for (int r = 0; r < rows; ++r) {
        const int fields = std::uniform_int_distribution<int>(0, 6)(rng);
        for (int f = 0; f < fields; ++f) {
            if (f > 0) out += ",";
            std::string text = kPieces[std::uniform_int_distribution<std::size_t>(0, kPieces.size() - 1)(rng)];
            switch (std::uniform_int_distribution<int>(0, 4)(rng)) {
                case 0: out += text.find('"') == std::string::npos ? text : "q"; break;
                case 1: out += "\"" + text + "\""; break;
                case 2: out += "\"" + text + ",\"\"" + text + "\"\"\""; break;
                case 3: out += "\"" + text + "\r\n" + text + "\n\""; break;
                default: out += "\"\""; break;
            }
        }
        const int end = std::uniform_int_distribution<int>(0, 2)(rng);
        out += end == 0 ? "\r\n" : end == 1 ? "\n" : "\r";
    }
    // Sometimes no line end after the last row.
    if (!out.empty() && std::uniform_int_distribution<int>(0, 3)(rng) == 0) out.pop_back();
    return out;
}

TEST(CommaSeparated, AgreesWithPythonsCsvModuleOnGeneratedFiles) {
    std::mt19937 rng(20261215);
    std::vector<std::string> files;
    for (int i = 0; i < 200; ++i) files.push_back(GeneratedFile(rng));
    // And the odd cases above, as Python reads them.
    for (const char* data : {"\"ab\"cd,e", "\"open", "a\"b,c\n", "\n\r\n", "a,,\n", "\r\r\n"}) files.push_back(data);
    const std::vector<std::string> python = PythonRows(files);
    ASSERT_EQ(python.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(Printed(ParseCommaSeparated(files[i])), python[i]) << Hex(files[i]);
}

}  // namespace
}  // namespace orvo::transito
