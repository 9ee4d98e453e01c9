// Tallyduct, the expense conduit: the module's start and end, its resources
// (texts, the action dialog's template and its pictures) and the entry
// points the synchronisation manager and the conduit manager call. Every
// entry switches to the module's state and restores the caller's on the way
// out; no exception crosses one. The language library is loaded around each
// call that needs texts and never kept between calls.
#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "conduits/expense/expense_engine.h"
#include "conduits/expense/tallyduct_strings.h"
#include "conduits/framework/conduit_records.h"
#include "conduits/framework/log_texts.h"
#include "conduits/framework/sync_codes.h"
#include "platform/base/graphics/canvas.h"
#include "platform/base/standin/export.h"
#include "platform/desktop/com/automation.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/mfc/dialog.h"
#include "platform/desktop/mfc/image_list.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/standins/orvocmn/orvocmn.h"
#include "platform/standins/orvocore/orvocore.h"
#include "platform/standins/rectables/rectables.h"
#include "platform/standins/syncmgr/syncmgr.h"

using namespace orvo;
using namespace orvo::conduits;
using namespace orvo::conduits::expense;

namespace {

using mfc::ControlKind;
using Dlg = orvocore::CZumlinkActionDlg;

// The picture buttons beside the four choices, and their pictures.
constexpr int kPictureButtons[] = {389, 408, 409, 410};
constexpr int kFirstPicture = 129;

// The action dialog as this module lays it out: the choices that overwrite
// a side are offered by the manager's own settings only, so they are shown
// disabled here.
mfc::DialogTable MakeDialogs() {
    const unsigned off = mfc::WS_DISABLED;
    // A copy: the table's pair binds the number by reference, which would
    // make the library's constant one of this module's exported symbols.
    constexpr int id = Dlg::kTemplateId;
    mfc::DialogTemplate t{
        id,
        "Change Zumlink Action",
        268,
        141,
        "MS Sans Serif",
        8,
        {{Dlg::kNameText, ControlKind::GroupBox, "", 7, 7, 196, 108},
         {kPictureButtons[0], ControlKind::Button, "", 14, 20, 20, 20, mfc::BS_OWNERDRAW, kFirstPicture},
         {Dlg::kFirstChoice, ControlKind::RadioButton, "Synchronize the files", 40, 25, 156, 10, mfc::WS_GROUP},
         {kPictureButtons[1], ControlKind::Button, "", 14, 44, 20, 20, mfc::BS_OWNERDRAW | off, kFirstPicture + 1},
         {Dlg::kFirstChoice + 1, ControlKind::RadioButton, "Desktop overwrites handheld", 40, 49, 156, 10, off},
         {kPictureButtons[2], ControlKind::Button, "", 14, 68, 20, 20, mfc::BS_OWNERDRAW | off, kFirstPicture + 2},
         {Dlg::kFirstChoice + 2, ControlKind::RadioButton, "Handheld overwrites Desktop", 40, 73, 156, 10, off},
         {kPictureButtons[3], ControlKind::Button, "", 14, 92, 20, 20, mfc::BS_OWNERDRAW, kFirstPicture + 3},
         {Dlg::kLastChoice, ControlKind::RadioButton, "Do nothing", 40, 97, 156, 10},
         {Dlg::kDefaultBox, ControlKind::CheckBox, "Set as default", 7, 122, 196, 10, mfc::WS_GROUP},
         {mfc::IDOK, ControlKind::Button, "OK", 211, 7, 50, 14, mfc::BS_DEFPUSHBUTTON},
         {mfc::IDCANCEL, ControlKind::Button, "Cancel", 211, 24, 50, 14},
         {Dlg::kHelpButton, ControlKind::Button, "Help", 211, 41, 50, 14}}};
    return {{id, t}};
}

// The four pictures (32 x 32): the desktop on the left, the handheld on the
// right, and what moves between them.
mfc::BitmapTable MakePictures() {
    using graphics::Color;
    using graphics::Rect;
    constexpr Color kInk{48, 48, 48}, kScreen{90, 140, 200}, kArrow{200, 60, 40}, kGrey{160, 160, 160};
    mfc::BitmapTable table;
    for (int i = 0; i < 4; ++i) {
        graphics::Bitmap b(32, 32);
        graphics::Canvas c(b);
        c.FillRect(Rect{1, 6, 15, 18}, kInk), c.FillRect(Rect{3, 8, 13, 16}, kScreen);    // desktop
        c.FillRect(Rect{22, 4, 31, 22}, kInk), c.FillRect(Rect{24, 6, 29, 14}, kScreen);  // handheld
        const Color arrow = i == 3 ? kGrey : kArrow;
        if (i == 0 || i == 1) c.FillRect(Rect{15, 24, 22, 26}, arrow), c.FillRect(Rect{20, 22, 22, 28}, arrow);
        if (i == 0 || i == 2) c.FillRect(Rect{15, 28, 22, 30}, arrow), c.FillRect(Rect{15, 26, 17, 32}, arrow);
        if (i == 3) c.FillRect(Rect{14, 26, 23, 28}, arrow);
        table.emplace(kFirstPicture + i, std::move(b));
    }
    return table;
}

const mfc::DialogTable kDialogs = MakeDialogs();
const mfc::BitmapTable kPictures = MakePictures();
const bool kResources =
    (mfc::RegisterModuleStrings(&TallyductStrings(), &kResources), mfc::RegisterModuleDialogs(&kDialogs, &kResources),
     mfc::RegisterModuleBitmaps(&kPictures, &kResources), true);

mfc::AFX_MODULE_STATE* State() { return mfc::AfxGetStaticModuleState(); }

// The module as the loader loaded it (known once its load has returned).
loader::Module OwnInstance() { return loader::ModuleOfFile(State()->moduleFile); }

int& Starts() {
    static int starts = 0;
    return starts;
}

void StartModule() {
    AFX_MANAGE_STATE(State());
    mfc::AFX_MODULE_STATE* s = State();
    s->moduleFile = com::ModuleFileOfAddress(&kResources);
    s->resourceFile = s->moduleFile;
    if (++Starts() == 1) {
        rectables::InitTables5DLL();
        orvocore::InitOrvocore5DLL();
    }
    if (std::string help = HelpFileOfHost(); !help.empty()) s->helpFile = help;
}

void EndModule() {
    AFX_MANAGE_STATE(State());
    if (Starts() > 0) --Starts();
}

// Started when the library is loaded, ended when it is unloaded.
struct Lifetime {
    Lifetime() { StartModule(); }
    ~Lifetime() { EndModule(); }
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
};
const Lifetime kLifetime;

// The language library for the length of one call: its handle (the
// module's own when there is none) and its texts.
class Language {
public:
    Language() : instance_(OwnInstance()) {
        std::uint32_t scratch = 0;
        handle_ = orvocmn::LoadLanguageModule(kLanguageLibrary, instance_, &scratch);
        file_ = loader::ModuleFileName(handle_);
        if (file_.empty()) file_ = State()->moduleFile;
    }
    ~Language() { orvocmn::FreeLanguageModule(handle_, instance_); }
    Language(const Language&) = delete;
    Language& operator=(const Language&) = delete;

