// The expense document over the record tables: new files, archives,
// reloading, the messages it shows, and the failures it must survive with
// every old file byte for byte as it was. Its texts come from the module's
// language library, loaded as the module loads it.
#include "modules/expense/expense_doc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "modules/expense/expense_ids.h"
#include "modules/expense/expense_test_support.h"
#include "modules/expense/transfer.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/application.h"
#include "platform/standins/orvocore/orvocore.h"
#include "platform/standins/rectables/rectables.h"

namespace orvo::expense {
namespace {

using rectables::CExpenseRecord;
using rectables::CExpenseTable;

class FakeView : public CExpenseDocView {
public:
    explicit FakeView(std::vector<std::string>& log) : log_(log) {}
    void OnUpdate(int hint, void*) override {
        // Where the table library's log stands when the hint comes.
        log_.push_back("hint " + std::to_string(hint) + " at " + std::to_string(rectables::CallLogForTesting().size()));
    }
    void ReleaseRows() override { log_.push_back("release"); }
    void OnInitialUpdate() override { log_.push_back("initial"); }

private:
    std::vector<std::string>& log_;
};

class Doc : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(language_.loaded());
        rectables::ResetForTesting();
        ASSERT_TRUE(files::CreateDirectories(dir_.str() + "/Expense"));
        data_ = Sys("Expense/Expense.dat");
        doc_ = std::make_unique<CExpenseDoc>();
        doc_->AddView(&view_);
    }
    void TearDown() override {
        doc_.reset();
        rectables::ResetForTesting();
    }
    // A Windows-1252 system path in the scratch folder, with "\" as the
    // system writes it.
    std::string Sys(const std::string& name) const {
        std::string p = text::Utf8ToAnsi((dir_.path() / name).string());
        std::replace(p.begin(), p.end(), '/', '\\');
        return p;
    }
    std::string Native(const std::string& sys) const { return text::ToNative(text::AnsiToUtf8(sys)); }
    std::vector<std::uint8_t> Bytes(const std::string& sys) const { return testing::ReadAll(Native(sys)); }
    // A table file with `n` records, all clean.
    void MakeFile(const std::string& sys, int n, const std::string& vendor = "v") {
        CExpenseTable t;
        for (int i = 0; i < n; ++i) {
            CExpenseRecord r(t, 1);
            ASSERT_EQ(t.AppendBlankRecord(r), rectables::kOk);
            r.SetVendor(vendor + std::to_string(i));
            r.SetRecordId(static_cast<std::uint32_t>(100 + i));
            ASSERT_EQ(r.SetStatus(0), rectables::kOk);
        }
        ASSERT_EQ(t.SaveTo(sys), rectables::kOk);
    }
    std::vector<std::string> Categories() {
        std::vector<std::string> names;
        rectables::CCategoryMgr* m = doc_->GetCategoryManager();
        for (auto* c = m ? m->FindFirst() : nullptr; c; c = m->FindNext()) names.push_back(c->GetName());
        return names;
    }
    std::vector<std::pair<std::string, int>> Records() {
        std::vector<std::pair<std::string, int>> out;
        CExpenseTable* t = doc_->GetTable();
        rectables::CExpenseIterator it(*t);
        CExpenseRecord r(*t, 1);
        for (int s = it.FindFirst(r, 0); s == rectables::kOk; s = it.FindNext(r, 0))
            out.emplace_back(r.GetVendor(), r.GetStatus());
        return out;
    }
    // Edits the first record of what is shown.
    void EditFirst(const std::string& vendor) {
        CExpenseTable* t = doc_->GetTable();
        rectables::CExpenseIterator it(*t);
        CExpenseRecord r(*t, 1);
        ASSERT_EQ(it.FindFirst(r, 0), rectables::kOk);
        r.SetVendor(vendor);
        ASSERT_EQ(r.SetStatus(2), rectables::kOk);
    }
    void OpenArchive(const std::string& sys) {
        answers_.fileAnswers.push_back({sys});
        doc_->OnOpenArchive();
    }

    ui::Application app_;
    ui::ScriptedAnswerer answers_;
    testing::ScratchDir dir_{"doc"};
    testutil::ScopedLanguageLibrary language_;
    std::string data_;
    std::vector<std::string> log_;
    FakeView view_{log_};
    std::unique_ptr<CExpenseDoc> doc_;
};

