// Tonalix's dialog driven in the process, as a person would through the
// answerer: start and captions in five languages, the file list, the
// preview's commands, whole Convert runs in both modes compared byte for
// byte in the status box (their databases read back and checked with
// midicsv and timidity), every way a run stops, and what stays behind.
#include "converters/audio/tonalix_dlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "converters/audio/adpcm.h"
#include "converters/audio/sound_test_support.h"
#include "converters/common/texts.h"
#include "platform/base/clock/clock.h"
#include "platform/base/clock/locale.h"
#include "platform/base/cmdline/interrupt.h"
#include "platform/base/files/files.h"
#include "platform/base/pdb/pdb.h"
#include "platform/base/report/report.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/mci/mci.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/application.h"
#include "platform/standins/install/install.h"
#include "platform/standins/placer/placer.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::converters::sound {
namespace {

namespace test = audio::test;

namespace fs = std::filesystem;
using namespace orvo::mfc;
using Bytes = std::vector<std::uint8_t>;

// The first line the status box holds after start and after a reset, in the default 0x0409
// language; every expected status text below begins with it.
constexpr const char* kReady = "Be ready for converting...\r\n";
// The line that follows a row's announce line when that row converted, so a whole run reads as the
// ready line, then Announce(file) plus this line for each row.
constexpr const char* kSuccess = "Convert successfully!\r\n";

// A format-0 file of one note.
const char* kFormat0Hex = "4D546864 00000006 0000 0001 0060 4D54726B 0000000C 00903C40 60803C00 00FF2F00";
// Three tracks whose events interleave in time.
const char* kFormat1Csv =
    "0, 0, Header, 1, 3, 96\n"
    "1, 0, Start_track\n1, 0, Tempo, 500000\n1, 0, Title_t, \"Round\"\n1, 400, End_track\n"
    "2, 0, Start_track\n2, 0, Program_c, 0, 19\n2, 0, Note_on_c, 0, 60, 90\n2, 96, Note_off_c, 0, 60, 0\n"
    "2, 192, Note_on_c, 0, 67, 90\n2, 288, Note_off_c, 0, 67, 0\n2, 288, End_track\n"
    "3, 0, Start_track\n3, 48, Note_on_c, 1, 64, 80\n3, 144, Note_off_c, 1, 64, 0\n"
    "3, 240, Note_on_c, 1, 72, 80\n3, 336, Note_off_c, 1, 72, 0\n3, 336, End_track\n0, 0, End_of_file\n";
// A short iMelody text with CRLF line ends; the cases below expect it turned into an "smf0"
// database when the question is answered Yes and packed unchanged as "imly" when answered No.
const char* kIMelody =
    "BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nNAME:Tune\r\nBEAT:120\r\nMELODY:c2d2e2f2g1\r\nEND:IMELODY\r\n";

// Rows, announce lines and status texts carry Windows-1252 paths, so the expected texts are built
// from the native UTF-8 path through the same conversion.
std::string Ansi(const fs::path& p) { return text::Utf8ToAnsi(p.string()); }

// The folder where the install aide queues databases for user number 1 of the userstore;
// automatic-mode runs are checked by listing it. A failed lookup fails the test but still yields a
// path.
std::string QueueFolder() {
    std::string folder;
    EXPECT_EQ(userstore::UserFolder(1, folder), userstore::kOk);
    return folder + "/Install";
}

// The events of a MIDI file as midicsv lists them, without the track
// numbers, header and track brackets: "time, type, values", sorted.
std::vector<std::string> CsvEvents(const std::string& csv) {
    // Takes each midicsv line, drops the track number and the bracket records, then sorts what is
    // left.
    std::vector<std::string> events;
    std::istringstream in(csv);
    for (std::string line; std::getline(in, line);) {
        // A midicsv line starts "track, time, ..."; cutting after the first ", " drops the track,
        // e.g. "2, 96, Note_off_c, 0, 60, 0" becomes "96, Note_off_c, 0, 60, 0". Lines without ",
        // " are skipped.
        const std::size_t comma = line.find(", ");
        if (comma == std::string::npos) continue;
        const std::string rest = line.substr(comma + 2);
        // Header and track bracket records describe the file's track layout, which a merge to
        // format 0 changes, so only the events themselves are compared.
        if (rest.find("Header") != std::string::npos || rest.find("Start_track") != std::string::npos ||
            rest.find("End_track") != std::string::npos || rest.find("End_of_file") != std::string::npos)
            continue;
        events.push_back(rest);
    }
    // Sorting makes the comparison blind to track order: a format-1 source lists its events track
    // by track, the merged file in time order, and both sort to the same list when they hold the
    // same events.
    std::sort(events.begin(), events.end());
    return events;
}

// One database read back: its parsed header and all its records' bytes in record order.
struct Database {
    pdb::PdbHeader header;
    Bytes payload;  // the records' bytes, joined
};

// Returns nothing both for a missing file and for one that does not parse, so a single ASSERT_TRUE
// on the result catches either.
std::optional<Database> ReadDatabase(const fs::path& p) {
    if (!fs::exists(p)) return std::nullopt;
    const Bytes file = testing::ReadAll(p);
    Database db;
    std::vector<pdb::PdbRecord> records;
    if (pdb::ParsePdb(file, &db.header, &records) != pdb::PdbParse::kOk) return std::nullopt;
    // Joining the records lets a payload stored over several records compare with the single
    // source file or encoding it came from.
    for (const auto& r : records) db.payload.insert(db.payload.end(), r.data.begin(), r.data.end());
    return db;
}

class TonalixDlgTest : public ::testing::Test {
public:
    // Each test gets fresh sources in its own scratch folder: a format-0 MIDI file, a format-1
    // file made by csvmidi, an iMelody text, an ADPCM file and a stereo WAV file.
    void SetUp() override {
        // The dialog binds the install aide when it starts and ends at once without it, so the
        // default installation must be in place first.
        install::Ensure();  // the default installation holds the install aide
        placer::ClearCallLogForTesting();
        mci::ResetForTesting();
        testing::WriteAll(dir_ / "song.mid", audio::test::Hex(kFormat0Hex));
        testing::WriteAll(dir_ / "round.csv", std::string(kFormat1Csv));
        // csvmidi turns the CSV into round.mid; a non-zero exit stops SetUp with the hint about
        // the package.
        ASSERT_EQ(testing::RunCommand("csvmidi '" + (dir_ / "round.csv").string() + "' '" +
                                      (dir_ / "round.mid").string() + "'"),
                  0)
            << "the Debian package midicsv is needed";
        testing::WriteAll(dir_ / "tune.imy", std::string(kIMelody));
        // 3000 mono samples at 8000 Hz of a sawtooth: (i % 40) * 800 - 16000 runs from -16000 up
        // to 15200 (i % 40 = 39) and starts again, all inside the int16 range.
        audio::PcmSound tone{8000, 1, {}};
        for (int i = 0; i < 3000; ++i) tone.samples.push_back(static_cast<std::int16_t>((i % 40) * 800 - 16000));
        // The ".adp" source is this tone in IMA ADPCM WAV form, made with the same encoder the WAV
        // checks compare against.
        testing::WriteAll(dir_ / "beep.adp", audio::EncodeImaAdpcmWav(tone));
        // sox makes 0.4 s of 16-bit stereo at 11025 Hz, a 440 Hz sine and a 660 Hz sine; -R and -D
        // keep the output the same from run to run by turning off randomness and dither.
        ASSERT_EQ(testing::RunCommand("sox -R -D -n -r 11025 -c 2 -b 16 '" + (dir_ / "voice.wav").string() +
                                      "' synth 0.4 sine 440 sine 660 2>&1"),
                  0)
            << "the Debian package sox is needed";
    }
    void TearDown() override { dlg_.reset(); }

