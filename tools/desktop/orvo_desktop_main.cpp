// orvo-desktop: the desktop suite's main program as a host of extension
// modules, run from the command line (see kUsage). It installs a module,
// creates its control in the "Mervi Desktop" window, fires the host's events
// at it and prints what came back as name=value lines. Its options and the
// house actions (--dump and the rest) run in the order they are written, so
// an answer written after "--command 32904" answers what that command opens.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/base/cmdline/cmdline.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/canvas.h"
#include "platform/base/graphics/picture.h"
#include "platform/base/report/report.h"
#include "platform/base/root/root.h"
#include "platform/base/text/text.h"
#include "platform/desktop/clipboard/clipboard.h"
#include "platform/desktop/com/ole.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/driver.h"
#include "platform/desktop/ui/dump.h"
#include "platform/desktop/ui/form.h"
#include "platform/desktop/uistate/uistate.h"
#include "platform/standins/desktophost/desktophost.h"
#include "platform/standins/install/install.h"
#include "platform/standins/orvoui/orvoui.h"
#include "platform/standins/userstore/userstore.h"
#include "tools/desktop/automation_script.h"

namespace {

using namespace orvo;
using namespace orvo::com;

constexpr const char* kUsage =
    "usage: orvo-desktop [--install FILE] [--unregister FILE] [--module PROGID] [--user NAME]\n"
    "       [--data PATH] [--active 0|1] [--fail METHOD=HRESULT] [--event NAME ARG...]\n"
    "       [--command ID] [--setting NAME=VALUE] [--clipboard] [--properties] [--remove-site]\n"
    "       [--language FILE] [--snapshot NAME FILE] [--automation FILE] [--trace]\n"
    "       [house actions]\n"
    "\n"
    "The options are steps, done with the house actions in the order given\n"
    "(each may come again), so an answer written after a command answers\n"
    "what that command opens.\n"
    "  --install FILE      registers the module (its four exports must be\n"
    "                      there) and copies its language library\n"
    "                      (<name>lang.so beside it) to the suite's language\n"
    "                      folder\n"
    "  --language FILE     copies a language library that its module loads by\n"
    "                      its own name (Parlow.so, loaded as \"Parlow.dll\") to\n"
    "                      the suite's folder\n"
    "  --unregister FILE   unregisters it\n"
    "  --module PROGID     creates the module's control (a ProgID or \"{clsid}\")\n"
    "  --user NAME         the current user (--data PATH: the data file; a\n"
    "                      relative path lies in the user's folder of the\n"
    "                      user-data store). When a data file is given while a\n"
    "                      control lives, the host tells it as it does when its\n"
    "                      user changes: CloseUserFile for the old file (if one\n"
    "                      was open), then OpenUserFile.\n"
    "  --active 0|1        whether the module is the host's active one\n"
    "  --fail METHOD=HR    that host method fails with HR (hex) from now on\n"
    "  --event NAME ARG... fires an event; out values print as NAME.param=v;\n"
    "                      OpenUserFile and CloseUserFile without values pass\n"
    "                      the current user and data file\n"
    "  --command ID        UpdateCommand, then ExecuteCommand when enabled\n"
    "                      (a click on an item of the window's menu bar,\n"
    "                      \"--click Edit/Find...\", sends its command the same\n"
    "                      way, without printing)\n"
    "  --setting NAME=VALUE a value of the host's settings block: confirm,\n"
    "                      archive, showprivate, maskprivate, firstday\n"
    "  --clipboard         prints the clipboard: clipboard.format=NAME per\n"
    "                      format, then clipboard.text= with its text (\\r,\n"
    "                      \\n, \\t and the dump's other escapes)\n"
    "  --properties        the \"Properties\" verb\n"
    "  --remove-site       sets a null client site\n"
    "  --trace             prints the host's call log (call=...)\n"
    "  --automation FILE   runs a script (\"-\": standard input) on the module's\n"
    "                      published automation object between the host's\n"
    "                      BeginAutomation and EndAutomation. A line is\n"
    "                      NAME = EXPR, EXPR.MEMBER = VALUE or EXPR, where EXPR\n"
    "                      is Pim, a NAME or EXPR.MEMBER(ARG, ...) with numbers\n"
    "                      and \"texts\"; each prints N: VALUE (out values as\n"
    "                      NAME=VALUE) or N: error 0xXXXXXXXX DESCRIPTION; a\n"
    "                      line that cannot be read stops the script\n"
    "  --snapshot NAME FILE paints window NAME (as it paints itself when\n"
    "                      asked to print) on a white canvas of its size into\n"
    "                      FILE, a 24-bit BMP\n"
    "Exit status: 0 done; 1 a step failed (said on standard error, or in an\n"
    "error or warning box, as below) or a setting could not be saved; 2 a wrong\n"
    "command line or an action that could not be done.\n"
    "\n";

const cmdline::Program& Program() {
    static const cmdline::Program program("orvo-desktop", std::string(kUsage) + ui::ActionLanguageHelp());
    return program;
}

int Usage(const std::string& why) { return Program().UsageFailure(why); }

void Print(const std::string& name, const std::string& value) {
    std::printf("%s=%s\n", name.c_str(), text::AnsiToUtf8(value).c_str());
}

std::optional<long long> Number(const std::string& s, int base = 10) {
    return cmdline::Integer(s, INT64_MIN, INT64_MAX, base);
}

// Asks a window to paint itself into the canvas wParam points at.
constexpr std::uint32_t kPrintClient = 0x0318;

const char* const kExports[] = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"};

// Loads a module file and checks its four exports; names what is wrong.
loader::Module LoadModule(const std::string& file, std::string& why) {
    loader::Module m = loader::LoadLibrary(text::Utf8ToAnsi(files::FullPath(file)));
    if (m == loader::kNoModule) {
        why = file + ": not a module that can be loaded";
        return m;
    }
    for (const char* e : kExports) {
        if (!loader::GetProcAddress(m, e)) {
            why = file + ": not an extension module (it lacks " + std::string(e) + ")";
            (void)loader::FreeLibrary(m);  // loaded just above
            return loader::kNoModule;
        }
    }
    return m;
}

int Install(const std::string& file, bool reg) {
    std::string why;
    loader::Module m = LoadModule(file, why);
    if (m == loader::kNoModule) {
        return Program().Fail(why + "; nothing registered");
    }
    auto fn = loader::GetProc<HRESULT (*)()>(m, reg ? "DllRegisterServer" : "DllUnregisterServer");
    HRESULT hr = fn();
    Print(reg ? "register" : "unregister", ResultText(hr));
    if (reg && SUCCEEDED(hr)) {
        // The language library lies beside the module as "<name>lang.so".
        const std::string folder = text::AnsiToUtf8(orvoui::GetOrvoLangDllDirectory());
        std::string to;
        const install::LanguageCopy copy = install::CopyLanguageLibrary(file, folder, &to);
        if (copy == install::LanguageCopy::kFailed) {
            Program().FailFile(text::ChangeExtension(file, "") + "lang.so", "cannot be copied to " + folder);
            (void)loader::FreeLibrary(m);  // loaded above; the failure is reported
            return cmdline::kExitRefused;
        }
        if (copy == install::LanguageCopy::kCopied) Print("language", to);
    }
    (void)loader::FreeLibrary(m);  // loaded above: a handle the loader knows
    return SUCCEEDED(hr) ? cmdline::kExitOk : cmdline::kExitRefused;
}

// A language library its module loads by name from the suite's folder.
int CopyLanguage(const std::string& file) {
    std::string folder;
    try {
        folder = root::DesktopFolder();
    } catch (const std::exception& e) {
        return Program().Fail(e.what());
    }
    const std::string to = text::JoinPath(folder, text::FileNamePart(file));
    std::vector<std::uint8_t> bytes;
    if (!files::ReadWholeFile(file, &bytes)) return Program().FailFile(file, "cannot be read");
    if (!files::CreateDirectories(folder) || !files::WriteWholeFile(to, bytes, 0755)) {
        Program().FailFile(file, "cannot be copied to " + folder);
        return cmdline::kExitRefused;
    }
    Print("language", to);
    return 0;
}

// Asks a window of the showing forms to paint itself (WM_PRINTCLIENT with
// the canvas) and writes what it painted.
bool Snapshot(ui::Application& app, const std::string& name, const std::string& file) {
    ui::Control* c = nullptr;
    for (ui::Form* f : app.showingForms())
        if ((c = dynamic_cast<ui::Control*>(f->findComponentWithin(name)))) break;
    if (!c || c->width() <= 0 || c->height() <= 0) return false;
    graphics::Bitmap bitmap(c->width(), c->height());
    graphics::Canvas canvas(bitmap);
    canvas.FillRect({0, 0, c->width(), c->height()}, graphics::kWhite);
    ui::Message m;
    m.msg = kPrintClient;
    m.target = c;
    m.wParam = reinterpret_cast<std::intptr_t>(&canvas);
    c->handleMessage(m);
    return m.result != 0 && files::WriteWholeFile(file, graphics::EncodeBmp(bitmap));
}

// The data file as the host hands it on: a relative path lies in the
// user's folder (when the store knows the user), whose data folders the
// suite makes as it makes the user's own; the folders of any other path
// are never made (a mistyped one is the module's to refuse). A
// Windows-1252 text.
std::string HostDataPath(const std::string& user, const std::string& data) {
    if (data.empty()) return data;
    std::string path = text::ToNative(data);
    userstore::User u;
    std::string folder;
    const bool inUserFolder = path[0] != '/' && userstore::FindUserByName(text::Utf8ToAnsi(user), u) >= 0 &&
                              userstore::UserFolder(u.id, folder) >= 0;
    if (inUserFolder) path = text::JoinPath(folder, path);
    path = files::FullPath(path);
    if (inUserFolder) (void)files::CreateDirectories(text::FolderPart(path));
    return text::Utf8ToAnsi(path);
}

// Fires an event: the values come from the command line in the member's
// parameter order; out values print afterwards.
int FireEvent(desktophost::DesktopHost& host, const std::string& name, const std::vector<std::string>& values) {
    auto ev = desktophost::FindEvent(name);
    if (!ev.source) return Usage("no event " + name);
    const auto& params = ev.member->params;
    std::vector<std::int32_t> longs(params.size(), 0);
    std::vector<BSTR> texts(params.size(), nullptr);
    std::vector<VARIANT> args;
    std::size_t next = 0;
    for (std::size_t i = 0; i < params.size(); ++i) {
        VARTYPE vt = params[i].vt;
        if (vt & VT_BYREF) {
            args.push_back((vt & ~VT_BYREF) == VT_BSTR ? VarBstrRef(&texts[i]) : VarI4Ref(&longs[i]));
            continue;
        }
        if (next >= values.size()) return Usage(name + " needs a value for " + params[i].name);
        // Values go as text: the module coerces them to the parameter's type.
        args.push_back(VarBstr(AllocAnsi(text::Utf8ToAnsi(values[next++]))));
    }
    if (next != values.size()) return Usage("too many values for " + name);
    EXCEPINFO excep;
    HRESULT hr = host.Fire(ev.source, ev.member->id, args, &excep);
    for (VARIANT& v : args) VariantClear(&v);
    Print("event", ev.member->name);
    Print("result", ResultText(hr));
    if (hr == DISP_E_EXCEPTION) Print("error", AnsiOf(excep.bstrDescription));
    ClearExcepInfo(&excep);
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (!(params[i].vt & VT_BYREF)) continue;
        if ((params[i].vt & ~VT_BYREF) == VT_BSTR) {
            Print(params[i].name, texts[i] ? AnsiOf(texts[i]) : "(null)");
            SysFreeString(texts[i]);
        } else {
            Print(params[i].name, std::to_string(longs[i]));
        }
    }
    return SUCCEEDED(hr) ? cmdline::kExitOk : cmdline::kExitRefused;
}

