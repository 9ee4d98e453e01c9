// The multimedia control stand-in: devices chosen by extension, the state
// of open and playing devices, errors, the call log and injected failures.
#include "platform/desktop/mci/mci.h"

#include <gtest/gtest.h>

#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"

namespace orvo::mci {
namespace {

class MciTest : public ::testing::Test {
public:
    void SetUp() override {
        ResetForTesting();
        for (const char* name : {"a.mid", "b.WAV", "c.rmi", "d.adp", "e.imy"})
            testing::WriteAll(dir_ / name, std::string("x"));
    }
    void TearDown() override { ResetForTesting(); }
    std::string P(const std::string& name) const { return text::Utf8ToAnsi((dir_ / name).string()); }
    // Sets MCI_OPEN_TYPE only when a type is given. wDeviceID is copied out even on failure, so
    // tests can see that a failed open leaves it at 0.
    MCIERROR OpenElement(const std::string& path, MCIDEVICEID* id = nullptr, const char* type = nullptr) {
        MCI_OPEN_PARMS p;
        p.lpstrElementName = path.c_str();
        p.lpstrDeviceType = type;
        const MCIERROR r = mciSendCommand(0, MCI_OPEN, MCI_OPEN_ELEMENT | (type ? MCI_OPEN_TYPE : 0), &p);
        if (id) *id = p.wDeviceID;
        return r;
    }

