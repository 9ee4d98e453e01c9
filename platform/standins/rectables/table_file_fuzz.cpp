// Feeds arbitrary bytes to OpenFrom as an expense and as an address file.
// No input may read out of bounds, crash or hang; a file that opens must
// save, and what was saved must open again and save to the same bytes.
// The first input byte picks the file: 0 the rest as it is; 1 and 2 the rest
// behind a good expense or address head and before its check value, so the
// sections are reached without guessing a CRC-32; 3 a table built from the
// input and saved, then a few of its bytes changed (and the check value
// stamped again when the input says so), which reaches every field.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "platform/base/testing/testing.h"
#include "platform/standins/rectables/address_table.h"
#include "platform/standins/rectables/expense_table.h"
#include "platform/standins/rectables/rectables.h"
#include "platform/standins/rectables/table_file.h"

namespace {

const std::string& Folder() {
    static const orvo::testing::ScratchDir dir("tablefuzz");  // removed at the run's end
    static const std::string folder = dir.str();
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

// A byte source that gives zeros once the input runs out.
struct Source {
    const std::uint8_t* p;
    std::size_t n;
    std::uint8_t Next() { return n ? (--n, *p++) : 0; }
    std::string Text() {
        std::string s(Next() % 8, '\0');
        for (char& c : s) c = static_cast<char>(Next());
        return s;
    }
};

template <typename Table, typename Record>
void Build(Table& t, Source& in, Record (*make)(Table&)) {
    t.SetChangeTracking(false);
    for (int c = in.Next() % 4; c > 0; --c)
        t.GetCategoryManager()->Add(in.Next() % 17, in.Next(), in.Text(), in.Next() & 1);
    for (int k = in.Next() % 6; k > 0; --k) {
        Record r = make(t);
        if (t.AppendBlankRecord(r) != orvo::rectables::kOk) return;
        r.SetRecordId(in.Next() * 0x01010101u);
        r.SetStatus(in.Next() % 9);
        r.SetArchiveBit(in.Next() & 1);
        r.SetPrivate(in.Next() & 1);
        r.SetCategoryId(in.Next() % 20);
        r.SetNote(in.Text());
    }
}

std::vector<std::uint8_t> Recipe(Source in) {
    using namespace orvo::rectables;
    const std::string seed = Folder() + "/out.dat";
    if (in.Next() & 1) {
        CAddressTable t;
        Build<CAddressTable, CAddressRecord>(t, in, [](CAddressTable& x) { return CAddressRecord(x); });
        t.SetCustomLabel(1, in.Text());
        if (t.SaveTo(seed) != kOk) std::abort();
    } else {
        CExpenseTable t;
        Build<CExpenseTable, CExpenseRecord>(t, in, [](CExpenseTable& x) { return CExpenseRecord(x); });
        t.SetDefaultSelection(in.Text(), in.Text());
        if (t.SaveTo(seed) != kOk) std::abort();
    }
    const std::vector<char> saved = Slurp(seed);
    std::vector<std::uint8_t> file(saved.begin(), saved.end());
    const bool stamp = in.Next() & 1;
    for (int k = in.Next() % 4; k > 0 && !file.empty(); --k) {
        const std::size_t at = (in.Next() * 256u + in.Next()) % file.size();
        file[at] = in.Next();
    }
    if (stamp && file.size() >= 4) {
        const auto crc = static_cast<std::uint32_t>(crc32(0, file.data(), static_cast<uInt>(file.size() - 4)));
        for (int i = 0; i < 4; ++i)
            file[file.size() - 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo::rectables;
    ClearCallLogForTesting();
    if (size == 0) return 0;
    std::vector<std::uint8_t> file;
    const int mode = data[0] % 4;
    if (mode == 3) file = Recipe(Source{data + 1, size - 1});
    if (mode == 1 || mode == 2) {
        const std::string name = mode == 1 ? "CExpenseTable" : "CAddressTable";
        const std::uint32_t kind = mode == 1 ? kExpenseHead : kAddressHead;
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(kind >> (8 * i)));
        file.push_back(static_cast<std::uint8_t>(name.size()));
        file.insert(file.end(), name.begin(), name.end());
        file.push_back(1);
        file.push_back('1');
    }
    if (mode != 3) file.insert(file.end(), data + 1, data + size);
    if (mode == 1 || mode == 2) {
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