    // The dialog reads its language index once when it is made, so the language scope is set up
    // before a new dialog is constructed, and any earlier dialog is destroyed first.
    CTonalixDlg& Open(std::uint16_t langId = 0x0409) {
        dlg_.reset();
        locale::Settings s = locale::Get();
        s.defaultLanguage = langId;
        // The optional holds at most one language scope; the old one ends before the new settings
        // take effect.
        lang_.reset();
        lang_.emplace(s);
        dlg_ = std::make_unique<CTonalixDlg>();
        // Create makes the window and so runs OnInitDialog: captions, columns, user list, ready
        // line and the install aide binding.
        EXPECT_TRUE(dlg_->Create());
        return *dlg_;
    }
    std::string P(const std::string& name) const { return Ansi(dir_ / name); }
    void Click(int id) { ASSERT_TRUE(dlg_->SendCommand(id, BN_CLICKED)); }
    // Queues one file-dialog answer holding the picked paths, then clicks Add; an empty list of
    // picks answers as a cancelled dialog.
    void Add(const std::vector<std::string>& names) {
        std::vector<std::string> paths;
        for (const auto& n : names) paths.push_back(P(n));
        answers_.fileAnswers.push_back(paths);
        Click(IDC_ADD);
    }
    // Each row as "path size", the two columns of the file list joined by a space.
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (int i = 0; i < dlg_->m_lcFiles.GetItemCount(); ++i)
            rows.push_back(dlg_->m_lcFiles.GetItemText(i, 0) + " " + dlg_->m_lcFiles.GetItemText(i, 1));
        return rows;
    }
    std::string Status() const { return dlg_->m_edStatus.GetWindowText(); }
    // Switches the run to write databases beside their sources instead of queueing them.
    void SameFolder() { dlg_->Item<CRadioButton>(IDC_RADIO_SAME_FOLDER).click(); }
    // "Convert <path> ...\r\n" for a file of the scratch folder.
    std::string Announce(const std::string& name) const { return "Convert " + P(name) + " ...\r\n"; }

    ui::Application app_;
    ui::ScriptedAnswerer answers_;
    testing::ScratchDir dir_{"tonalix"};
    // The lines the dialog reports (the program's error output).
    std::vector<std::string> errors_;
    // Collects every line the dialog reports on the error output; the failure test expects exactly
    // one such line per stopped run.
    report::ScopedSink sink_{[this](std::string_view line) { errors_.emplace_back(line); }};
    std::optional<locale::Scoped> lang_;
    // Declared last, so the dialog goes before the answerer, the sink and the language scope it
    // uses.
    std::unique_ptr<CTonalixDlg> dlg_;
};