    testing::ScratchDir dir_{"mci"};
};

TEST_F(MciTest, TheExtensionChoosesTheDevice) {
    const struct {
        const char* name;
        const char* type;  // nullptr: by extension
        MCIERROR result;
        const char* device;
    } cases[] = {
        {"a.mid", nullptr, 0, "sequencer"},
        {"b.WAV", nullptr, 0, "waveaudio"},
        {"c.rmi", nullptr, 0, "sequencer"},
        {"d.adp", nullptr, MCIERR_EXTENSION_NOT_FOUND, ""},
        {"e.imy", nullptr, MCIERR_EXTENSION_NOT_FOUND, ""},
        {"missing.mid", nullptr, MCIERR_FILE_NOT_FOUND, ""},
        {"d.adp", "WaveAudio", 0, "waveaudio"},
        {"a.mid", "cdaudio", MCIERR_INVALID_DEVICE_NAME, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts empty, so the open list holds at most the device this case opened.
        ResetForTesting();
        // The 99 is always overwritten by the block's wDeviceID, so a failed open cannot pass by
        // leaving id untouched.
        MCIDEVICEID id = 99;
        EXPECT_EQ(OpenElement(P(c.name), &id, c.type), c.result);
        const std::vector<Device> open = OpenDevicesForTesting();
        if (c.result == 0) {
            ASSERT_EQ(open.size(), 1u);
            EXPECT_EQ(open[0].id, id);
            EXPECT_EQ(open[0].type, c.device);
            EXPECT_EQ(open[0].element, P(c.name));
            EXPECT_FALSE(open[0].playing);
        } else {
            EXPECT_TRUE(open.empty());
            EXPECT_EQ(id, 0u);  // the parameter block keeps its zero
        }
    }
    MCI_OPEN_PARMS none;
    // Neither open flag: refused before any type or element is looked at, even with a valid block.
    EXPECT_EQ(mciSendCommand(0, MCI_OPEN, 0, &none), MCIERR_MISSING_PARAMETER);
    EXPECT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_ELEMENT, nullptr), MCIERR_NULL_PARAMETER_BLOCK);
}

TEST_F(MciTest, DevicesPlayStopAndCloseOneOrAll) {
    MCIDEVICEID a = 0, b = 0;
    ASSERT_EQ(OpenElement(P("a.mid"), &a), 0u);
    ASSERT_EQ(OpenElement(P("b.WAV"), &b), 0u);
    EXPECT_NE(a, b);
    MCI_PLAY_PARMS play;
    EXPECT_EQ(mciSendCommand(a, MCI_PLAY, 0, &play), 0u);
    EXPECT_EQ(mciSendCommand(b, MCI_PLAY, MCI_NOTIFY, nullptr), 0u);
    // Index 0 is a and 1 is b, because the list is ordered by id and ids rise in open order.
    EXPECT_TRUE(OpenDevicesForTesting()[0].playing && OpenDevicesForTesting()[1].playing);
    EXPECT_EQ(mciSendCommand(MCI_ALL_DEVICE_ID, MCI_PLAY, 0, &play), MCIERR_CANNOT_USE_ALL);
    // 77 was never opened, so it is an unknown device rather than an error about the parameters.
    EXPECT_EQ(mciSendCommand(77, MCI_PLAY, 0, &play), MCIERR_INVALID_DEVICE_ID);
    EXPECT_EQ(mciSendCommand(a, MCI_STOP, MCI_WAIT, nullptr), 0u);
    EXPECT_FALSE(OpenDevicesForTesting()[0].playing);
    EXPECT_TRUE(OpenDevicesForTesting()[1].playing);
    EXPECT_EQ(mciSendCommand(MCI_ALL_DEVICE_ID, MCI_STOP, MCI_WAIT, nullptr), 0u);
    EXPECT_FALSE(OpenDevicesForTesting()[1].playing);
    EXPECT_EQ(mciSendCommand(a, MCI_CLOSE, MCI_WAIT, nullptr), 0u);
    EXPECT_EQ(OpenDevicesForTesting().size(), 1u);
    // A closed id is gone for good; closing it again is an unknown device.
    EXPECT_EQ(mciSendCommand(a, MCI_CLOSE, 0, nullptr), MCIERR_INVALID_DEVICE_ID);
    EXPECT_EQ(mciSendCommand(MCI_ALL_DEVICE_ID, MCI_CLOSE, MCI_WAIT, nullptr), 0u);
    EXPECT_TRUE(OpenDevicesForTesting().empty());
    EXPECT_EQ(mciSendCommand(MCI_ALL_DEVICE_ID, MCI_CLOSE, MCI_WAIT, nullptr), 0u);  // none open: fine
    EXPECT_EQ(mciSendCommand(1, 0x0814, 0, nullptr), MCIERR_UNRECOGNIZED_COMMAND);
    // Every command is logged, refused ones included, with its flag words; the open flags add no
    // words.
    EXPECT_EQ(CallLogForTesting(),
              (std::vector<std::string>{"open element " + P("a.mid"), "open element " + P("b.WAV"),
                                        "play " + std::to_string(a), "play " + std::to_string(b) + " notify",
                                        "play all", "play 77", "stop " + std::to_string(a) + " wait", "stop all wait",
                                        "close " + std::to_string(a) + " wait", "close " + std::to_string(a),
                                        "close all wait", "close all wait", "command 2068 1"}));
}

TEST_F(MciTest, TheNthCommandFailsWithItsNumberAndDoesNothing) {
    // A skip of 1 lets the open through and fails the play after it.
    FailCommandForTesting(MCIERR_FILE_NOT_FOUND, 1);
    MCIDEVICEID a = 0;
    ASSERT_EQ(OpenElement(P("a.mid"), &a), 0u);  // the first goes through
    MCI_PLAY_PARMS play;
    EXPECT_EQ(mciSendCommand(a, MCI_PLAY, 0, &play), MCIERR_FILE_NOT_FOUND);
    // The failed play left the device stopped.
    EXPECT_FALSE(OpenDevicesForTesting()[0].playing);
    EXPECT_EQ(mciSendCommand(a, MCI_PLAY, 0, &play), 0u);  // once only
    EXPECT_TRUE(OpenDevicesForTesting()[0].playing);
    FailCommandForTesting(MCIERR_INVALID_DEVICE_ID);
    // The injected failure comes before the close runs, so the device stays open.
    EXPECT_EQ(mciSendCommand(MCI_ALL_DEVICE_ID, MCI_CLOSE, MCI_WAIT, nullptr), MCIERR_INVALID_DEVICE_ID);
    EXPECT_EQ(OpenDevicesForTesting().size(), 1u);
    EXPECT_EQ(CallLogForTesting().size(), 4u);  // failed commands are logged too
    ClearCallLogForTesting();
    EXPECT_TRUE(CallLogForTesting().empty());
}

}  // namespace
}  // namespace orvo::mci
