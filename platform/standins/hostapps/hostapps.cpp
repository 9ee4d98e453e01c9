/*
 * Provides in-process COM objects for a word processor and a spreadsheet. Their class factory is
 * reached through entry points registered with the loader under kServerName, and SeedDefaults
 * writes their class keys. Each Invoke first records a line for the call in a shared log and fails
 * there if a failure was armed for its dispatch id. The call then acts on in-memory state: the
 * word processor builds a document text and the spreadsheet a grid of cells. Each object writes
 * what it holds to a file under the apps folder as it is destroyed, and the live-object and lock
 * counts decide DllCanUnloadNow's answer.
 */
#include "platform/standins/hostapps/hostapps.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/base/faults/faults.h"
#include "platform/base/files/files.h"
#include "platform/base/report/report.h"
#include "platform/base/root/root.h"
#include "platform/base/text/text.h"
#include "platform/desktop/com/ole.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/registry/registry.h"

// Every program linking the stand-in gets this object file, whose
// registration with the loader must run although nothing names it.
extern "C" {
int orvo_hostapps_anchor = 0;
}

namespace orvo::hostapps {
namespace {

using namespace com;

// All fields are guarded by mu: the call log, the failure switches keyed by dispatch id, and the
// text that the word processor's method 33166 returns.
struct State {
    std::mutex mu;
    std::vector<std::string> log;
    faults::FailSwitches<int> failing;  // by dispid
    std::string macroAnswer;
};
// A function-local static is built on first use, so callers reached during static initialization
// still find it ready.
State& TheState() {
    static State s;
    return s;
}
// gLive counts factories as well as documents and sheets; gLocks is the net of LockServer calls.
std::atomic<int> gLive{0};
std::atomic<int> gLocks{0};

// Records the call; true when it is to fail.
bool Enter(const std::string& line, int dispid) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mu);
    s.log.push_back(line);
    return s.failing.Take(dispid).has_value();
}

// A VT_I2 value gets an "s" suffix to tell it from a VT_I4 one, and an omitted optional argument
// (DISP_E_PARAMNOTFOUND) shows as "missing".
std::string Show(const VARIANT& v) {
    switch (v.vt) {
        case VT_I2: return std::to_string(v.iVal) + "s";
        case VT_I4: return std::to_string(v.lVal);
        case VT_BOOL: return v.boolVal ? "true" : "false";
        case VT_BSTR: return "\"" + AnsiOf(v.bstrVal) + "\"";
        case VT_ERROR: return v.scode == DISP_E_PARAMNOTFOUND ? "missing" : "error";
        case VT_EMPTY: return "empty";
        default: return "vt" + std::to_string(v.vt);
    }
}

// The arguments in natural order.
std::vector<const VARIANT*> Args(const DISPPARAMS* p) {
    std::vector<const VARIANT*> args;
    if (!p || !p->rgvarg) return args;
    // DISPPARAMS holds arguments last-first, so the array is read backwards: with cArgs 3 the
    // order is rgvarg[2], rgvarg[1], rgvarg[0].
    for (std::uint32_t i = p->cArgs; i > 0; --i) args.push_back(&p->rgvarg[i - 1]);
    return args;
}

std::string Line(const char* app, const char* verb, DISPID id, const std::vector<const VARIANT*>& args) {
    // For example Line("Sheet", "put ", 7, {VT_BOOL true}) gives "Sheet put 7(1): true", and a
    // call with no arguments ends at "(0)".
    std::string line = std::string(app) + " " + verb + std::to_string(id) + "(" + std::to_string(args.size()) + ")";
    for (std::size_t i = 0; i < args.size(); ++i) line += (i ? ", " : ": ") + Show(*args[i]);
    return line;
}

// Only values held directly as VT_I4 or VT_I2 are read; anything else counts as 0, which the
// spreadsheet's cell bounds then refuse.
int IntOf(const VARIANT* v) {
    if (!v) return 0;
    if (v->vt == VT_I4) return v->lVal;
    if (v->vt == VT_I2) return v->iVal;
    return 0;
}
// Any argument that is not a BSTR, or that is absent, reads as an empty text.
std::string TextOf(const VARIANT* v) { return v && v->vt == VT_BSTR ? AnsiOf(v->bstrVal) : std::string(); }