// Runs a script on the published object between BeginAutomation (11) and
// EndAutomation (12).
int RunAutomation(desktophost::DesktopHost& host, const std::string& file) {
    std::string script;
    if (file == "-") {
        // Ctrl-C or SIGTERM while the script is awaited ends the program
        // as it would at any other point.
        if (!cmdline::ReadInputUntilInterrupted(STDIN_FILENO, &script)) {
            // Nothing of the script runs; the driver names what it does
            // not run either, and the program ends by the signal.
            if (cmdline::Interrupted()) return cmdline::kExitOk;
            return Program().Fail(std::string("standard input cannot be read: ") + std::strerror(errno));
        }
    } else {
        std::vector<std::uint8_t> bytes;
        if (!files::ReadWholeFile(file, &bytes)) return Program().FailFile(file, "cannot be read");
        script.assign(bytes.begin(), bytes.end());
    }
    ComPtr<IDispatch> root;
    if (!host.ComponentObject() || FAILED(QueryTo(host.ComponentObject(), root)))
        return Program().Fail("no automation object is published");
    std::vector<VARIANT> none;
    HRESULT hr = host.Fire(desktophost::kHostEvents, 11, none);
    if (FAILED(hr)) return Program().Fail("BeginAutomation failed: " + ResultText(hr));
    int rc = 0;
    {
        desktop::ScriptRunner runner(root.get(), std::cout);
        std::size_t start = 0;
        for (int n = 1; start <= script.size(); ++n) {
            std::size_t end = script.find('\n', start);
            if (end == std::string::npos) end = script.size();
            std::string why;
            if (!(end == script.size() && start == end) &&
                !runner.Run(n, std::string_view(script).substr(start, end - start), why)) {
                rc = Program().Fail("script line " + std::to_string(n) + ": cannot read: " + why);
                break;
            }
            start = end + 1;
        }
    }
    hr = host.Fire(desktophost::kHostEvents, 12, none);
    if (FAILED(hr) && rc == 0) rc = Program().Fail("EndAutomation failed: " + ResultText(hr));
    return rc;
}

