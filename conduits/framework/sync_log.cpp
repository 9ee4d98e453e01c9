// The synchronisation log's routines: one per kind of event, each a first
// line with the event's activity and continuation lines with -1, after the
// run's "-- " heading while the manager's log says it is not written yet.
#include <cstdio>
#include <cstring>

#include "conduits/framework/log_texts.h"
#include "conduits/framework/sync_engine.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/mfc/format.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/standins/rectables/rectables.h"
#include "platform/standins/synclog/synclog.h"

namespace orvo::conduits {
namespace {

using namespace logtext;

// The activity value for a line that continues an event rather than starting one; the run's
// heading uses it too.
constexpr std::int32_t kContinuation = -1;
// Handheld OS versions above this one name the memory screen differently.
constexpr std::uint32_t kOsVersionMenuInfo = 0x02FFFFFF;
// A file-link line and its file name longer than this go on two lines.
constexpr std::size_t kFileLinkLineMax = 126;

}  // namespace

// The text comes from the language module's file first. The built-in SyncLogStrings table is used
// only when the module has no file name or holds nothing for this id. An id found in neither gives
// an empty string, as the tests expect for 3300.
std::string CSyncEngine::LoadLogText(int id) const {
    const std::string file = loader::ModuleFileName(languageModule_);
    if (!file.empty()) {
        std::string text = mfc::LoadStringFrom(file, id);
        if (!text.empty()) return text;
    }
    const mfc::StringTable& table = SyncLogStrings();
    auto it = table.find(id);
    return it == table.end() ? std::string() : it->second;
}

// The conduit fills a zeroed buffer one byte longer than kLogNameMax, and strnlen keeps at most
// kLogNameMax bytes even without a terminator. A conduit that writes nothing gives an empty name,
// and the test's 60-byte name comes out as 39 bytes.
std::string CSyncEngine::LogName() {
    char name[kLogNameMax + 1] = {};
    GetLogName(name, sizeof name);
    return std::string(name, strnlen(name, kLogNameMax));
}

// The base label for the handheld side of count lines; the Expense flavour in the tests shows
// "Handheld" there instead.
std::string CSyncEngine::HandheldLabel() const { return kOrganizerLabel; }

// Every line of every routine passes through here with its activity code.
void CSyncEngine::WriteLine(const std::string& text, std::int32_t activity) {
    (void)SyncLogWrite(text.c_str(), activity, 0);  // the log is the manager's: nothing to do when it fails
}

// The heading, when still due, is written before the event's first line, so a fresh log reads
// heading, then the event with its activity code.
void CSyncEngine::WriteEvent(std::int32_t activity, const std::string& first) {
    LogConduitHeader();
    WriteLine(first, activity);
}

// DescribeRecord fills the text; the tests' record for Lee, Ann comes out as "       Lee".
std::string CSyncEngine::Describe(rectables::CBaseRecord& record) {
    std::string text;
    DescribeRecord(record, text);
    return text;
}

// The arguments are the desktop label, the desktop count, the handheld label and the handheld
// count, in that order; counts 2 and 5 give "     Desktop =  2, Orvo organizer =    5".
std::string CSyncEngine::CountLine(long desktopCount, long handheldCount) const {
    return FormatLogText(kCountLineFormat, {LoadLogText(kDesktopLabel), desktopCount, HandheldLabel(), handheldCount});
}

// A query result of 0 means this run's heading is not in the log yet. The tests see a single
// heading for three events, so the log's answer changes once the heading is in. Routines that call
// WriteLine directly never trigger it.
void CSyncEngine::LogConduitHeader() {
    if (SyncLogQuery() == 0) WriteLine("-- " + LogName(), kContinuation);
}

// No heading comes first: this writes one continuation line, the log name followed by the
// do-nothing text.
void CSyncEngine::LogDoNothing() { WriteLine(LogName() + " - " + LoadLogText(kDoNothing), kContinuation); }

void CSyncEngine::LogBothModified(rectables::CBaseRecord& record) {
    WriteEvent(0, FormatLogText(LoadLogText(kBothModified), {Describe(record)}));
}

void CSyncEngine::LogBothModifiedNotArchived(rectables::CBaseRecord& record) {
    WriteEvent(1, FormatLogText(LoadLogText(kBothModifiedNotArchived), {Describe(record)}));
}

void CSyncEngine::LogModifiedAndDeleted(rectables::CBaseRecord& record) {
    WriteEvent(2, FormatLogText(LoadLogText(kModifiedAndDeleted), {Describe(record)}));
}

// The category name is quoted on the activity-3 line, and a continuation with the
// changed-to-unfiled text follows.
void CSyncEngine::LogCategoryLimit(const std::string& name) {
    WriteEvent(3, LoadLogText(kCategoryLimit) + " '" + name + "'");
    WriteLine(LoadLogText(kChangedToUnfiled), kContinuation);
}

void CSyncEngine::LogCategoryDeleted(const std::string& sideLabel, const std::string& name) {
    WriteEvent(4, FormatLogText(LoadLogText(kCategoryDeleted), {sideLabel, name}));
}

void CSyncEngine::LogMovedTo1970(rectables::CBaseRecord& record) {
    WriteEvent(5, FormatLogText(LoadLogText(kMovedTo1970), {Describe(record)}));
}

// No heading here either: the currency text goes straight in with activity 6, then a continuation
// naming both labels.
void CSyncEngine::LogCustomCurrencyOverwritten(const std::string& handheldCurrency,
                                               const std::string& desktopCurrency) {
    WriteLine(LoadLogText(kCustomCurrencyOverwritten), 6);
    WriteLine(FormatLogText(LoadLogText(kCustomCurrencyLabels), {handheldCurrency, desktopCurrency}), kContinuation);
}

void CSyncEngine::LogCategoryMoveFailed(const std::string& name) {
    WriteEvent(7, FormatLogText(LoadLogText(kCannotMoveCategory), {name}));
    WriteLine(LoadLogText(kCheckConnections), kContinuation);
}

void CSyncEngine::LogReadRemoteFailed() {
    WriteEvent(8, LoadLogText(kCannotReadHandheld));
    WriteLine(LoadLogText(kCheckConnections), kContinuation);
}

void CSyncEngine::LogAddRemoteFailed(rectables::CBaseRecord& record) {
    WriteEvent(9, LoadLogText(kCannotCopyToHandheld));
    WriteLine(Describe(record), kContinuation);
    // Only versions above 0x02FFFFFF choose the menu wording; exactly 0x02FFFFFF gets the older
    // text, as the tests check.
    const std::uint32_t os = systemInfo_.osVersion;
    WriteLine(LoadLogText(os > kOsVersionMenuInfo ? kHandheldMemoryFullMenu : kHandheldMemoryFull), kContinuation);
}

void CSyncEngine::LogPurgeRemoteFailed() {
    WriteEvent(10, LoadLogText(kCannotPurgeHandheld));
    WriteLine(LoadLogText(kCheckConnections), kContinuation);
}

void CSyncEngine::LogChangeRemoteFailed(rectables::CBaseRecord& record) {
    WriteEvent(11, LoadLogText(kCannotModifyOnHandheld));
    WriteLine(Describe(record), kContinuation);
    WriteLine(LoadLogText(kCheckConnections), kContinuation);
}

void CSyncEngine::LogDeleteRemoteFailed(rectables::CBaseRecord& record) {
    WriteEvent(12, LoadLogText(kCannotDeleteOnHandheld));
    WriteLine(Describe(record), kContinuation);
    WriteLine(LoadLogText(kCheckConnections), kContinuation);
}

void CSyncEngine::LogCopyToDesktopFailed(rectables::CBaseRecord& record) {
    WriteEvent(13, LoadLogText(kCannotCopyToDesktop));
    WriteLine(Describe(record), kContinuation);
}

// The three count routines share activity 14 and differ only in their first text.
void CSyncEngine::LogHandheldRecordsNotCopied(long desktopCount, long handheldCount) {
    WriteEvent(14, LoadLogText(kHandheldRecordsNotCopied));
    WriteLine(CountLine(desktopCount, handheldCount), kContinuation);
}

void CSyncEngine::LogDesktopRecordsNotCopied(long desktopCount, long handheldCount) {
    WriteEvent(14, LoadLogText(kDesktopRecordsNotCopied));
    WriteLine(CountLine(desktopCount, handheldCount), kContinuation);
}

void CSyncEngine::LogRestoreAttempt(long desktopCount, long handheldCount) {
    // Fewer desktop records than handheld ones picks restore-from-handheld, so 2 and 5 restore
    // from the handheld; equal counts pick the desktop text.
    WriteEvent(14, LoadLogText(desktopCount < handheldCount ? kRestoreFromHandheld : kRestoreFromDesktop));
    WriteLine(CountLine(desktopCount, handheldCount), kContinuation);
}

void CSyncEngine::LogSortWarning() {
    WriteEvent(15, LoadLogText(kSortWarning));
    WriteLine(LoadLogText(kCheckConnections), kContinuation);
}

// The disk-full line is always written, and the reason follows, indented five spaces, only when it
// is non-empty.
void CSyncEngine::LogArchiveFailed(const std::string& reason) {
    WriteEvent(16, LoadLogText(kNotArchived));
    WriteLine(LoadLogText(kDiskFull), kContinuation);
    if (!reason.empty()) WriteLine("     " + reason, kContinuation);
}

// Builds the reason line for the save routines. Success gives an empty reason, and so does the
// generic write-failure text, since the disk-full line already covers that; any other failure
// keeps the table's own text.
std::string SaveFailureReason(const rectables::CBaseTable& table, int status) {
    if (status == 0) return std::string();
    std::string text = table.FailureText(status);
    return text == rectables::ErrorText(rectables::kErrWriteFailure) ? std::string() : text;
}

void CSyncEngine::LogSaveFailed(const std::string& reason) {
    WriteEvent(17, LoadLogText(kCannotSave));
    WriteLine(LoadLogText(kDiskFull), kContinuation);
    // The disk is only the likeliest cause: a known other one follows.
    if (!reason.empty()) WriteLine("     " + reason, kContinuation);
}

// Uses activity 8, the same as a failed read, but adds no connections line.
void CSyncEngine::LogHandheldNotWritten(const std::string& reason) {
    WriteEvent(8, LoadLogText(kCannotWriteHandheld));
    if (!reason.empty()) WriteLine("     " + reason, kContinuation);
}

void CSyncEngine::LogBackupFailed(const std::string& reason) {
    WriteEvent(17, LoadLogText(kCannotSaveBackup));
    if (!reason.empty()) WriteLine("     " + reason, kContinuation);
}

// Unlike the other reason routines, this writes the reason line even when it is empty.
void CSyncEngine::LogReadDesktopFailed(const std::string& reason) {
    WriteEvent(17, LoadLogText(kCannotReadDesktop));
    WriteLine("     " + reason, kContinuation);
}

void CSyncEngine::LogFileLinkRecordModified(rectables::CBaseRecord& record) {
    WriteEvent(23, FormatLogText(LoadLogText(kFileLinkRecordModified), {Describe(record)}));
}

// Success picks the updated or not-updated text. The "with data from" line stays joined to the
// file unless the two together exceed kFileLinkLineMax, so 126 bytes stay on one line and 127
// become two. On failure an empty reason becomes the inaccessible-file text; on success a reason
// is written only when one is given.
void CSyncEngine::LogFileLinkUpdated(const std::string& category, const std::string& file, bool success,
                                     const std::string& reason) {
    WriteEvent(24, LoadLogText(success ? kFileLinkUpdated : kFileLinkNotUpdated));
    const std::string line = "     " + category + LoadLogText(kWithDataFrom);
    if (line.size() + file.size() > kFileLinkLineMax) {
        WriteLine(line, kContinuation);
        WriteLine(file, kContinuation);
    } else {
        WriteLine(line + file, kContinuation);
    }
    if (!success)
        WriteLine(reason.empty() ? LoadLogText(kFileInaccessible) : reason, kContinuation);
    else if (!reason.empty())
        WriteLine(reason, kContinuation);
}

void CSyncEngine::LogDamagedRecord(std::uint32_t recordId, long size) {
    char id[16];
    // Prints 0x and at least six uppercase hex digits; the 16-byte buffer fits the longest 32-bit
    // id, 0x plus eight digits plus the terminator.
    std::snprintf(id, sizeof id, "0x%06X", recordId);
    WriteEvent(13, FormatLogText(LoadLogText(kDamagedRecord), {std::string(id), size}));
}

void CSyncEngine::LogFileLinkTerminated(const std::string& category, const std::string& file) {
    // The only routine that fills its text through AfxFormatStrings instead of FormatLogText.
    WriteEvent(25, mfc::AfxFormatStrings(LoadLogText(kFileLinkTerminated), {category, file}));
}

// One continuation line with no heading and no activity code of its own.
void CSyncEngine::LogCustomLabelOverwritten(const std::string& handheldLabel, const std::string& desktopLabel) {
    WriteLine(FormatLogText(LoadLogText(kCustomLabelOverwritten), {handheldLabel, desktopLabel}), kContinuation);
}

}  // namespace orvo::conduits
