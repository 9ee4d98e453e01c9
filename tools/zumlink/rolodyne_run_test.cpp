// Rolodyne through the real zumlink, as a person runs it: each command its
// own process on a fresh data root; after every run both sides are dumped
// and compared field by field by the record reader written from the layout
// (conduits/address/address_record.py).
#include <gtest/gtest.h>

#include <string>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/hex.h"
#include "platform/base/text/text.h"
#include "platform/standins/install/install.h"

namespace orvo {
namespace {

// Category block ("Unfiled", "Business", "Personal"), then the address
// application's labels with custom labels "Birthday" and "Pager".
std::string AppInfoHex() {
    // Each name becomes its hex form padded with zeros to 16 bytes. For example, "Unfiled" is 7
    // bytes, so its 14 hex digits get 18 zero digits.
    auto name = [](const std::string& s) { return text::Hex(s) + std::string(2 * (16 - s.size()), '0'); };
    // Three named slots plus 13 empty ones make 16 name slots. They are followed by a 16-byte run
    // whose first three bytes are 0, 1 and 2.
    std::string h = "0000" + name("Unfiled") + name("Business") + name("Personal") + std::string(2 * 16 * 13, '0') +
                    "000102" + std::string(2 * 13, '0') + "0000";
    h += "0000"
         "00000000";
    // There are 18 labels, each padded to 16 bytes like the category names.
    const char* labels[] = {"Last name", "First name", "Company",  "Work",  "Home",     "Fax",
                            "Other",     "E-mail",     "Address",  "City",  "State",    "Zip Code",
                            "Country",   "Title",      "Birthday", "Pager", "Custom 3", "Custom 4"};
    for (const char* l : labels) h += name(l);
    return h;
}

// Each test works in its own scratch directory. desktop_ is the address file under the data root's
// users folder, which the rectable program prints and loads.
class RolodyneRun : public ::testing::Test {
protected:
    void SetUp() override {
        install::Ensure();
        desktop_ = text::JoinPath(root::Sub("users"), "OrvoUser", "Address", "Address.dat");
    }
    int Run(const std::string& command, std::string* out = nullptr) {
        std::string o;
        // The command runs inside the scratch directory with stderr merged into the output. The
        // newline before the closing brace lets the command end without a semicolon.
        const int rc = testing::RunCommand("cd '" + dir_.str() + "' && { " + command + "\n} 2>&1", &o);
        if (out) *out = o;
        return rc;
    }
    std::string Zumlink(const std::string& args) { return std::string("'") + ZUMLINK_PROGRAM + "' " + args; }
    // --trace adds a trace line for each manager call, which the tests search to check call order.
    // A failing run records a failure but still returns its output.
    std::string Sync(int type) {
        std::string out;
        EXPECT_EQ(Run(Zumlink("sync --module '" + std::string(ROLODYNE_MODULE) + "' --type " + std::to_string(type) +
                              " --trace"),
                      &out),
                  0)
            << out;
        return out;
    }
    void Load(const std::string& script) {
        testing::WriteAll(dir_.str() + "/hh.txt", script);
        std::string out;
        // An ASSERT failure here ends only this helper, not the calling test.
        ASSERT_EQ(Run(Zumlink("handheld load hh.txt"), &out), 0) << out;
    }
    // Both sides dumped and compared by the reader.
    void Compare(const std::string& when) {
        std::string out;
        ASSERT_EQ(Run(Zumlink("handheld dump > hh.dump") + " && '" + RECTABLE_PROGRAM + "' '" + desktop_ +
                          "' > desk.txt && python3 '" + ADDRESS_RECORD_READER + "' compare hh.dump desk.txt",
                      &out),
                  0)
            << when << "\n"
            << out;
        // A zero exit is not enough: any "differs" in the reader's output also fails. The output
        // is kept in last_ for the test's own checks.
        EXPECT_EQ(out.find("differs"), std::string::npos) << when << "\n" << out;
        last_ = out;
    }
    std::string Dump() {
        std::string out;
        EXPECT_EQ(Run(Zumlink("handheld dump"), &out), 0);
        return out;
    }

    // The script holds AddressDB with the app info built above, optionally two records, and then
    // an empty AddrSyncDB.
    static std::string Script(bool records) {
        std::string s =
            "device os=0x03000000\n"
            "database \"AddressDB\" creator=addr type=DATA\n"
            "appinfo " +
            AppInfoHex() + "\n";
        if (records)
            s +=  // Lee, Ann, Acme, 555-0100, note "Met in\nOslo"; Moss, Bob, 555-0199
                "record id=0x000101 category=1 "
                "data=000432100004000f034c656500416e6e0041636d65003535352d30313030004d657420696e0a4f736c6f00\n"
                "record id=0x000102 category=2 data=000432100000000b004d6f737300426f62003535352d3031393900\n";
        return s + "database \"AddrSyncDB\" creator=addr type=SYDB\n";
    }