// The system's words for a refused write where it has them (a read-only
// file, folder or file system), else the last error's text (a link that
// loops or leads nowhere).
std::string Reason(const std::string& path) {
    // The error code is taken before any other file call, so the checks below cannot replace it.
    const std::uint32_t code = files::GetLastError();
    std::string end;
    // FollowLinks fills `end` with the link's final target, which the next check tests for
    // existence.
    if (files::IsSymbolicLink(path) && !files::FollowLinks(path, &end)) return "a symbolic link that loops";
    if (files::IsSymbolicLink(path) && !files::Exists(end))
        return "a symbolic link to " + end + ": " + files::ErrorText(code);
    const std::string refusal = files::WriteRefusal(path);
    if (!refusal.empty()) return refusal;
    // Refused by its mode, which the superuser's access check passes.
    if (code == files::kErrorAccessDenied && files::FileExists(path) &&
        (files::GetAttributes(path) & files::kAttrReadOnly))
        return "the file is read-only";
    return files::ErrorText(code);
}

// Every armed failure reaches the caller as DISP_E_EXCEPTION with the source and description
// filled in.
HRESULT Fail(EXCEPINFO* excep, const char* source, const char* description) {
    FillExcepInfo(excep, DISP_E_EXCEPTION, source, description);
    return DISP_E_EXCEPTION;
}

// The application saves what it was given as it closes; one that cannot
// says so with the system's reason, as the application itself would, for
// nobody else hears of it (a release returns no status).
void WriteOut(const char* app, const std::string& path, const std::string& data) {
    const std::string folder = text::FolderPart(path);
    // A folder made by someone else between the check and the create counts as present.
    if (!files::DirectoryExists(folder) && !files::CreateDirectories(folder) &&
        files::GetLastError() != files::kErrorAlreadyExists) {
        report::Report(std::string(app) + ": cannot save " + path + ": " + Reason(folder));
        return;
    }
    if (!files::WriteWholeFile(path, data))
        report::Report(std::string(app) + ": cannot save " + path + ": " + Reason(path));
}