    LanguageModule Handle() const { return handle_; }
    // "" when the library has no such text.
    std::string Text(int id) const { return mfc::LoadStringFrom(file_, id); }

private:
    loader::Module instance_;
    loader::Module handle_;
    std::string file_;
};

// Text 3383 into `buffer`: at most size - 1 bytes and a zero. False (nothing
// written) for no room or no text.
bool CopyName(const Language& language, char* buffer, std::size_t size) {
    if (!buffer || size == 0) return false;
    const std::string name = language.Text(logtext::kExpense);
    if (name.empty()) return false;
    const std::size_t n = std::min(name.size(), size - 1);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return true;
}

std::int32_t InfoOf(std::int32_t type, const ConduitInfoRecord* record, void* buffer, std::uint32_t* size) {
    if (!buffer) return kErrNoOutputBuffer;
    if (!size) return kErrNoInfoSize;
    const Language language;
    switch (type) {
        case kInfoName:
            if (!record) return kErrNoRecord;
            if (record->version != 1 || record->size != kInfoRecordSize) return kErrInfoRecord;
            return CopyName(language, static_cast<char*>(buffer), *size) ? 0 : kErrNameText;
        case kInfoManagerVersion:
        case kInfoMfcVersion: {
            if (*size != 4) return kErrOutputSize;
            const std::uint32_t v = type == kInfoManagerVersion ? kManagerVersion : 0;
            std::memcpy(buffer, &v, 4);
            return 0;
        }
        default: return kErrInfoType;
    }
}

// Runs the action dialog for `current`; false after Cancel (or a dialog
// that could not be shown). On OK: the new type and whether it is to be
// kept as the default.
bool AskAction(const std::string& name, std::int32_t current, std::int32_t* newType, bool* keep) {
    Dlg dialog;
    dialog.m_csConduitName = name;
    dialog.m_helpFile = State()->helpFile;
    dialog.m_nActionIndex = ActionChoiceOfType(current);
    if (dialog.DoModal() != mfc::IDOK) return false;
    *newType = SyncTypeOfChoice(dialog.m_nActionIndex);
    *keep = dialog.m_bMakeDefault;
    return true;
}
// The dialog as the configuration helpers take it (a lambda: the type of a
// plain function in a std::function would be exported with its type name).
const AskActionFn Ask = [](const std::string& name, std::int32_t current, std::int32_t* newType, bool* keep) {
    return AskAction(name, current, newType, keep);
};

// The record-table library takes its type, payment and currency texts from
// the language library while a run lasts.
class TextsFrom {
public:
    explicit TextsFrom(const Language& language) {
        rectables::SetResourceSource([&language](int id, std::string* text) {
            *text = language.Text(id);
            return !text->empty();
        });
    }
    ~TextsFrom() { rectables::SetResourceSource(nullptr); }
    TextsFrom(const TextsFrom&) = delete;
    TextsFrom& operator=(const TextsFrom&) = delete;
};

}  // namespace

