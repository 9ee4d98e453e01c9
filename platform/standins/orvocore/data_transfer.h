// The suite's data-transfer framework (stand-in): hands records to a Send
// To target. InitiateDataTransfer connects to the target (a word
// processor's or spreadsheet's automation object, made by its ProgID
// through the COM runtime) and calls the module's transfer operation for
// that kind of target; the clipboard needs no connection. A failing
// automation call raises com::ComError inside the transfer; the framework
// catches it, shows its description in a box and answers failure, so
// nothing throws past it and what was written before stays. The
// connections are released when the transfer ends.
//
// Interface thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/base/standin/export.h"
#include "platform/desktop/com/automation.h"
#include "platform/standins/orvocore/orvocore.h"

namespace orvo::orvocore {

class ORVO_EXPORT CDataTransfer {
public:
    explicit CDataTransfer(const CDragReceptacle& target) : target_(target) {}
    virtual ~CDataTransfer();
    CDataTransfer(const CDataTransfer&) = delete;
    CDataTransfer& operator=(const CDataTransfer&) = delete;

    // The module's transfers; true on success.
    virtual bool TransferToWordProcessor() = 0;
    virtual bool TransferToSpreadsheet() = 0;
    virtual bool TransferToClipboard() = 0;

    // The text of a string of the calling module's resources.
    virtual std::string Item(int id);
    // Makes a field fit one table cell: tabs and line breaks become blanks.
    virtual void CleanStringForTable(std::string& text);
    // Fits the spreadsheet's columns first..last to their texts.
    virtual void AutoFitExcelColumns(int first, int last);
    // Aligns the spreadsheet's cells from (row, column) on.
    virtual void AlignExcelColumns(int row, int column, int alignment);

    // Sets a spreadsheet cell (rows and columns from 1); non-zero on
    // success, 0 when the spreadsheet refused it.
    int SetValueInCell(const std::string& text, int row, int column);
    // Cuts the text at its first line break.
    static void TerminateRetChar(std::string& text);

    // Connects and runs the transfer for the target's kind; false when it
    // failed (an automation error's description shown first).
    bool InitiateDataTransfer();

    const CDragReceptacle& Target() const { return target_; }

protected:
    com::IDispatch* WordBasic() const { return word_.get(); }
    com::IDispatch* Spreadsheet() const { return sheet_.get(); }
    // Calls method `id` of `target` with the arguments in natural order
    // (they are cleared); throws com::ComError when it fails.
    com::VARIANT Call(com::IDispatch* target, com::DISPID id, std::vector<com::VARIANT> args);
    com::VARIANT GetProperty(com::IDispatch* target, com::DISPID id);
    void PutProperty(com::IDispatch* target, com::DISPID id, com::VARIANT value);
    // Argument makers: a missing argument, a 32-bit and a 16-bit integer,
    // a text.
    static com::VARIANT Missing();
    static com::VARIANT Int(int v) { return com::VarI4(v); }
    static com::VARIANT Short(int v);
    static com::VARIANT Text(const std::string& text);

private:
    com::ComPtr<com::IDispatch> Connect(const std::string& progId);

    CDragReceptacle target_;
    std::string failure_;  // what the last refused cell said
    com::ComPtr<com::IDispatch> word_, sheet_;
};

// The spreadsheet methods the framework calls (our stand-in's numbers):
// set a cell (row, column, text), fit columns (first, last), align (row,
// column, alignment).
inline constexpr com::DISPID kSheetSetCell = 1001, kSheetAutoFit = 1002, kSheetAlign = 1003;

}  // namespace orvo::orvocore