TEST_F(TonalixDlgTest, StartPutsTheCaptionsOfTheLanguageInPlace) {
    // Expected texts are Windows-1252 bytes; "Dateigr\xF6\xDF" and "e" are separate literals
    // because a hex escape would otherwise take the following hex digit into itself. 0x0816
    // expects the English texts.
    const struct {
        std::uint16_t langId;
        const char *add, *automatic, *saveTo, *fileSize, *ready, *about, *ok, *version;
    } cases[] = {
        {0x0409, "Add", "Automatic Installation", "Save File(s) To", "File Size", kReady, "About Tonalix", "OK",
         "Tonalix Version 1.5"},
        {0x0807, "Zuf\xFCgen", "Automatische Installation", "Datei(en) speichern in",
         "Dateigr\xF6\xDF"
         "e",
         "Bereit zur Umwandlung...\r\n", "Hinweis Tonalix", "OK", "Tonalix Version 1.5"},
        {0x040C, "Ajouter", "Installation Automatique", "Sauvegarder Fichier(s) vers", "Taille du Fichier",
         "Pr\xE9parez-vous \xE0 convertir...\r\n", "A propos d'Tonalix", "OK", "Tonalix Version 1.5"},
        {0x0410, "Aggiungi", "Installazione automatica", "Salva come", "Dimensioni file",
         "Pronti per la conversione...\r\n", "Su Tonalix", "OK", "Tonalix Versione 1.5"},
        {0x0C0A, "Adicione", "Instalaci\xF3n Autom\xE1tica", "Guarde Archivo(s) en ", "Tama\xF1o del Archivo",
         "Est\xE9 listo para conversi\xF3n....\r\n", "Acerca del Tonalix", "Acepto", "Tonalix Versi\xF3n 1.5"},
        {0x0816, "Add", "Automatic Installation", "Save File(s) To", "File Size", kReady, "About Tonalix", "OK",
         "Tonalix Version 1.5"},
    };
    // Each language gets a new dialog, and the About box is opened once per language through the
    // system menu.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.langId);
        CTonalixDlg& d = Open(c.langId);
        EXPECT_EQ(d.GetWindowText(), "Tonalix");
        EXPECT_EQ(d.GetDlgItemText(IDC_ADD), c.add);
        EXPECT_EQ(d.GetDlgItemText(IDC_RADIO_AUTOMATIC), c.automatic);
        EXPECT_EQ(d.GetDlgItemText(IDC_GROUP_SAVE_TO), c.saveTo);
        ASSERT_EQ(d.m_lcFiles.columns.size(), 2u);
        EXPECT_EQ(d.m_lcFiles.columns[1].caption, c.fileSize);
        EXPECT_EQ(Status(), c.ready);
        CMenu* sys = d.GetSystemMenu(false);
        // The system menu ends with the About entry at index 3, carrying IDM_ABOUTBOX and the
        // language's caption.
        ASSERT_EQ(sys->GetMenuItemCount(), 4);
        EXPECT_EQ(sys->GetMenuItemID(3), IDM_ABOUTBOX);
        EXPECT_EQ(sys->menu().items().back()->caption(), c.about);
        // The answer runs while the About box is shown, checks its texts in the same language and
        // closes it with Ok.
        answers_.modalAnswers.push_back([&](ui::Form& f) {
            auto& about = dynamic_cast<CAboutDlg&>(f);
            EXPECT_EQ(about.GetWindowText(), c.about);
            EXPECT_EQ(about.GetDlgItemText(IDOK), c.ok);
            EXPECT_EQ(about.GetDlgItemText(IDC_ABOUT_VERSION), c.version);
            EXPECT_NE(about.GetDlgItemText(IDC_ABOUT_NOTICE).find("(C) 2004 Nuvex"), std::string::npos);
            return ui::Result::Ok;
        });
        // The About id is matched after masking the low four bits, so 0x1F & 0xFFF0 gives 0x10 and
        // opens the box like 0x10 would.
        d.OnSysCommand(IDM_ABOUTBOX + 0xF, 0);  // 0x10 to 0x1F
        EXPECT_EQ(answers_.modalDialogs.back(), "CAboutDlg");
    }
    CTonalixDlg& d = Open();
    const std::size_t shown = answers_.modalDialogs.size();
    // 0x20 masks to 0x20, not 0x10, so no modal box is shown and the count stays.
    d.OnSysCommand(0x20, 0);
    EXPECT_EQ(answers_.modalDialogs.size(), shown);
    // The template's texts stay where no row replaces them; columns, users,
    // radio, icons.
    EXPECT_EQ(d.m_lcFiles.columns[0].caption, "File Name");
    EXPECT_EQ(d.m_lcFiles.columns[0].width, 320);
    EXPECT_EQ(d.m_lcFiles.columns[1].width, 75);
    EXPECT_EQ(d.m_lcFiles.GetExtendedStyle() & LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    // The user list holds the single user the userstore knows, already selected.
    EXPECT_EQ(d.m_cbUser.items, std::vector<std::string>{"Orvo User"});
    EXPECT_EQ(d.m_cbUser.GetCurSel(), 0);
    // A new dialog starts in automatic mode.
    EXPECT_EQ(d.Item<CRadioButton>(IDC_RADIO_AUTOMATIC).GetCheck(), 1);
    EXPECT_EQ(d.GetIcon(true).id, IDR_MAINFRAME);
    EXPECT_EQ(d.GetIcon(false).id, IDR_MAINFRAME);
    EXPECT_EQ(d.OnQueryDragIcon().id, IDR_MAINFRAME);
    EXPECT_TRUE(d.m_edStatus.readOnly);
    EXPECT_NE(d.m_placer.handle(), loader::kNoModule);
    // While not minimized the dialog paints nothing of its own; once minimized it draws icon 128
    // (IDR_MAINFRAME).
    d.RedrawWindow();
    EXPECT_TRUE(d.PaintRecord().empty());
    d.windowState = ui::WindowState::Minimized;
    d.RedrawWindow();
    ASSERT_EQ(d.PaintRecord().size(), 1u);
    EXPECT_EQ(d.PaintRecord()[0].rfind("DrawIcon 128 at ", 0), 0u);
}

TEST_F(TonalixDlgTest, WithoutTheInstallAideTheDialogEndsAtStart) {
    // Removing the library from the desktop folder makes the install aide binding fail at start.
    ASSERT_TRUE(fs::remove(fs::path(root::DesktopFolder()) / placer::kLibraryName));
    CTonalixDlg d;
    // DoModal answers -1 after a single Ok box with the error text; the window is gone and no
    // module handle is held.
    EXPECT_EQ(d.DoModal(), -1);
    ASSERT_EQ(answers_.boxes.size(), 1u);
    EXPECT_EQ(answers_.boxes[0].text, "Initialize placer.dll error!");
    EXPECT_EQ(answers_.boxes[0].caption, "Error");
    EXPECT_EQ(answers_.boxes[0].buttons, ui::Buttons::Ok);
    EXPECT_TRUE(d.IsWindowDestroyed());
    EXPECT_EQ(d.m_placer.handle(), loader::kNoModule);
}