int Command(desktophost::DesktopHost& host, std::int32_t id) {
    const desktophost::CommandAnswer a = host.RunCommand(id);
    if (FAILED(a.update)) {
        Print("result", ResultText(a.update));
        return cmdline::kExitRefused;
    }
    Print("enabled", std::to_string(a.enabled));
    Print("checked", std::to_string(a.checked));
    Print("radio", std::to_string(a.radio));
    Print("handled", std::to_string(a.handled));
    return SUCCEEDED(a.execute) ? cmdline::kExitOk : cmdline::kExitRefused;
}

// The clipboard as lines: each format's name, then the text.
int PrintClipboard() {
    if (!clipboard::OpenClipboard(nullptr)) {
        return Program().Fail("the clipboard is held by another window");
    }
    for (unsigned f = clipboard::EnumClipboardFormats(0); f != 0; f = clipboard::EnumClipboardFormats(f)) {
        char name[256];
        std::string shown = f == clipboard::CF_TEXT ? "CF_TEXT" : f == clipboard::CF_DIB ? "CF_DIB" : "";
        if (shown.empty() && clipboard::GetClipboardFormatNameA(f, name, sizeof name) > 0) shown = name;
        Print("clipboard.format", shown.empty() ? std::to_string(f) : shown);
    }
    if (clipboard::HGLOBAL text = clipboard::GetClipboardData(clipboard::CF_TEXT)) {
        const auto* p = static_cast<const char*>(clipboard::GlobalLock(text));
        const std::size_t size = clipboard::GlobalSize(text);
        std::string value = p ? std::string(p, strnlen(p, size)) : std::string();
        if (p) (void)clipboard::GlobalUnlock(text);
        // The dump's quoting without its quotes: escapes, UTF-8.
        const std::string quoted = ui::Quote(value);
        std::printf("clipboard.text=%s\n", quoted.substr(1, quoted.size() - 2).c_str());
    }
    (void)clipboard::CloseClipboard();  // opened above: closing cannot fail
    return 0;
}