TEST_F(Doc, NewDataFileHasNewYorkAndParisAndIsWrittenAtClose) {
    EXPECT_EQ(doc_->GetTitle(), "Expense");
    EXPECT_EQ(TransferFieldSeparator(), "\t");
    EXPECT_TRUE(doc_->OpenData(data_));
    // The list let go of the old table's rows before the new one came.
    EXPECT_EQ(log_, std::vector<std::string>{"release"});
    log_.clear();
    EXPECT_EQ(Categories(), (std::vector<std::string>{"New York", "Paris"}));
    EXPECT_FALSE(files::FileExists(Native(data_)));
    EXPECT_EQ(orvocore::WaitCursorDepth(), 0);
    EXPECT_EQ(rectables::YieldDisableDepthForTesting(), 0);
    EXPECT_TRUE(doc_->CloseData(data_));
    CExpenseTable back;
    ASSERT_EQ(back.OpenFrom(data_, 0), rectables::kOk);
    EXPECT_EQ(back.GetCategoryManager()->GetCount(), 2);
    // Hint 101 came before the save.
    std::vector<std::string> calls = rectables::CallLogForTesting();
    ASSERT_EQ(log_.size(), 1u);
    std::size_t at = std::stoul(log_[0].substr(log_[0].rfind(' ') + 1));
    ASSERT_LT(at, calls.size());
    EXPECT_EQ(log_[0].rfind("hint 101", 0), 0u);
    EXPECT_NE(std::find_if(calls.begin() + static_cast<long>(at), calls.end(),
                           [](const std::string& l) { return l.rfind("SaveTo", 0) == 0; }),
              calls.end());
}

TEST_F(Doc, ArchivesUnchangedChangedAndASecondOne) {
    MakeFile(data_, 2, "data");
    MakeFile(Sys("a.EXA"), 3, "a");
    MakeFile(Sys("b.EXA"), 1, "b");
    ASSERT_TRUE(doc_->OpenData(data_));
    const auto dataBytes = Bytes(data_);
    const auto aBytes = Bytes(Sys("a.EXA"));

    OpenArchive(Sys("a.EXA"));
    EXPECT_EQ(doc_->GetArchivePath(), Sys("a.EXA"));
    EXPECT_EQ(doc_->GetDataPath(), data_);
    ASSERT_EQ(answers_.fileDialogs.size(), 1u);
    EXPECT_EQ(answers_.fileDialogs[0].title, "Open Expense Archive");
    EXPECT_EQ(answers_.fileDialogs[0].initialFolder, Sys("Expense"));
    EXPECT_EQ(Records().size(), 3u);
    EXPECT_EQ(log_.back(), "initial");

    // Unchanged: nothing written.
    const auto stamp = files::GetFileStamp(Native(Sys("a.EXA")));
    EXPECT_TRUE(doc_->CloseData(data_));
    EXPECT_EQ(files::GetFileStamp(Native(Sys("a.EXA"))), stamp);
    EXPECT_EQ(Bytes(Sys("a.EXA")), aBytes);

    // Changed: the archive is written purged with clean statuses; the data
    // file is untouched.
    EditFirst("a-edited");
    {
        CExpenseTable* t = doc_->GetTable();
        rectables::CExpenseIterator it(*t);
        CExpenseRecord r(*t, 1);
        ASSERT_EQ(it.GetAt(r, 2), rectables::kOk);
        ASSERT_EQ(r.SetStatus(4), rectables::kOk);
        CExpenseRecord added(*t, 1);
        ASSERT_EQ(t->AppendBlankRecord(added), rectables::kOk);
        added.SetVendor("a-new");
    }
    // A second archive saves the first, not the data file.
    OpenArchive(Sys("b.EXA"));
    EXPECT_EQ(doc_->GetArchivePath(), Sys("b.EXA"));
    EXPECT_EQ(Bytes(data_), dataBytes);
    CExpenseTable a;
    ASSERT_EQ(a.OpenFrom(Sys("a.EXA"), 0), rectables::kOk);
    rectables::CExpenseIterator it(a);
    CExpenseRecord r(a, 1);
    std::vector<std::pair<std::string, int>> got;
    for (int s = it.FindFirst(r, 0); s == rectables::kOk; s = it.FindNext(r, 0))
        got.emplace_back(r.GetVendor(), r.GetStatus());
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{{"a-edited", 0}, {"a1", 0}, {"a-new", 0}}));

    // Back to the data file at the host's next open.
    ASSERT_TRUE(doc_->OpenData(data_));
    EXPECT_TRUE(doc_->GetArchivePath().empty());
    EXPECT_EQ(Records().size(), 2u);
    EXPECT_EQ(Bytes(data_), dataBytes);
}

