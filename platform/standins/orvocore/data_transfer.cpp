/*
 * Connects to the target's automation object, runs the module's transfer and releases the
 * connection, turning automation failures into a message box and a false result.
 * InitiateDataTransfer creates the object from the target's ProgID, stores it in word_ or sheet_,
 * and runs the matching transfer, which reaches the object through WordBasic() or Spreadsheet().
 * Call, GetProperty and PutProperty wrap IDispatch::Invoke and throw ComError through Raise;
 * InitiateDataTransfer catches it. SetValueInCell does not throw: it keeps the error text in
 * failure_ and answers 0, and that text is shown only if the transfer then fails. The clipboard
 * path skips both the connection and this cleanup.
 */
#include "platform/standins/orvocore/data_transfer.h"

#include "platform/base/standin/journal.h"
#include "platform/desktop/com/ole.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/mfc/window.h"

namespace orvo::orvocore {

using namespace com;

CDataTransfer::~CDataTransfer() = default;

std::string CDataTransfer::Item(int id) { return mfc::LoadString(id); }

// Replaces characters in place, so the length is unchanged: "a\tb\r\n" becomes "a b  ".
void CDataTransfer::CleanStringForTable(std::string& text) {
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
}

void CDataTransfer::TerminateRetChar(std::string& text) {
    // Keeps only what comes before the first CR or LF, whichever comes first: "Lunch\r\nTaxi"
    // becomes "Lunch", and text with neither stays whole.
    const std::size_t cut = text.find_first_of("\r\n");
    if (cut != std::string::npos) text.resize(cut);
}

// The result is discarded, but a failure still throws ComError from Call; it is caught only in
// InitiateDataTransfer.
void CDataTransfer::AutoFitExcelColumns(int first, int last) {
    (void)Call(sheet_.get(), kSheetAutoFit, {Int(first), Int(last)});
}

void CDataTransfer::AlignExcelColumns(int row, int column, int alignment) {
    (void)Call(sheet_.get(), kSheetAlign, {Int(row), Int(column), Int(alignment)});
}

int CDataTransfer::SetValueInCell(const std::string& text, int row, int column) {
    // Without a spreadsheet connection this answers 0 and leaves failure_ unset, so no message is
    // shown for it.
    if (!sheet_) return 0;
    std::vector<VARIANT> args = {Int(row), Int(column), Text(text)};
    EXCEPINFO excep;
    const HRESULT hr = InvokeMethod(sheet_.get(), kSheetSetCell, args, nullptr, &excep);
    // The arguments are cleared on both paths, as Call also does.
    ClearArguments(&args);
    // Prefers the server's own description, else the text ComError gives for the HRESULT; each
    // refusal overwrites failure_, so only the latest one is shown.
    if (FAILED(hr)) {
        // Shown when the transfer ends on it.
        failure_ = excep.bstrDescription ? AnsiOf(excep.bstrDescription) : ComError(hr).description();
        ClearExcepInfo(&excep);
        return 0;
    }
    return 1;
}

// A VT_ERROR holding DISP_E_PARAMNOTFOUND is the automation convention for an omitted optional
// argument.
VARIANT CDataTransfer::Missing() {
    VARIANT v;
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

VARIANT CDataTransfer::Short(int v) {
    VARIANT r;
    r.vt = VT_I2;
    // Narrows to 16 bits, so values outside -32768..32767 do not survive: 40000 becomes -25536.
    r.iVal = static_cast<std::int16_t>(v);
    return r;
}

VARIANT CDataTransfer::Text(const std::string& text) { return VarBstr(AllocAnsi(text)); }

namespace {

// Copies the description and source out of the EXCEPINFO before ClearExcepInfo clears it. Without
// a description, only the code is thrown; otherwise an error-info object carries both the source
// and the description.
[[noreturn]] void Raise(HRESULT hr, EXCEPINFO& excep) {
    std::string description = excep.bstrDescription ? AnsiOf(excep.bstrDescription) : std::string();
    const std::string source = excep.bstrSource ? AnsiOf(excep.bstrSource) : std::string();
    // For DISP_E_EXCEPTION, the server's failing scode is reported in place of the generic code:
    // with scode E_FAIL it throws E_FAIL, and with a zero scode it throws DISP_E_EXCEPTION.
    const HRESULT code = hr == DISP_E_EXCEPTION && FAILED(excep.scode) ? excep.scode : hr;
    ClearExcepInfo(&excep);
    if (description.empty()) throw ComError(code);
    throw ComError(code, ComPtr<IErrorInfo>::Adopt(MakeErrorInfo(IDispatch::kIid, source, description)));
}

}  // namespace

VARIANT CDataTransfer::Call(IDispatch* target, DISPID id, std::vector<VARIANT> args) {
    VARIANT result;
    EXCEPINFO excep;
    // A null target never reaches Invoke; E_POINTER goes on to Raise.
    const HRESULT hr = target ? InvokeMethod(target, id, args, &result, &excep) : E_POINTER;
    // args is a by-value copy, so clearing it here consumes the caller's arguments whatever the
    // outcome.
    ClearArguments(&args);
    if (FAILED(hr)) {
        // Any partial result is cleared before throwing.
        VariantClear(&result);
        Raise(hr, excep);
    }
    return result;
}

VARIANT CDataTransfer::GetProperty(IDispatch* target, DISPID id) {
    VARIANT result;
    EXCEPINFO excep;
    DISPPARAMS none;
    std::uint32_t argErr = 0;
    const HRESULT hr = target ? target->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result,
                                               &excep, &argErr)
                              : E_POINTER;
    if (FAILED(hr)) {
        VariantClear(&result);
        Raise(hr, excep);
    }
    return result;
}

void CDataTransfer::PutProperty(IDispatch* target, DISPID id, VARIANT value) {
    EXCEPINFO excep;
    // A property put must name its single argument DISPID_PROPERTYPUT, as IDispatch requires.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS p;
    p.rgvarg = &value;
    p.cArgs = 1;
    p.rgdispidNamedArgs = &named;
    p.cNamedArgs = 1;
    std::uint32_t argErr = 0;
    const HRESULT hr =
        target ? target->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &p, nullptr, &excep, &argErr)
               : E_POINTER;
    // value is consumed, cleared after Invoke on success and failure alike.
    VariantClear(&value);
    if (FAILED(hr)) Raise(hr, excep);
}