extern "C" {

ORVO_EXPORT std::int32_t GetConduitName(char* buffer, std::uint16_t size) {
    AFX_MANAGE_STATE(State());
    if (!buffer || size == 0) return -1;
    try {
        const Language language;
        return CopyName(language, buffer, size) ? 0 : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

ORVO_EXPORT std::uint32_t GetConduitVersion() {
    AFX_MANAGE_STATE(State());
    return kConduitVersion;
}

ORVO_EXPORT std::int32_t GetConduitInfo(std::int32_t type, const ConduitInfoRecord* record, void* buffer,
                                        std::uint32_t* size) {
    AFX_MANAGE_STATE(State());
    try {
        return InfoOf(type, record, buffer, size);
    } catch (const std::exception&) {
        return kErrNameText;
    }
}

ORVO_EXPORT std::int32_t OpenConduit(std::int32_t managerValue, syncmgr::SyncProperties* properties) {
    AFX_MANAGE_STATE(State());
    try {
        const Language language;
        if (managerValue == 0 || !properties) return -1;
        const TextsFrom texts(language);
        CExpenseSyncEngine engine(managerValue, properties, language.Handle());
        return engine.Engage();
    } catch (const std::bad_alloc&) {
        return -1;  // no memory for the engine
    } catch (const std::exception&) {
        return kErrRemoteDatabase;  // no exception crosses the export
    }
}

ORVO_EXPORT std::int32_t ConfigureConduit(SyncPreferenceRecord* record) {
    AFX_MANAGE_STATE(State());
    return ConfigureFromPreference(record, &InfoOf, Ask);
}

ORVO_EXPORT std::int32_t CfgConduit(std::int32_t flag, ConduitConfigRecord* record, const std::uint32_t* size) {
    AFX_MANAGE_STATE(State());
    return ConfigureFromConfigRecord(flag, record, size, &InfoOf, Ask);
}

}  // extern "C"

// Hosts call the exports through these types: a differing one is undefined.
static_assert(kExportsHaveHostTypes<&GetConduitName, &GetConduitVersion, &GetConduitInfo, &OpenConduit,
                                    &ConfigureConduit, &CfgConduit>);