TEST_F(Doc, ReloadDropsEditsAndCancelKeepsThem) {
    MakeFile(data_, 2, "disk");
    ASSERT_TRUE(doc_->OpenData(data_));
    EditFirst("edited");
    answers_.boxAnswers = {ui::Result::Cancel, ui::Result::Ok};
    doc_->OnReload();
    EXPECT_EQ(Records()[0].first, "edited");
    doc_->OnReload();
    EXPECT_EQ(Records()[0].first, "disk0");
    ASSERT_EQ(answers_.boxes.size(), 2u);
    EXPECT_EQ(answers_.boxes[0].text, "Reload the Expense file from disk? Changes not yet saved will be lost.");
    EXPECT_EQ(answers_.boxes[0].buttons, ui::Buttons::OkCancel);
    // The confirmed reload: display state stored, rows released, new rows.
    ASSERT_GE(log_.size(), 3u);
    EXPECT_EQ(log_[log_.size() - 3].rfind("hint 101", 0), 0u);
    EXPECT_EQ(log_[log_.size() - 2], "release");
    EXPECT_EQ(log_[log_.size() - 1], "initial");
}

TEST_F(Doc, NotAnArchiveGives366AndChangesNothing) {
    MakeFile(data_, 1, "data");
    ASSERT_TRUE(doc_->OpenData(data_));
    testing::WriteAll(Native(Sys("tiny.EXA")), std::string("\x00\x01\x58", 3));
    MakeFile(Sys("ro.EXA"), 1);
    ASSERT_TRUE(files::SetAttributes(Native(Sys("ro.EXA")), files::kAttrReadOnly));
    MakeFile(Sys("held.EXA"), 1);
    files::File holder = files::File::Open(Native(Sys("held.EXA")), files::kReadWrite, files::kShareAll,
                                           files::Disposition::OpenExisting);
    ASSERT_TRUE(holder);
    const auto dataBytes = Bytes(data_);
    for (const std::string& bad : {Sys("tiny.EXA"), Sys("ro.EXA"), Sys("held.EXA"), data_}) {
        SCOPED_TRACE(bad);
        answers_.boxes.clear();
        OpenArchive(bad);
        ASSERT_EQ(answers_.boxes.size(), 1u);
        EXPECT_EQ(answers_.boxes[0].text,
                  bad + " is not a valid Expense archive, or it cannot be opened for reading and writing.");
        EXPECT_TRUE(doc_->GetArchivePath().empty());
        EXPECT_EQ(Records().size(), 1u);
    }
    EXPECT_EQ(Bytes(data_), dataBytes);
}

TEST_F(Doc, CancelOrAnOversizedNameRetriesInTheOldStyleOnce) {
    MakeFile(data_, 1);
    MakeFile(Sys("a.EXA"), 2);
    ASSERT_TRUE(doc_->OpenData(data_));
    answers_.fileAnswers = {{Sys(std::string(300, 'x') + ".EXA")}, {Sys("a.EXA")}};
    doc_->OnOpenArchive();
    EXPECT_EQ(answers_.fileDialogs.size(), 2u);
    EXPECT_EQ(doc_->GetArchivePath(), Sys("a.EXA"));
    // A plain cancel is not retried.
    answers_.fileDialogs.clear();
    answers_.fileAnswers = {{}};
    doc_->OnOpenArchive();
    EXPECT_EQ(answers_.fileDialogs.size(), 1u);
    EXPECT_EQ(doc_->GetArchivePath(), Sys("a.EXA"));
}