TEST_F(TonalixDlgTest, AddSkipsDuplicatesAndMissingFilesAndRemoveTakesEverySelectedRow) {
    testing::WriteAll(dir_ / "one.mid", Bytes(1, 0));
    // Sizes chosen around the kilobyte rounding: 1 byte gives 1K, 1024 gives 1K, 1025 gives 2K,
    // and the empty file 0K.
    testing::WriteAll(dir_ / "k.mid", Bytes(1024, 0));
    testing::WriteAll(dir_ / "k1.mid", Bytes(1025, 0));
    testing::WriteAll(dir_ / "empty.mid", Bytes());
    CTonalixDlg& d = Open();
    // gone.mid does not exist and one.mid is picked twice, so only two rows are added; the second
    // pick adds k1 and empty but not k.mid again.
    Add({"one.mid", "k.mid", "gone.mid", "one.mid"});
    ASSERT_EQ(answers_.fileDialogs.size(), 1u);
    EXPECT_EQ(answers_.fileDialogs[0].filter, "Audio files(*.mid;*.imy;*.adp)|*.mid;*.imy;*.adp");
    EXPECT_TRUE(answers_.fileDialogs[0].multiSelect);
    Add({"k1.mid", "k.mid", "empty.mid"});
    EXPECT_EQ(Rows(), (std::vector<std::string>{P("one.mid") + " 1K", P("k.mid") + " 1K", P("k1.mid") + " 2K",
                                                P("empty.mid") + " 0K"}));
    // After adding, row 0 is the selected row.
    EXPECT_EQ(d.m_lcFiles.GetNextItem(-1, LVNI_SELECTED), 0);
    EXPECT_EQ(SizeText(1), "1K");
    // 5368709121 bytes is 5 GiB plus one byte: 5242880 KiB rounded up to 5242881, past what 32
    // bits can hold.
    EXPECT_EQ(SizeText(5368709121), "5242881K");  // sizes are 64-bit
    // A cancelled dialog adds nothing.
    answers_.fileAnswers.push_back({});
    Click(IDC_ADD);
    EXPECT_EQ(Rows().size(), 4u);

    // Rows 1 and 3 join the already selected row 0, so Remove takes one, k and empty and leaves
    // only k1.
    d.m_lcFiles.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    d.m_lcFiles.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    Click(IDC_REMOVE);
    EXPECT_EQ(Rows(), (std::vector<std::string>{P("k1.mid") + " 2K"}));
    // With no selection left, Remove changes nothing.
    Click(IDC_REMOVE);  // nothing selected
    EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(TonalixDlgTest, PlayAndStopSendTheirCommandsAndFailuresChangeNothing) {
    // The same steps run once with the preview commands succeeding and once with them failing; the
    // dialog must show the same lines both times.
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing);
        mci::ResetForTesting();
        CTonalixDlg& d = Open();
        // Play with an empty list sends no command.
        Click(IDC_PLAY);  // no row: nothing
        EXPECT_TRUE(mci::CallLogForTesting().empty());
        Add({"song.mid", "voice.wav"});
        // Only row 1 stays selected, so voice.wav is the file previewed.
        d.m_lcFiles.SetItemState(0, 0, LVIS_SELECTED);
        d.m_lcFiles.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
        if (failing) mci::FailCommandForTesting(mci::MCIERR_FILE_NOT_FOUND, 1);  // the open
        Click(IDC_PLAY);
        // Play closes every device first, opens the selected file and plays it, whether or not the
        // open succeeded.
        EXPECT_EQ(mci::CallLogForTesting(),
                  (std::vector<std::string>{"close all wait", "open element " + P("voice.wav"),
                                            "play " + std::string(failing ? "0" : "1")}));
        // A failed open leaves no device behind.
        EXPECT_EQ(mci::OpenDevicesForTesting().size(), failing ? 0u : 1u);
        if (!failing) {
            EXPECT_TRUE(mci::OpenDevicesForTesting()[0].playing);
        }
        mci::ClearCallLogForTesting();
        if (failing) mci::FailCommandForTesting(mci::MCIERR_INVALID_DEVICE_ID);
        // Stop sends stop and close for every device; a failing command still leaves no device
        // open.
        Click(IDC_STOP);
        EXPECT_EQ(mci::CallLogForTesting(), (std::vector<std::string>{"stop all wait", "close all wait"}));
        EXPECT_TRUE(mci::OpenDevicesForTesting().empty());
        // The status lines are the same in both passes, since the preview's results are not
        // checked.
        EXPECT_EQ(Status(), std::string(kReady) + "Playing...\r\nStop.\r\n");
        // Reset Status brings the box back to the ready line alone.
        Click(IDC_RESET_STATUS);
        EXPECT_EQ(Status(), kReady);
    }
    // Exit stops the preview and ends the dialog as confirmed.
    mci::ClearCallLogForTesting();
    // Exit stops the preview with the same two commands and ends the dialog with IDOK.
    Click(IDC_EXIT);
    EXPECT_EQ(mci::CallLogForTesting(), (std::vector<std::string>{"stop all wait", "close all wait"}));
    EXPECT_EQ(dlg_->ModalResultCode(), IDOK);
}

