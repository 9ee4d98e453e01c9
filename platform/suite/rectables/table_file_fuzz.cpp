// Feeds arbitrary bytes to OpenFrom as an expense and as an address file.
// No input may read out of bounds, crash or hang; a file that opens must
// save, and what was saved must open again and save to the same bytes.
// The first input byte picks the file: 0 the rest as it is; 1 and 2 the rest
// behind a good expense or address head and before its check value, so the
// sections are reached without guessing a CRC-32.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "platform/suite/rectables/address_table.h"
#include "platform/suite/rectables/expense_table.h"
#include "platform/suite/rectables/rectables.h"
#include "platform/suite/rectables/table_file.h"

namespace {

const std::string& Folder() {
    // Never destroyed, so the exit handler below can still use it.
    static const std::string& folder = *new std::string([] {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvo-tablefuzz-XXXXXX";
        if (!::mkdtemp(templ.data())) std::abort();
        std::atexit(+[] {
            for (const char* name : {"/in.dat", "/out.dat", "/again.dat"}) std::remove((Folder() + name).c_str());
            ::rmdir(Folder().c_str());
        });
        return templ;
    }());
    return folder;
}

std::vector<char> Slurp(const std::string& path) {
    std::vector<char> out;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
        std::fclose(f);
    }
    return out;
}

template <typename Table, typename Record, typename Iterator>
void Check(const std::string& in) {
    Table t;
    if (t.OpenFrom(in, 0) != orvo::rectables::kOk) return;
    Iterator it(t);
    Record r(t);
    int rows = 0;
    for (int st = it.FindFirst(r, 1); st == orvo::rectables::kOk; st = it.FindNext(r, 1)) ++rows;
    it.SortByStatus();
    it.SortByCategory();
    it.SortByRecordId();
    for (int i = 0; i < rows; ++i)
        if (it.GetAt(r, i) != orvo::rectables::kOk || r.GetOffset() != i) std::abort();
    const std::string out = Folder() + "/out.dat", again = Folder() + "/again.dat";
    if (t.SaveTo(out) != orvo::rectables::kOk) std::abort();
    Table back;
    if (back.OpenFrom(out, 0) != orvo::rectables::kOk || back.SaveTo(again) != orvo::rectables::kOk) std::abort();
    if (Slurp(out) != Slurp(again)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo::rectables;
    ClearCallLog();
    if (size == 0) return 0;
    std::vector<std::uint8_t> file;
    const int mode = data[0] % 3;
    if (mode != 0) {
        const std::string name = mode == 1 ? "CExpenseTable" : "CAddressTable";
        const std::uint32_t kind = mode == 1 ? kExpenseHead : kAddressHead;
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(kind >> (8 * i)));
        file.push_back(static_cast<std::uint8_t>(name.size()));
        file.insert(file.end(), name.begin(), name.end());
        file.push_back(1);
        file.push_back('1');
    }
    file.insert(file.end(), data + 1, data + size);
    if (mode != 0) {
        const auto crc = static_cast<std::uint32_t>(crc32(0, file.data(), static_cast<uInt>(file.size())));
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    }
    const std::string in = Folder() + "/in.dat";
    if (std::FILE* f = std::fopen(in.c_str(), "wb")) {
        if (!file.empty()) std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    } else {
        return 0;
    }
    Check<CExpenseTable, CExpenseRecord, CExpenseIterator>(in);
    Check<CAddressTable, CAddressRecord, CAddressIterator>(in);
    return 0;
}
