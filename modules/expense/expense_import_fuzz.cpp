// Any bytes as what the expense module's import reads. First byte: 0 the
// rest is an expense archive, imported into the open data file's table; 1
// the rest is the sections of one, behind a good head and with the check
// value put right, so that reading goes past the head into the records and
// their categories; 2 the rest is a template folder, one template file per
// piece between zero bytes, scanned as the import's file dialog scans it.
// An archive that imports leaves every record in a category the data file
// has; one that does not leaves the data file's table as it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <zlib.h>

#include "modules/expense/expense_doc.h"
#include "platform/archive/archive.h"
#include "platform/bytes/bytes.h"
#include "platform/files/files.h"
#include "platform/loader/loader.h"
#include "platform/mfc/module_state.h"
#include "platform/root/root.h"
#include "platform/suite/rectables/expense_table.h"
#include "platform/suite/rectables/rectables.h"
#include "platform/suite/rectables/table_file.h"
#include "platform/suite/transito/templates.h"
#include "platform/testing/testing.h"
#include "platform/text/text.h"
#include "platform/ui/answerer.h"
#include "platform/ui/application.h"

using namespace orvo;
using namespace orvo::expense;

namespace {

struct Module {
    testing::ScopedRoot root;
    ui::Application app;
    ui::ScriptedAnswerer answers;
    loader::Module language = [] {
        const loader::Module m = loader::LoadLibrary(SPENDIX_LANG);
        if (m == loader::kNoModule) std::abort();
        mfc::AFX_MODULE_STATE* s = mfc::AfxGetModuleState();
        s->resourceFile = loader::ModuleFileName(m);
        s->appName = "Orvo Desktop";
        return m;
    }();
    std::string folder = root::Create();
    std::string archive = text::JoinPath(folder, "Import.exa");
    std::string templates = text::JoinPath(folder, "Templates");
    // The data file the archives go into: a new one, with its two first
    // categories.
    CExpenseDoc document;
    bool opened = document.OpenData(text::Utf8ToAnsi(text::JoinPath(folder, "Expense.dat")));
};

Module& TheModule() {
    static Module m;
    if (!m.opened) std::abort();
    return m;
}

// An expense table file: the head, `sections`, the check value.
std::string WithHeadAndCheck(const std::string& sections) {
    archive::Archive head;
    head.PutU32(rectables::kExpenseHead);
    head.PutString("CExpenseTable");
    head.PutString(rectables::kFormatVersion);
    std::string file(head.Data().begin(), head.Data().end());
    file += sections;
    const auto crc = static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(file.data()), static_cast<uInt>(file.size())));
    std::uint8_t check[4];
    bytes::PutLE32(check, 0, crc);
    return file.append(reinterpret_cast<const char*>(check), 4);
}

void Archive(Module& m, const std::string& bytes) {
    if (!files::WriteWholeFile(m.archive, bytes)) std::abort();
    rectables::CExpenseTable& table = *m.document.GetTable();
    const int before = table.GetRecordCount();
    rectables::CExpenseTable import;
    if (!m.document.ImportArchive(text::Utf8ToAnsi(m.archive), import)) {
        if (table.GetRecordCount() != before) std::abort();
        return;
    }
    rectables::CExpenseIterator it(import);
    rectables::CExpenseRecord r(import, 1);
    for (int s = it.FindFirst(r, 0); s == rectables::kOk; s = it.FindNext(r, 0)) {
        const int c = r.GetCategoryId();
        if (c < 0 || c >= rectables::kCategoryCount) std::abort();
        if (c != 0 && !table.GetCategoryManager()->FindIndex(c)) std::abort();
    }
}

void Templates(Module& m, const std::string& bytes) {
    if (!files::DirectoryExists(m.templates) && !files::CreateDirectories(m.templates)) std::abort();
    for (const files::FindData& f : files::FindAll(text::JoinPath(m.templates, "*.TPE"), 0))
        if (!files::DeleteFile(text::JoinPath(m.templates, f.name))) std::abort();
    int n = 0;
    for (std::size_t start = 0; start <= bytes.size() && n < 20; ++n) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();
        const std::string name = text::JoinPath(m.templates, "T" + std::to_string(n) + ".TPE");
        if (!files::WriteWholeFile(name, bytes.substr(start, end - start))) std::abort();
        start = end + 1;
    }
    transito::CAllTemplates all(16);
    const int count = all.ReadTemplates(text::Utf8ToAnsi(m.templates), "TPE", 1);
    if (count < 0 || count > 16 || count + static_cast<int>(all.GetUnreadable().size()) > n) std::abort();
    const std::string filter = all.GetFilter();
    if (filter.empty() || filter.back() != '|') std::abort();
    for (const char* ext : {"csv", "txt", "exa", ""}) {
        std::uint32_t type = 0;
        const int index = all.GetExtType(ext, &type);
        if (index >= count || (index >= 0 && !all.GetFileType(index))) std::abort();
    }
}

}  // namespace

// Each archive and template is written anew: no need to wait for the disk.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    files::SetFlushesOffForFuzzingAndBenchmarks(true);
    std::fprintf(stderr, "expense_import_fuzz: file flushes off for fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Module& m = TheModule();
    if (size == 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0: Archive(m, bytes); break;
        case 1: Archive(m, WithHeadAndCheck(bytes)); break;
        case 2: Templates(m, bytes); break;
    }
    m.answers.boxes.clear();
    return 0;
}