// Checks one database a run left: its type and what its payload holds for
// the source it came from.
void CheckDatabase(const fs::path& dbPath, const fs::path& source, const std::string& type, const fs::path& work) {
    SCOPED_TRACE(dbPath.string());
    const std::optional<Database> db = ReadDatabase(dbPath);
    ASSERT_TRUE(db);
    // Every database carries the creator "TNLX" and a name equal to its file name without ".pdb".
    EXPECT_EQ(bytes::FourCCText(db->header.type), type);
    EXPECT_EQ(bytes::FourCCText(db->header.creator), "TNLX");
    EXPECT_EQ(db->header.name, dbPath.stem().string());
    const Bytes src = testing::ReadAll(source);
    const std::string ext = source.extension().string();
    const fs::path payload = work / "payload";
    testing::WriteAll(payload, db->payload);
    if (type == "smf0") {
        std::string csv, log;
        ASSERT_EQ(testing::RunCommand("midicsv '" + payload.string() + "'", &csv), 0);
        // A "smf0" payload must be a format-0 file of one track, whatever its source.
        EXPECT_NE(csv.find("0, 0, Header, 0, 1, "), std::string::npos) << csv;
        // Byte 9 is the low byte of the MThd format field, so a format-0 source must travel
        // unchanged and a format-1 source must come out merged with the same events.
        if (ext == ".mid" && src[9] == 0) {
            EXPECT_EQ(db->payload, src);  // format 0: unchanged
        }
        if (ext == ".mid" && src[9] != 0) {
            std::string original;
            ASSERT_EQ(testing::RunCommand("midicsv '" + source.string() + "'", &original), 0);
            EXPECT_EQ(CsvEvents(csv), CsvEvents(original));
        }
        // timidity must also render the payload to a WAV file, with its log shown when it does
        // not.
        EXPECT_TRUE(audio::test::TimidityRenders(payload.string(), (work / "render.wav").string(), &log)) << log;
    } else if (type == "adpm" && ext == ".wav") {
        audio::PcmSound pcm;
        std::string why;
        ASSERT_TRUE(audio::ReadWav(src, pcm, why)) << why;
        // A WAV source's payload must equal the encoder's IMA ADPCM form of the PCM the WAV reader
        // gets from the same file.
        EXPECT_EQ(db->payload, audio::EncodeImaAdpcmWav(pcm));
    } else {
        // Anything else, an ".adp" file or an iMelody text kept as it is, must be the source byte
        // for byte.
        EXPECT_EQ(db->payload, src);  // ".adp" and iMelody texts travel unchanged
    }
}