// The document text grows with each insert, paragraph and line start. It is saved on destruction
// only if text was inserted, so line starts and paragraphs alone never write a file.
class WordProcessor final : public Object<WordProcessor, DispatchByNumber<IDispatch>> {
public:
    WordProcessor() { ++gLive; }
    ~WordProcessor() override {
        if (used_) WriteOut("word processor", WordDocumentPath(), document_);
        --gLive;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                   std::uint32_t*) override {
        const std::vector<const VARIANT*> args = Args(params);
        // The known-id check runs after Enter, so unknown ids are still logged and can still be
        // made to fail.
        const bool known = std::find(std::begin(kWordMethods), std::end(kWordMethods), id) != std::end(kWordMethods);
        if (Enter(Line("Word", "", id, args), id))
            return Fail(excep, "WordProcessor", "The word processor could not carry out the command.");
        // Only method calls are served; property gets and puts on these ids answer
        // DISP_E_MEMBERNOTFOUND.
        if (!known || !(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
        // The result is cleared before it is filled, so an old value held there is released.
        if (result) VariantClear(result);
        switch (id) {
            case 49169:  // to the start of a new line
                // A line end is added only to a non-empty document that does not already end one:
                // "abc" becomes "abc\r\n", while "abc\r\n" stays as it is.
                if (!document_.empty() && document_.back() != '\n') document_ += "\r\n";
                if (result) {
                    result->vt = VT_I2;
                    result->iVal = 0;
                }
                break;
            case 32786:  // insert text
                document_ += TextOf(args.empty() ? nullptr : args[0]);
                used_ = true;
                break;
            case 237: document_ += "\r\n"; break;  // a paragraph
            case 33135:
                if (result) {
                    result->vt = VT_I4;
                    // The document's length in bytes, line ends included.
                    result->lVal = static_cast<std::int32_t>(document_.size());
                }
                break;
            case 33166:
                if (result) {
                    // The answer is read under the lock because the testing setter can change it
                    // from another thread.
                    std::lock_guard<std::mutex> lock(TheState().mu);
                    *result = VarBstr(AllocAnsi(TheState().macroAnswer));
                }
                break;
            case 32949:
                // The version text comes from the current user's word-processor settings, else
                // kDefaultWordVersion.
                if (result)
                    *result =
                        VarBstr(AllocAnsi(registry::GetString(registry::Hive::CurrentUser, kWordSettingsKey, "Version")
                                              .value_or(kDefaultWordVersion)));
                break;
            default: break;
        }
        return S_OK;
    }

private:
    std::string document_;
    bool used_ = false;
};

// The two properties are kept as VARIANTs, set with their starting values in the constructor. The
// cells are a sparse map from (row, column), both counted from 1, to text.
class Spreadsheet final : public Object<Spreadsheet, DispatchByNumber<IDispatch>> {
public:
    Spreadsheet() {
        ++gLive;
        calculation_.vt = VT_I4;
        calculation_.lVal = -4140;
        screenUpdating_.vt = VT_BOOL;
        screenUpdating_.boolVal = VARIANT_TRUE;
    }
    ~Spreadsheet() override {
        if (!cells_.empty()) WriteOut("spreadsheet", SheetPath(), Csv());
        VariantClear(&calculation_);
        VariantClear(&screenUpdating_);
        --gLive;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                   std::uint32_t*) override {
        const std::vector<const VARIANT*> args = Args(params);
        const bool property = id == kSheetScreenUpdating || id == kSheetCalculation;
        // Property calls are logged as "put " or "get " by their flags; method calls carry no
        // verb.
        const char* verb = !property ? "" : (flags & DISPATCH_PROPERTYPUT) ? "put " : "get ";
        if (Enter(Line("Sheet", verb, id, args), id))
            return Fail(excep, "Spreadsheet", "The spreadsheet could not carry out the command.");
        if (property) {
            VARIANT& value = id == kSheetScreenUpdating ? screenUpdating_ : calculation_;
            if (flags & DISPATCH_PROPERTYPUT) {
                if (args.size() != 1) return DISP_E_BADPARAMCOUNT;
                // The new value replaces the old one, and VariantCopy's own status is the call's
                // answer.
                return VariantCopy(&value, args[0]);
            }
            if (result) return VariantCopy(result, &value);
            return S_OK;
        }
        if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
        switch (id) {
            case kSheetSetCell: {
                if (args.size() != 3) return DISP_E_BADPARAMCOUNT;
                const int row = IntOf(args[0]), column = IntOf(args[1]);
                // The grid is at most 65536 rows by 256 columns; a non-integer row or column reads
                // as 0 and is refused here.
                if (row < 1 || column < 1 || row > 65536 || column > 256) return E_INVALIDARG;
                // Setting a cell again replaces its text.
                cells_[{row, column}] = TextOf(args[2]);
                return S_OK;
            }
            case kSheetAutoFit:
            case kSheetAlign: return S_OK;
            default: return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    // The grid spans up to the largest row and column used, and an empty cell leaves nothing
    // between its commas. A text holding a comma, quote, CR or LF is quoted, with its quotes
    // doubled. For example, "a" at (1,1) and "x,y" at (2,3) give "a,,\r\n,,\"x,y\"\r\n".
    std::string Csv() const {
        int rows = 0, columns = 0;
        for (const auto& [at, text] : cells_) {
            rows = std::max(rows, at.first);
            columns = std::max(columns, at.second);
        }
        std::string out;
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c <= columns; ++c) {
                if (c > 1) out += ',';
                auto it = cells_.find({r, c});
                if (it == cells_.end()) continue;
                const std::string& t = it->second;
                if (t.find_first_of(",\"\r\n") == std::string::npos) {
                    out += t;
                    continue;
                }
                out += '"';
                for (char ch : t) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
                out += '"';
            }
            out += "\r\n";
        }
        return out;
    }
    std::map<std::pair<int, int>, std::string> cells_;
    VARIANT screenUpdating_{}, calculation_{};
};

class Factory final : public Object<Factory, IClassFactory> {
public:
    explicit Factory(bool word) : word_(word) { ++gLive; }
    ~Factory() override { --gLive; }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // The temporary reference holds the object across QueryInterface and is dropped
        // afterwards, so the caller is left with the reference QueryInterface handed out.
        IUnknown* obj = word_ ? (new WordProcessor())->Unknown() : (new Spreadsheet())->Unknown();
        obj->AddRef();
        const HRESULT hr = obj->QueryInterface(iid, out);
        obj->Release();
        return hr;
    }
    HRESULT LockServer(BOOL lock) override {
        // A lock adds one and an unlock takes one away; DllCanUnloadNow says no while the count is
        // not zero.
        gLocks += lock ? 1 : -1;
        return S_OK;
    }

private:
    bool word_;
};

HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (clsid != CLSID_WordProcessor && clsid != CLSID_Spreadsheet) return CLASS_E_CLASSNOTAVAILABLE;
    // Each request builds a new factory, and the class id decides what it creates.
    auto* f = new Factory(clsid == CLSID_WordProcessor);
    f->AddRef();
    const HRESULT hr = f->QueryInterface(iid, out);
    f->Release();
    return hr;
}