    testing::ScratchDir dir_{"rolodyne"};
    std::string desktop_;
    std::string last_;
};

// The steps depend on one another: each sync starts from the state the previous one left.
TEST_F(RolodyneRun, EveryTypeLeavesBothSidesAlike) {
    Load(Script(true));

    // No desktop file yet: the handheld overwrites it.
    std::string out = Sync(1);
    EXPECT_NE(out.find("addr: OpenConduit = 0\n"), std::string::npos) << out;
    const std::size_t detach = out.find("trace: SyncDetachConduit");
    const std::size_t call = out.find("trace: SyncCallRemoteModule");
    ASSERT_NE(detach, std::string::npos) << out;
    ASSERT_NE(call, std::string::npos) << out;
    // The detach must come before the remote module call in the trace.
    EXPECT_LT(detach, call);
    Compare("type 1, no file");
    EXPECT_NE(last_.find("id 257: same Lee\n"), std::string::npos) << last_;
    EXPECT_NE(last_.find("id 258: same Moss\n"), std::string::npos) << last_;
    std::string desk;
    ASSERT_EQ(Run("cat desk.txt", &desk), 0);
    EXPECT_NE(desk.find("custom 1: \"Birthday\""), std::string::npos) << desk;
    // The note's newline on the handheld shows as a CRLF pair in the desktop text.
    EXPECT_NE(desk.find("note \"Met in\\r\\nOslo\""), std::string::npos) << desk;

    // A desktop edit reaches the handheld on a fast run; the journal
    // database gains the record's id with code 2.
    ASSERT_EQ(Run("sed -e 's/#0 id 257 status 0/#0 id 257 status 2/' -e 's/name \"Lee\"/name \"Leigh\"/' desk.txt "
                  "> edit.txt && '" +
                      std::string(RECTABLE_PROGRAM) + "' load edit.txt '" + desktop_ + "'",
                  &out),
              0)
        << out;
    // The edit above changed record 257's status from 0 to 2 and its name to "Leigh", and this
    // fast run must carry both to the handheld.
    out = Sync(0);
    EXPECT_NE(out.find("addr: OpenConduit = 0\n"), std::string::npos) << out;
    Compare("type 0 after a desktop edit");
    EXPECT_NE(last_.find("id 257: same Leigh\n"), std::string::npos) << last_;
    std::string dump = Dump();
    const std::size_t journal = dump.find("database \"AddrSyncDB\"");
    ASSERT_NE(journal, std::string::npos) << dump;
    // The search starts at the journal database, so only its records match; 0x000101 is id 257.
    EXPECT_NE(dump.find("data=0000010100000002", journal), std::string::npos) << dump;

    // A slow run again changes nothing.
    out = Sync(1);
    Compare("type 1 again");

    // Desktop overwrites an emptied AddressDB.
    Load(Script(false));
    out = Sync(3);
    EXPECT_NE(out.find("addr: OpenConduit = 0\n"), std::string::npos) << out;
    Compare("type 3 onto an emptied database");
    // Only the names are checked here, not the ids.
    EXPECT_NE(last_.find(": same Leigh\n"), std::string::npos) << last_;
    EXPECT_NE(last_.find(": same Moss\n"), std::string::npos) << last_;

    // And the handheld overwrites the desktop.
    out = Sync(2);
    Compare("type 2");
}

TEST_F(RolodyneRun, InfoAndConfigure) {
    std::string out;
    ASSERT_EQ(Run(Zumlink("info --module '" + std::string(ROLODYNE_MODULE) + "'"), &out), 0) << out;
    EXPECT_EQ(out,
              "name: 0 \"Rolodyne\"\nversion: 0x0101\ninfo 0: 0 \"Rolodyne\"\ninfo 1: 0 0x00000600\n"
              "info 2: 0 0x00000000\n");
    // Each case gives the configure arguments, the expected exit code and the exact expected
    // stdout.
    struct Case {
        std::string args;
        int rc;
        std::string want;
    } cases[] = {
        {"--current 1 --answer OK", 0, "choice: 0 synchronize\nresult: 0\nnew type: 0\ndefault flag: 2\n"},
        {"--current 0 --fill 405=1 --fill 411=1 --answer OK", 0,
         "choice: 1 desktop overwrites handheld\nresult: 0\nnew type: 3\ndefault flag: 1\n"},
        {"--current 0 --preference --fill 406=1 --answer OK --answer OK", 0,
         "choice: 2 handheld overwrites desktop\nresult: 0\nnew type: 2\ndefault flag: 2\n"},
        {"--current 3 --answer Cancel", 1, "choice: none\nresult: -1\nnew type: 3\ndefault flag: 0\n"},
        // An answer the dialog cannot take cancels it and fails the run.
        {"--current 0 --fill 999=1 --answer OK", 2, "choice: none\nresult: -1\nnew type: 0\ndefault flag: 0\n"},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(
            Run(Zumlink("configure --module '" + std::string(ROLODYNE_MODULE) + "' " + c.args) + " 2>err.txt", &out),
            c.rc)
            << c.args << "\n"
            << out;
        EXPECT_EQ(out, c.want) << c.args;
        ASSERT_EQ(Run("cat err.txt", &err), 0);
        EXPECT_NE(err.find("Dialog CZumlinkActionDlg"), std::string::npos) << err;
        // Only the case that fills 406, where the handheld overwrites the desktop, expects the
        // warning about links to files.
        if (c.args.find("406") != std::string::npos) {
            EXPECT_NE(err.find("linked to files"), std::string::npos) << err;
        }
    }
}

}  // namespace
}  // namespace orvo