std::string CheckNumber(const std::string& option, const std::string& v, long long min, long long max, int base = 10) {
    auto n = Number(v, base);
    return n && *n >= min && *n <= max ? std::string() : option + " needs a number, got \"" + v + "\"";
}

int Run(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "-h" || std::string(argv[i]) == "--help") return Program().Help();
    ui::Application app;
    app.setTitle("Mervi Desktop");
    // Made once the command line has been read (nothing is made for a wrong
    // one); the steps below reach it only when they run.
    std::optional<desktophost::DesktopHost> host;
    std::string user, data;
    bool haveUser = false, trace = false, controlMade = false, userChanged = false;
    // The user and data file the module was last told to open (Windows-1252).
    std::string openUser, openData;
    bool opened = false;
    // A changed user reaches a living control as the host's own switch does.
    auto settleUser = [&]() -> int {
        if (!controlMade || !userChanged || data.empty()) return 0;
        userChanged = false;
        const std::string name = text::Utf8ToAnsi(user), file = HostDataPath(user, data);
        int st = 0;
        if (opened) st = FireEvent(*host, "CloseUserFile", {text::AnsiToUtf8(openUser), text::AnsiToUtf8(openData)});
        if (st == 0) st = FireEvent(*host, "OpenUserFile", {text::AnsiToUtf8(name), text::AnsiToUtf8(file)});
        openUser = name, openData = file, opened = true;
        return st;
    };

    ui::ActionDriver driver(std::cout, std::cerr);
    using Values = std::vector<std::string>;
    auto one = [&](const char* option, std::function<std::string(const std::string&)> check,
                   std::function<int(const std::string&)> run) {
        driver.addTrigger({option, 1, 1, [check](const Values& v) { return check ? check(v[0]) : std::string(); },
                           [run](const Values& v) { return run(v[0]); }});
    };
    auto none = [&](const char* option, std::function<int()> run) {
        driver.addTrigger({option, 0, 0, {}, [run](const Values&) { return run(); }});
    };
    one("--install", {}, [&](const std::string& f) { return Install(f, true); });
    one("--unregister", {}, [&](const std::string& f) { return Install(f, false); });
    one("--language", {}, [&](const std::string& f) { return CopyLanguage(f); });
    driver.addTrigger({"--snapshot", 2, 2, {}, [&](const Values& v) {
                           if (Snapshot(app, v[0], v[1])) return 0;
                           std::cerr << "orvo-desktop: cannot paint " << v[0] << " into " << v[1] << "\n";
                           return ui::ActionDriver::kActionFailed;
                       }});
    one("--module", {}, [&](const std::string& progId) {
        if (haveUser) host->SetUser(text::Utf8ToAnsi(user), HostDataPath(user, data));
        HRESULT hr = host->CreateControl(text::Utf8ToAnsi(progId));
        Print("create", ResultText(hr));
        controlMade = SUCCEEDED(hr);
        if (haveUser && !data.empty())
            openUser = text::Utf8ToAnsi(user), openData = HostDataPath(user, data), opened = true;
        userChanged = false;
        return FAILED(hr) ? cmdline::kExitRefused : cmdline::kExitOk;
    });
    for (const char* option : {"--user", "--data"}) {
        const bool isUser = std::string(option) == "--user";
        one(option, {}, [&, isUser](const std::string& v) {
            (isUser ? user : data) = v;
            haveUser = true;
            userChanged = true;
            host->SetUser(text::Utf8ToAnsi(user), HostDataPath(user, data));
            return 0;
        });
    }
    one(
        "--active", [](const std::string& v) { return v == "0" || v == "1" ? std::string() : "--active takes 0 or 1"; },
        [&](const std::string& v) {
            host->SetActive(v == "1");
            return 0;
        });
    one(
        "--fail",
        [](const std::string& v) {
            const auto eq = v.find('=');
            return eq != std::string::npos && eq > 0 && CheckNumber("", v.substr(eq + 1), 0, 0xFFFFFFFFLL, 16).empty()
                       ? std::string()
                       : "--fail takes METHOD=HRESULT (hex)";
        },
        [&](const std::string& v) {
            const auto eq = v.find('=');
            host->FailMethod(v.substr(0, eq), MakeResult(static_cast<std::uint32_t>(*Number(v.substr(eq + 1), 16))));
            return 0;
        });
    driver.addTrigger({"--event", 1, -1, {}, [&](const Values& v) {
                           Values values(v.begin() + 1, v.end());
                           if (values.empty() && (v[0] == "OpenUserFile" || v[0] == "CloseUserFile"))
                               values = {user, text::AnsiToUtf8(HostDataPath(user, data))};
                           return FireEvent(*host, v[0], values);
                       }});
    one(
        "--command", [](const std::string& v) { return CheckNumber("--command", v, 0, 0x7FFFFFFF); },
        [&](const std::string& v) { return Command(*host, static_cast<std::int32_t>(*Number(v))); });
    one(
        "--setting",
        [](const std::string& v) {
            const auto eq = v.find('=');
            if (eq == std::string::npos || eq == 0) return std::string("--setting takes NAME=VALUE");
            return CheckNumber("--setting " + v.substr(0, eq), v.substr(eq + 1), INT32_MIN, INT32_MAX);
        },
        [&](const std::string& v) {
            const auto eq = v.find('=');
            if (host->SetSetting(v.substr(0, eq), static_cast<std::int32_t>(*Number(v.substr(eq + 1))))) return 0;
            return Program().Fail("no setting " + v.substr(0, eq) +
                                  " (confirm, archive, showprivate, maskprivate, firstday)");
        });
    none("--clipboard", [] { return PrintClipboard(); });
    none("--properties", [&] {
        Print("properties", ResultText(host->ShowProperties()));
        return 0;
    });
    none("--remove-site", [&] {
        Print("remove-site", ResultText(host->RemoveSite()));
        return 0;
    });
    one("--automation", {}, [&](const std::string& f) { return RunAutomation(*host, f); });
    none("--trace", [&] {
        trace = true;
        return 0;
    });
    // Before anything but a change of user or file, the module learns of
    // the change, as it would from the host.
    driver.beforeTrigger = [&](const ui::Action& a) {
        if (a.kind == ui::Action::Kind::Program && (a.target == "--user" || a.target == "--data")) return 0;
        return settleUser();
    };

    std::vector<std::string> args(argv + 1, argv + argc);
    if (!driver.parse(args)) return Usage(driver.error());
    // A new data root gets the suite's default installation (its install
    // folder and registration) before the host reads them.
    install::Ensure();
    if (FAILED(desktophost::RegisterTypeLibraries()))
        return Program().Fail("cannot register the host's type libraries");
    host.emplace();
    app.setMainForm(static_cast<ui::Form*>(uistate::WindowOfHandle(host->MainWindow())));
    int rc = driver.run(app);
    if (rc == 0) rc = settleUser();
    if (trace)
        for (const std::string& line : host->CallLog()) Print("call", line);
    host->DestroyControl();
    // A setting the module could not save as it closed was said on
    // standard error, and a box the close showed (notes that could not be
    // saved) came after the run: either way the run did not keep all it
    // was given.
    if (rc == 0 && (report::LossesReported() > 0 || driver.stepFailed())) rc = cmdline::kExitStepFailed;
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    return Program().Run([&] { return Run(argc, argv); });
}