ComPtr<IDispatch> CDataTransfer::Connect(const std::string& progId) {
    // Widens byte by byte, so only ASCII ProgIDs convert faithfully.
    const std::u16string wide(progId.begin(), progId.end());
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(wide.c_str(), &clsid);
    ComPtr<IDispatch> object;
    // Only in-process servers are tried. If the ProgID lookup fails, creation is skipped and the
    // same error follows.
    if (SUCCEEDED(hr)) hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IDispatch::kIid, object.OutVoid());
    // Either failure throws a ComError naming the ProgID, which InitiateDataTransfer catches and
    // shows.
    if (FAILED(hr))
        throw ComError(hr, ComPtr<IErrorInfo>::Adopt(MakeErrorInfo(
                               IDispatch::kIid, "Send To", "The program " + progId + " could not be started.")));
    return object;
}

bool CDataTransfer::InitiateDataTransfer() {
    standin::Journal("Orvocore", "InitiateDataTransfer " + target_.name);
    // Reset so that a refusal from an earlier transfer is not shown.
    failure_.clear();
    // Runs after each connected transfer: it releases both connections and shows the last refused
    // cell's text only when the transfer failed.
    auto done = [this](bool ok) {
        word_ = {};
        sheet_ = {};
        if (!ok && !failure_.empty())
            (void)mfc::ShowMessageBox(failure_, mfc::AfxGetModuleState()->appName, mfc::MB_OK | mfc::MB_ICONERROR);
        return ok;
    };
    try {
        switch (target_.kind) {
            // The connection is stored before the transfer runs, because the transfer reaches it
            // through WordBasic() or Spreadsheet().
            case ReceptacleKind::WordProcessor: word_ = Connect(target_.progId); return done(TransferToWordProcessor());
            case ReceptacleKind::Spreadsheet: sheet_ = Connect(target_.progId); return done(TransferToSpreadsheet());
            // Bypasses done, so failure_ is never shown for a clipboard transfer.
            case ReceptacleKind::Clipboard: return TransferToClipboard();
            case ReceptacleKind::Unknown: break;
        }
    } catch (const ComError& e) {
        // A ComError from Connect or a transfer: the connections are released and its description
        // is shown; failure_ is not shown on this path.
        word_ = {};
        sheet_ = {};
        (void)mfc::ShowMessageBox(e.description(), mfc::AfxGetModuleState()->appName, mfc::MB_OK | mfc::MB_ICONERROR);
    }
    // Reached after a caught error or for an Unknown target, which fails without a message.
    return false;
}

}  // namespace orvo::orvocore