// Decision: a file that could not be read is never written over.
TEST_F(Doc, AnOpenFailureIsRememberedAndNothingIsWrittenOverThatFile) {
    struct Case {
        const char* what;
        std::function<void()> spoil;
    } cases[] = {
        {"damaged", [&] { testing::WriteAll(Native(data_), std::string("\x00\x01\x58\x45 damaged", 12)); }},
        {"injected",
         [&] {
             MakeFile(data_, 2);
             rectables::FailNextCallForTesting(rectables::FaultOp::OpenFrom, rectables::kErrReadFailure);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        const auto before = Bytes(data_);
        EXPECT_FALSE(doc_->OpenData(data_));
        EXPECT_EQ(Records().size(), 0u);
        CExpenseRecord r(*doc_->GetTable(), 1);
        ASSERT_EQ(doc_->GetTable()->AppendBlankRecord(r), rectables::kOk);
        EXPECT_FALSE(doc_->CloseData(data_));
        EXPECT_EQ(Bytes(data_), before);
    }
    // Held by another program for writing: the same.
    MakeFile(data_, 2);
    const auto before = Bytes(data_);
    {
        files::File holder =
            files::File::Open(Native(data_), files::kReadWrite, files::kShareNone, files::Disposition::OpenExisting);
        ASSERT_TRUE(holder);
        EXPECT_FALSE(doc_->OpenData(data_));
    }
    EXPECT_FALSE(doc_->CloseData(data_));
    EXPECT_EQ(Bytes(data_), before);
    // Once it reads again, it is saved again.
    EXPECT_TRUE(doc_->OpenData(data_));
    EXPECT_TRUE(doc_->CloseData(data_));
}

// Decision: a save failing before a switch shows one message naming the
// file; opening an archive keeps what is shown, the host's open goes on.
TEST_F(Doc, ASaveFailingBeforeASwitchIsShownOnce) {
    MakeFile(data_, 2, "data");
    MakeFile(Sys("a.EXA"), 3, "a");
    ASSERT_TRUE(doc_->OpenData(data_));
    EditFirst("edited");
    const auto dataBytes = Bytes(data_);
    rectables::FailNextCallForTesting(rectables::FaultOp::SaveTo, rectables::kErrWriteFailure);
    OpenArchive(Sys("a.EXA"));
    ASSERT_EQ(answers_.boxes.size(), 1u);
    EXPECT_EQ(answers_.boxes[0].text,
              "The expense file " + data_ +
                  " could not be saved: The file could not be written. Your latest changes to it are not stored.");
    EXPECT_TRUE(doc_->GetArchivePath().empty());
    EXPECT_EQ(Records()[0].first, "edited");
    EXPECT_EQ(Bytes(data_), dataBytes);

    // The archive is shown and changed; its save fails when the host opens
    // the data file: shown once, and the open goes on.
    OpenArchive(Sys("a.EXA"));
    ASSERT_EQ(doc_->GetArchivePath(), Sys("a.EXA"));
    EditFirst("a-edited");
    const auto archiveBytes = Bytes(Sys("a.EXA"));
    answers_.boxes.clear();
    rectables::FailFileCallForTesting(files::fault::Op::Rename, 1, 5);
    EXPECT_TRUE(doc_->OpenData(data_));
    rectables::ResetFileFaultsForTesting();
    ASSERT_EQ(answers_.boxes.size(), 1u);
    EXPECT_NE(answers_.boxes[0].text.find(Sys("a.EXA")), std::string::npos);
    EXPECT_TRUE(doc_->GetArchivePath().empty());
    EXPECT_EQ(Bytes(Sys("a.EXA")), archiveBytes);
    EXPECT_EQ(Records()[0].first, "edited");  // the data file's own edit was saved before the switch
}

// A save the system refuses says the system's reason: the name became links
// that loop, or a link whose end's folder is gone, after the file was
// opened. Nothing is made in the name's place.
TEST_F(Doc, ASaveTheSystemRefusesSaysTheSystemsReason) {
    struct Case {
        const char* what;
        const char* target;  // of the link put in the data file's place
        const char* why;
    };
    const Case cases[] = {
        {"links that loop", "Expense.dat", "The name of the file cannot be resolved by the system."},
        {"a link into a missing folder", "../gone/Expense.dat", "The system cannot find the path specified."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string native = Native(data_);
        std::filesystem::remove(native);
        MakeFile(data_, 2);
        ASSERT_TRUE(doc_->OpenData(data_));
        EditFirst("edited");
        std::filesystem::remove(native);
        std::filesystem::create_symlink(c.target, native);
        answers_.boxes.clear();
        EXPECT_FALSE(doc_->CloseData(data_));
        EXPECT_EQ(doc_->ShowSaveFailed(data_), "The expense file " + data_ + " could not be saved: " + c.why +
                                                   " Your latest changes to it are not stored.");
        EXPECT_EQ(std::filesystem::read_symlink(native), c.target);
        EXPECT_FALSE(std::filesystem::exists(dir_.path() / "gone"));
        ASSERT_TRUE(doc_->OpenData(Sys("other.dat")));  // lets the first go
    }
}

TEST_F(Doc, SavingWithoutATableFails) { EXPECT_FALSE(doc_->CloseData(data_)); }

}  // namespace
}  // namespace orvo::expense