TEST_F(TonalixDlgTest, WholeRunsReportEveryStepAndLeaveTheirDatabases) {
    // song.v2.mid must give song.pdb: the database name is taken from the file name up to its
    // first dot.
    testing::WriteAll(dir_ / "song.v2.mid", audio::test::Hex(kFormat0Hex));
    testing::WriteAll(dir_ / "other.imy", std::string(kIMelody));
    const struct Case {
        const char* what;
        int mode;  // 0 automatic, 1 same folder
        std::vector<std::string> files;
        ui::Result answer;  // to the iMelody question, if asked
        int questions;
        std::vector<std::pair<std::string, std::string>> databases;  // name, type
    } cases[] = {
        {"every kind, queued",
         0,
         {"song.mid", "round.mid", "tune.imy", "beep.adp", "voice.wav"},
         ui::Result::Yes,
         1,
         {{"song", "smf0"}, {"round", "smf0"}, {"tune", "smf0"}, {"beep", "adpm"}, {"voice", "adpm"}}},
        {"every kind, beside",
         1,
         {"voice.wav", "tune.imy", "round.mid", "beep.adp", "song.v2.mid"},
         ui::Result::No,
         1,
         {{"voice", "adpm"}, {"tune", "imly"}, {"round", "smf0"}, {"beep", "adpm"}, {"song", "smf0"}}},
        {"two melodies, one question",
         1,
         {"tune.imy", "other.imy"},
         ui::Result::Yes,
         1,
         {{"tune", "smf0"}, {"other", "smf0"}}},
        {"no melody, no question", 0, {"song.mid"}, ui::Result::Yes, 0, {{"song", "smf0"}}},
        {"an empty list", 1, {}, ui::Result::Yes, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Old queued databases and ".pdb" files beside the sources are removed, so each case sees
        // only what its own run made.
        for (const std::string& name : test::FolderEntries(QueueFolder())) fs::remove(fs::path(QueueFolder()) / name);
        for (const std::string& name : test::FolderEntries(dir_.path()))
            if (name.ends_with(".pdb")) fs::remove(dir_ / name);
        answers_.boxes.clear();
        Open();
        Add(c.files);
        if (c.mode == 1) SameFolder();
        // Two answers are offered although at most one question is expected; the count of boxes
        // shown checks that.
        answers_.boxAnswers.assign(2, c.answer);
        Click(IDC_CONVERT);
        std::string want = kReady;
        // Every row converts, so the status is the ready line followed by an announce and a
        // success line per file in list order.
        for (const std::string& f : c.files) want += Announce(f) + kSuccess;
        EXPECT_EQ(Status(), want);
        EXPECT_EQ(answers_.boxes.size(), static_cast<std::size_t>(c.questions));
        for (const auto& box : answers_.boxes) {
            EXPECT_EQ(box.caption, "Hint");
            EXPECT_EQ(box.buttons, ui::Buttons::YesNo);
            EXPECT_EQ(box.icon, ui::Icon::Confirmation);
            EXPECT_EQ(box.text.rfind("iMelody format file(s) is(are) found!\r\n\r\nYou can keep", 0), 0u);
        }
        const fs::path where = c.mode == 0 ? fs::path(QueueFolder()) : dir_.path();
        std::vector<std::string> made;
        for (std::size_t i = 0; i < c.databases.size(); ++i) {
            const auto& [name, type] = c.databases[i];
            // The i-th database belongs to the i-th listed file; its payload is written to the
            // private temporary folder for the outside tools.
            CheckDatabase(where / (name + ".pdb"), dir_ / c.files[i], type, root::PrivateTemp());
            made.push_back(name + ".pdb");
        }
        std::sort(made.begin(), made.end());
        // Automatic mode queues exactly the made databases; same-folder mode queues nothing and
        // writes them beside the sources.
        EXPECT_EQ(test::FolderEntries(QueueFolder()), c.mode == 0 ? made : std::vector<std::string>{});
        if (c.mode == 1) {
            std::vector<std::string> pdbs;
            for (const std::string& name : test::FolderEntries(dir_.path()))
                if (name.ends_with(".pdb")) pdbs.push_back(name);
            EXPECT_EQ(pdbs, made);
        }
        // Each run's folder went with its temporaries.
        for (const std::string& name : test::FolderEntries(root::PrivateTemp()))
            EXPECT_TRUE(name == "payload" || name == "render.wav") << name;
        // The sources are untouched.
        EXPECT_EQ(testing::ReadAll(dir_ / "tune.imy"), Bytes(kIMelody, kIMelody + std::strlen(kIMelody)));
    }
    // A second run asks again.
    Open();
    Add({"tune.imy"});
    SameFolder();
    answers_.boxes.clear();
    answers_.boxAnswers.assign(2, ui::Result::No);
    Click(IDC_CONVERT);
    Click(IDC_CONVERT);
    EXPECT_EQ(answers_.boxes.size(), 2u);
    // The status after two runs holds one run's lines, so each run starts the box again from the
    // ready line.
    EXPECT_EQ(Status(), std::string(kReady) + Announce("tune.imy") + kSuccess);
}

// Ctrl-C during a run (here while the iMelody question is asked) lets the
// file under way finish and converts no later one; the run's folder goes.
TEST_F(TonalixDlgTest, AnInterruptEndsTheRunAfterTheFileUnderWay) {
    // Notes a SIGINT while the iMelody question is up, then answers as scripted, so the interrupt
    // arrives during the second row.
    struct AskedThenInterrupted : ui::ScriptedAnswerer {
        ui::Result messageBox(const ui::MessageBoxRequest& req) override {
            cmdline::NoteInterruptForTesting(SIGINT);
            return ScriptedAnswerer::messageBox(req);
        }
    };
    // Any interrupt left from earlier is forgotten, so the run starts without one.
    cmdline::ForgetInterruptForTesting();
    CTonalixDlg& d = Open();
    Add({"song.mid", "tune.imy", "voice.wav"});
    SameFolder();
    {
        AskedThenInterrupted asked;
        asked.boxAnswers.assign(1, ui::Result::Yes);
        Click(IDC_CONVERT);
        EXPECT_EQ(asked.boxes.size(), 1u);
    }
    // The interrupt is forgotten again so it cannot reach later steps or tests.
    cmdline::ForgetInterruptForTesting();
    // song.mid and tune.imy finish; voice.wav is never announced.
    EXPECT_EQ(Status(), std::string(kReady) + Announce("song.mid") + kSuccess + Announce("tune.imy") + kSuccess);
    std::vector<std::string> pdbs;
    for (const std::string& name : test::FolderEntries(dir_.path()))
        if (name.ends_with(".pdb")) pdbs.push_back(name);
    EXPECT_EQ(pdbs, (std::vector<std::string>{"song.pdb", "tune.pdb"}));
    // The run's folder is removed even though the run was cut short.
    EXPECT_EQ(test::FolderEntries(root::PrivateTemp()), std::vector<std::string>{});
    // The melody answered Yes was still converted to MIDI before the run ended.
    CheckDatabase(dir_ / "tune.pdb", dir_ / "tune.imy", "smf0", root::PrivateTemp());
    EXPECT_FALSE(d.SomeActionFailed()) << "an interrupted run is no failure";
}

TEST_F(TonalixDlgTest, TheQueuedCopyIsTheDatabaseAndNothingIsLeftBehind) {
    // With a fake clock both runs stamp their databases alike, so the queued copy can equal the
    // one written beside the source byte for byte.
    clock::FakeSource clockSource;
    clock::ScopedSource useClock(clockSource);
    // A person's own "tmp.mid" in the current folder is no temporary of ours.
    testing::WriteAll(dir_ / "tmp.mid", std::string("mine"));
    const std::string before = files::CurrentDirectory();
    // The runs happen with the scratch folder as current folder.
    ASSERT_TRUE(files::SetCurrentDirectory(dir_.str()));
    Open();
    Add({"round.mid", "voice.wav"});
    SameFolder();
    Click(IDC_CONVERT);
    dlg_->Item<CRadioButton>(IDC_RADIO_AUTOMATIC).click();
    placer::ClearCallLogForTesting();
    Click(IDC_CONVERT);
    // The current folder is restored before any check, so a failing assertion cannot leave it
    // changed.
    ASSERT_TRUE(files::SetCurrentDirectory(before));
    EXPECT_EQ(Status(), std::string(kReady) + Announce("round.mid") + kSuccess + Announce("voice.wav") + kSuccess);
    for (const char* name : {"round.pdb", "voice.pdb"})
        EXPECT_EQ(testing::ReadAll(fs::path(QueueFolder()) / name), testing::ReadAll(dir_ / name)) << name;
    EXPECT_EQ(testing::ReadAll(dir_ / "tmp.mid"), Bytes({'m', 'i', 'n', 'e'}));
    EXPECT_EQ(test::FolderEntries(root::PrivateTemp()), std::vector<std::string>{});
    // The user's folder was prepared, then each database queued.
    const std::vector<std::string> calls = placer::CallLogForTesting();
    // Three install aide calls: the user's folder is looked up once, then each of the two
    // databases is queued.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].rfind("MrvGetUserDirectory Orvo User", 0), 0u);
    EXPECT_EQ(calls[1].rfind("MrvInstallFile Orvo User ", 0), 0u);
    EXPECT_NE(calls[1].find("round.pdb"), std::string::npos);
}

TEST_F(TonalixDlgTest, EveryStopShowsItsLineAndLeavesNoTemporary) {
    // ".midi" is not one of the accepted extensions.
    testing::WriteAll(dir_ / "x.midi", audio::test::Hex(kFormat0Hex));
    testing::WriteAll(dir_ / "bad.mid", audio::test::Hex("4D546864 00000007 0000 0001 0060 00"));
    testing::WriteAll(dir_ / "short.mid", std::string("MThd"));
    testing::WriteAll(dir_ / "gone.adp", std::string("x"));
    testing::WriteAll(dir_ / "gone.mid", audio::test::Hex(kFormat0Hex));
    testing::WriteAll(dir_ / "song.v2.mid", audio::test::Hex(kFormat0Hex));
    testing::WriteAll(dir_ / "SONG.v3.mid", audio::test::Hex(kFormat0Hex));
    testing::WriteAll(dir_ / "song.imy", std::string(kIMelody));
    testing::WriteAll(dir_ / "broken.imy",
                      std::string("BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nMELODY:c2x\r\nEND:IMELODY\r\n"));
    testing::WriteAll(dir_ / "empty.imy", std::string());
    testing::WriteAll(dir_ / "huge.imy", std::string(kIMelody));
    // One byte over 16 MiB, 16777217 bytes, just past the size the dialog accepts for an iMelody
    // text.
    fs::resize_file(dir_ / "huge.imy", (std::uintmax_t{16} << 20) + 1);  // sparse: no 16 MiB written
    // The length is given because the literal holds NUL bytes; the WAV reader finds no "fmt "
    // chunk in it.
    testing::WriteAll(dir_ / "bad.wav", std::string("RIFF\x04\0\0\0WAVE", 12));
    // This path has no dot; it is inserted into the list directly, past Add's existence check.
    const std::string noDot = "C:\\a\\b";
    const std::string stop = "Converson interrupt! File name Error(";
    const std::string createError = "Create file error!\r\n", openError = "Open file error!\r\n";
    using files::fault::Op;
    // What a run makes before its first row (its private folder and what
    // the file layer makes for it), counted on a run of an empty list after
    // a first one: a fault injected one later hits the row's first file.
    Open();
    SameFolder();
    Click(IDC_CONVERT);
    // An empty-list run creates only its private folder and what the file layer makes for it, so
    // the difference counts the creates a run makes before any row.
    const int before = files::fault::Count(Op::Create);
    Click(IDC_CONVERT);
    const int runCreates = files::fault::Count(Op::Create) - before;
    ASSERT_GE(runCreates, 1);
    // Failing the create after those hits the first file the row's own work creates.
    auto failFirstCreateOfTheRow = [runCreates](CTonalixDlg&) { files::fault::FailNth(Op::Create, runCreates + 1, 5); };
    struct Case {
        const char* what;
        int mode;
        std::vector<std::string> files;            // "" stands for the row noDot
        std::function<void(CTonalixDlg&)> before;  // after the rows are added
        std::string lines;                         // after the ready line
        std::vector<std::string> queued;
        // The error output's one line: "Tonalix: ", then a path ending in
        // `file` (a temporary's lies in the run's folder), ": " and `why`
        // (the run's folder that cannot be made ends the line).
        std::string file, why;
    };
    const std::string notFound = "The system cannot find the file specified.";
    const std::string denied = "Access is denied.";
    const std::string noHeader = "not a Standard MIDI File (no \"MThd\" header of 6 bytes)";
    const std::string badMelody = "an iMelody text this program cannot convert";
    // In "no run folder" the first create of the run fails, so the status gets only the create
    // error line with no announce, and the error output ends with the private temporary folder.
    const std::vector<Case> cases = {
        {"no dot",
         1,
         {"song.mid", ""},
         nullptr,
         Announce("song.mid") + kSuccess + stop + noDot + ")!\r\n",
         {},
         "C:/a/b",
         "the file name holds no \".\""},
        {"x.midi",
         1,
         {"x.midi", "song.mid"},
         nullptr,
         Announce("x.midi") + "Extension name of media file is error!\r\n",
         {},
         "/x.midi",
         "not a .mid, .imy, .adp or .wav file"},
        {"bad MIDI header",
         0,
         {"song.mid", "bad.mid", "tune.imy"},
         nullptr,
         Announce("song.mid") + kSuccess + Announce("bad.mid") + "Midi file format error!\r\n",
         {"song.pdb"},
         "/bad.mid",
         noHeader},
        {"short MIDI file",
         1,
         {"short.mid"},
         nullptr,
         Announce("short.mid") + "Midi file format error!\r\n",
         {},
         "/short.mid",
         noHeader},
        {"unreadable MIDI",
         1,
         {"gone.mid"},
         [&](CTonalixDlg&) { fs::remove(dir_ / "gone.mid"); },
         Announce("gone.mid") + openError + "Midi file format error!\r\n",
         {},
         "/gone.mid",
         notFound},
        {"unreadable ADPCM",
         0,
         {"gone.adp"},
         [&](CTonalixDlg&) { fs::remove(dir_ / "gone.adp"); },
         Announce("gone.adp") + openError,
         {},
         "/gone.adp",
         notFound},
        {"unreadable WAV",
         1,
         {"voice.wav"},
         [](CTonalixDlg&) { files::fault::FailNth(Op::Open, 1, 5); },
         Announce("voice.wav") + openError,
         {},
         "/voice.wav",
         denied},
        {"WAV refused",
         1,
         {"bad.wav", "song.mid"},
         nullptr,
         Announce("bad.wav") + (dir_ / "bad.wav").string() + ": no \"fmt \" chunk\r\n",
         {},
         "/bad.wav",
         "no \"fmt \" chunk"},
        {"temporary ADPCM not written",
         1,
         {"voice.wav"},
         [](CTonalixDlg&) { files::fault::DiskFull(10); },
         Announce("voice.wav") + createError,
         {},
         "/tmp.adp",
         files::ErrorText(files::kErrorDiskFull)},
        {"database not created",
         1,
         {"song.mid"},
         failFirstCreateOfTheRow,
         Announce("song.mid") + createError,
         {},
         "/song.pdb",
         denied},
        {"temporary MIDI not created",
         1,
         {"round.mid"},
         failFirstCreateOfTheRow,
         Announce("round.mid") + createError,
         {},
         "/tmp.mid",
         denied},
        {"melody temporary not created",
         1,
         {"tune.imy"},
         failFirstCreateOfTheRow,
         Announce("tune.imy") + createError,
         {},
         "/tmp.mid",
         denied},
        {"no run folder",
         0,
         {"song.mid"},
         [](CTonalixDlg&) { files::fault::FailNth(Op::Create, 1, 5); },
         createError,
         {},
         "",
         root::PrivateTemp()},
        {"broken melody",
         1,
         {"broken.imy"},
         nullptr,
         Announce("broken.imy") + "Convert imelody to midi failure!\r\n",
         {},
         "/broken.imy",
         badMelody},
        {"empty melody",
         1,
         {"empty.imy"},
         nullptr,
         Announce("empty.imy") + "Convert imelody to midi failure!\r\n",
         {},
         "/empty.imy",
         badMelody},
        {"melody over 16 MiB",
         1,
         {"huge.imy"},
         nullptr,
         Announce("huge.imy") + "Allocate memory error!\r\n",
         {},
         "/huge.imy",
         "larger than an iMelody text can be (16 MiB)"},
        {"same name, other kind",
         1,
         {"song.mid", "song.imy"},
         nullptr,
         Announce("song.mid") + kSuccess + stop + P("song.imy") + ")!\r\n",
         {},
         "/song.imy",
         "an earlier file of the list gives the same database song.pdb"},
        {"same name, other case",
         0,
         {"song.v2.mid", "SONG.v3.mid"},
         nullptr,
         Announce("song.v2.mid") + kSuccess + stop + P("SONG.v3.mid") + ")!\r\n",
         {"song.pdb"},
         "/SONG.v3.mid",
         "an earlier file of the list gives the same database SONG.pdb"},
        {"install fails",
         0,
         {"song.mid", "tune.imy"},
         [](CTonalixDlg&) { placer::FailNextCallForTesting(-3, 1); },
         Announce("song.mid") + kSuccess + createError,
         {},
         "/song.mid",
         "the install aide did not queue its database (result -3, user \"Orvo User\")"},
        {"no user",
         0,
         {"song.mid"},
         [](CTonalixDlg& d) { d.m_cbUser.ResetContent(); },
         Announce("song.mid") + kSuccess + createError,
         {},
         "/song.mid",
         "the install aide did not queue its database (result -1, user \"\": the install aide does not know the user)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fault scope ends each case with no injected fault left over.
        files::fault::Scope faults;
        for (const std::string& name : test::FolderEntries(QueueFolder())) fs::remove(fs::path(QueueFolder()) / name);
        for (const std::string& name : test::FolderEntries(dir_.path()))
            if (name.ends_with(".pdb")) fs::remove(dir_ / name);
        CTonalixDlg& d = Open();
        for (const std::string& f : c.files) {
            // An empty name stands for the dotless row inserted directly.
            if (f.empty()) {
                d.m_lcFiles.InsertItem(d.m_lcFiles.GetItemCount(), noDot);
            } else {
                Add({f});
            }
        }
        // Every listed name must have become a row, including those whose files the before step
        // will remove.
        ASSERT_EQ(d.m_lcFiles.GetItemCount(), static_cast<int>(c.files.size()));
        if (c.mode == 1) SameFolder();
        // One Yes answer for the melody question, asked only in the cases that list an iMelody
        // file.
        answers_.boxAnswers.assign(1, ui::Result::Yes);
        // The before step runs after the rows exist, so removed files were still listed and
        // failures hit during the run.
        if (c.before) c.before(d);
        // Only the lines of this case's run are checked.
        errors_.clear();
        Click(IDC_CONVERT);
        // Faults are reset right after the run, so none can hit the checks below.
        files::fault::Reset();
        EXPECT_EQ(Status(), kReady + c.lines);
        // A stopped run reports exactly one line, ending in the failing file's path, ": " and the
        // reason.
        ASSERT_EQ(errors_.size(), 1u);
        const std::string& said = errors_[0];
        EXPECT_TRUE(said.starts_with("Tonalix: ") && said.ends_with(c.file + ": " + c.why)) << said;
        // Every stop marks the dialog as having had an action that did not succeed.
        EXPECT_TRUE(d.SomeActionFailed());
        // Only databases of rows before the stop are queued, e.g. song.pdb in "bad MIDI header",
        // where tune.imy is never reached.
        EXPECT_EQ(test::FolderEntries(QueueFolder()), c.queued);
        EXPECT_EQ(test::FolderEntries(root::PrivateTemp()), std::vector<std::string>{});
        // A single-row same-folder run that stopped leaves no database beside the sources.
        if (c.mode == 1 && c.files.size() == 1) {
            std::vector<std::string> pdbs;
            for (const std::string& name : test::FolderEntries(dir_.path()))
                if (name.ends_with(".pdb")) pdbs.push_back(name);
            EXPECT_EQ(pdbs, std::vector<std::string>{});
        }
    }
    // The sources stay as they were.
    EXPECT_EQ(testing::ReadAll(dir_ / "song.mid"), audio::test::Hex(kFormat0Hex));
}

}  // namespace
}  // namespace orvo::converters::sound