// The module can go only when no object or factory is alive and no lock is held.
HRESULT DllCanUnloadNow() { return gLive == 0 && gLocks == 0 ? S_OK : S_FALSE; }

// The registration runs during static initialization and ties both entry points to kServerName.
const bool kRegistered = loader::RegisterStandIn(
    kServerName, {
                     {"DllGetClassObject", 0, reinterpret_cast<loader::Proc>(&DllGetClassObject)},
                     {"DllCanUnloadNow", 0, reinterpret_cast<loader::Proc>(&DllCanUnloadNow)},
                 });

}  // namespace

std::string AppsFolder() { return text::JoinPath(root::Path(), "apps"); }
std::string WordDocumentPath() { return text::JoinPath(AppsFolder(), "wordproc", "Document1.txt"); }
std::string SheetPath() { return text::JoinPath(AppsFolder(), "spreadsheet", "Book1.csv"); }

void SeedDefaults(const std::string& root) {
    (void)kRegistered;
    const std::string folder = text::JoinPath(root, "suite", root::kDesktopFolderName);
    if (!files::DirectoryExists(folder) && !files::CreateDirectories(folder))
        throw std::runtime_error("cannot create " + folder);
    // An existing server file is left as it is; only a missing one is written. Any failure here or
    // in the class registration throws, naming what could not be done.
    const std::string server = text::JoinPath(folder, kServerName);
    if (!files::Exists(server) &&
        !files::WriteWholeFile(server, std::string_view("Placeholder for the word processor and spreadsheet.\r\n")))
        throw std::runtime_error("cannot write " + server + ": " + files::ErrorText(files::GetLastError()));
    for (bool word : {true, false}) {
        ClassRegistration r;
        r.clsid = word ? CLSID_WordProcessor : CLSID_Spreadsheet;
        r.progId = word ? kWordProgId : kSheetProgId;
        r.typeName = word ? "Word Processor Document" : "Spreadsheet Application";
        // The registered server path is stored as an ANSI text, converted from UTF-8.
        r.serverFile = text::Utf8ToAnsi(server);
        r.threading = "Apartment";
        if (FAILED(RegisterClassKeys(r))) throw std::runtime_error("cannot register " + r.progId);
    }
}

std::vector<std::string> CallLogForTesting() {
    std::lock_guard<std::mutex> lock(TheState().mu);
    // A copy is returned under the lock, so the caller can read it while calls go on logging.
    return TheState().log;
}
void ClearCallLogForTesting() {
    std::lock_guard<std::mutex> lock(TheState().mu);
    TheState().log.clear();
}
void FailNextCallForTesting(int dispid) {
    std::lock_guard<std::mutex> lock(TheState().mu);
    // Arms one failure for the next call with this dispatch id; Enter uses it up.
    TheState().failing.FailNext(dispid, true);
}
void SetMacroAnswerForTesting(const std::string& answer) {
    std::lock_guard<std::mutex> lock(TheState().mu);
    TheState().macroAnswer = answer;
}
// The count includes factories as well as word processors and spreadsheets.
int LiveObjectsForTesting() { return gLive; }

}  // namespace orvo::hostapps
