// orvo-desktop: the desktop suite's main program as a host of extension
// modules, run from the command line (see kUsage). It installs a module,
// creates its control in the "Mervi Desktop" window, fires the host's events
// at it and prints what came back as name=value lines, then runs the house
// actions (--dump and the rest) on the window.
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/ole.h"
#include "platform/cmdline/cmdline.h"
#include "platform/files/files.h"
#include "platform/loader/loader.h"
#include "platform/suite/desktophost/desktophost.h"
#include "platform/suite/install/install.h"
#include "platform/suite/orvoui/orvoui.h"
#include "platform/suite/userstore/userstore.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "platform/ui/form.h"
#include "platform/uistate/uistate.h"

namespace {

using namespace orvo;
using namespace orvo::com;

constexpr const char* kUsage =
    "usage: orvo-desktop [--install FILE] [--unregister FILE] [--module PROGID] [--user NAME]\n"
    "       [--data PATH] [--active 0|1] [--fail METHOD=HRESULT] [--event NAME ARG...]\n"
    "       [--command ID] [--properties] [--remove-site] [--trace] [house actions]\n"
    "\n"
    "The options are steps, done in the order given (each may come again);\n"
    "the house actions run on the host window after them.\n"
    "  --install FILE      registers the module (its four exports must be\n"
    "                      there) and copies its language library\n"
    "                      (<name>lang.so beside it) to the suite's language\n"
    "                      folder\n"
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
    "  --properties        the \"Properties\" verb\n"
    "  --remove-site       sets a null client site\n"
    "  --trace             prints the host's call log (call=...)\n"
    "Exit status: 0 done; 1 a step failed; 2 a wrong command line or an action\n"
    "that could not be done.\n"
    "\n";

const cmdline::Program& Program() {
    static const cmdline::Program program("orvo-desktop", std::string(kUsage) + ui::ActionLanguageHelp());
    return program;
}

int Usage(const std::string& why) { return Program().UsageFailure(why); }

void Print(const std::string& name, const std::string& value) {
    std::printf("%s=%s\n", name.c_str(), text::AnsiToUtf8(value).c_str());
}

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
        std::string lang = text::ChangeExtension(file, "") + "lang.so";
        if (files::FileExists(lang)) {
            std::string folder = text::AnsiToUtf8(orvoui::GetOrvoLangDllDirectory());
            std::string to = text::JoinPath(folder, text::FileNamePart(lang));
            // Through the durable replacement (a new file renamed over the
            // old): a library in use keeps the file it was loaded from.
            std::vector<std::uint8_t> bytes;
            if (!files::CreateDirectories(folder) || !files::ReadWholeFile(lang, &bytes) ||
                !files::WriteWholeFile(to, bytes, 0755)) {
                Program().FailFile(lang, "cannot be copied to " + folder);
                (void)loader::FreeLibrary(m);  // loaded above; the failure is reported
                return 1;
            }
            Print("language", to);
        }
    }
    (void)loader::FreeLibrary(m);  // loaded above: a handle the loader knows
    return SUCCEEDED(hr) ? 0 : 1;
}

// The data file as the host hands it on: a relative path lies in the
// user's folder (when the store knows the user), and its folder is made so
// that the module can save there. A Windows-1252 text.
std::string HostDataPath(const std::string& user, const std::string& data) {
    if (data.empty()) return data;
    std::string path = text::ToNative(data);
    userstore::User u;
    std::string folder;
    if (path[0] != '/' && userstore::FindUserByName(text::Utf8ToAnsi(user), u) >= 0 &&
        userstore::UserFolder(u.id, folder) >= 0)
        path = text::JoinPath(folder, path);
    path = files::FullPath(path);
    (void)files::CreateDirectories(text::FolderPart(path));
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
    return SUCCEEDED(hr) ? 0 : 1;
}

int Command(desktophost::DesktopHost& host, std::int32_t id) {
    std::int32_t handled = 0, enabled = 0, checked = 0, radio = 0;
    std::vector<VARIANT> update{VarI4(id), VarI4Ref(&handled), VarI4Ref(&enabled), VarI4Ref(&checked),
                                VarI4Ref(&radio)};
    HRESULT hr = host.Fire(desktophost::kHostEvents, 5, update);
    if (FAILED(hr)) {
        Print("result", ResultText(hr));
        return 1;
    }
    Print("enabled", std::to_string(enabled));
    Print("checked", std::to_string(checked));
    Print("radio", std::to_string(radio));
    if (!handled || !enabled) {
        Print("handled", std::to_string(handled));
        return 0;
    }
    handled = 0;
    std::vector<VARIANT> execute{VarI4(id), VarI4Ref(&handled)};
    hr = host.Fire(desktophost::kHostEvents, 4, execute);
    Print("handled", std::to_string(handled));
    return SUCCEEDED(hr) ? 0 : 1;
}

using cmdline::Takes;

const cmdline::ParseRules kRules{{{"--install", Takes::Each},
                                  {"--unregister", Takes::Each},
                                  {"--module", Takes::Each},
                                  {"--user", Takes::Each},
                                  {"--data", Takes::Each},
                                  {"--active", Takes::Each},
                                  {"--fail", Takes::Each},
                                  {"--event", Takes::Words},
                                  {"--command", Takes::Each},
                                  {"--properties", Takes::Nothing},
                                  {"--remove-site", Takes::Nothing},
                                  {"--trace", Takes::Nothing}},
                                 static_cast<std::size_t>(-1),
                                 true};

// The steps' values, checked before anything runs; UsageError names the
// first that is wrong.
void CheckSteps(const cmdline::Args& args) {
    for (const auto& [name, values] : args.Sequence()) {
        const std::string v = values.empty() ? std::string() : values[0];
        if (name == "--active" && v != "0" && v != "1") throw cmdline::UsageError("--active takes 0 or 1");
        if (name == "--fail") {
            const auto eq = v.find('=');
            const auto hr = eq != std::string::npos ? cmdline::Integer(v.substr(eq + 1), 0, 0xFFFFFFFFLL, 16) : std::nullopt;
            if (!hr) throw cmdline::UsageError("--fail takes METHOD=HRESULT (hex), not " + v);
        }
        if (name == "--command" && !cmdline::Integer(v, 0, 0x7FFFFFFF))
            throw cmdline::UsageError("--command needs a number, not " + v);
        if (name == "--event" && values.empty()) throw cmdline::UsageError("--event needs a name");
    }
    ui::ActionDriver check(std::cout, std::cerr);
    if (!check.parse(args.rest())) throw cmdline::UsageError(check.error());
}

int Run(int argc, char** argv) {
    const cmdline::Args args = cmdline::Parse(cmdline::Arguments(argc, argv), kRules);
    if (args.help()) return Program().Help();
    CheckSteps(args);
    // A new data root gets the suite's default installation (its install
    // folder and registration) before the host reads them.
    install::Ensure();
    ui::Application app;
    app.setTitle("Mervi Desktop");
    if (FAILED(desktophost::RegisterTypeLibraries())) return Program().Fail("cannot register the host's type libraries");
    desktophost::DesktopHost host;
    app.setMainForm(static_cast<ui::Form*>(uistate::WindowOfHandle(host.MainWindow())));
    std::string user, data;
    bool haveUser = false, controlMade = false, userChanged = false;
    // The user and data file the module was last told to open (Windows-1252).
    std::string openUser, openData;
    bool opened = false;
    int status = 0;
    // A changed user reaches a living control as the host's own switch does.
    auto settleUser = [&]() -> int {
        if (!controlMade || !userChanged || data.empty()) return 0;
        userChanged = false;
        const std::string name = text::Utf8ToAnsi(user), file = HostDataPath(user, data);
        int st = 0;
        if (opened) st = FireEvent(host, "CloseUserFile", {text::AnsiToUtf8(openUser), text::AnsiToUtf8(openData)});
        if (st == 0) st = FireEvent(host, "OpenUserFile", {text::AnsiToUtf8(name), text::AnsiToUtf8(file)});
        openUser = name, openData = file, opened = true;
        return st;
    };
    for (const auto& [a, values] : args.Sequence()) {
        if (a != "--user" && a != "--data" && (status = settleUser()) != 0) break;
        const std::string v = values.empty() ? std::string() : values[0];
        if (a == "--install" || a == "--unregister") {
            status = Install(v, a == "--install");
        } else if (a == "--module") {
            if (haveUser) host.SetUser(text::Utf8ToAnsi(user), HostDataPath(user, data));
            HRESULT hr = host.CreateControl(text::Utf8ToAnsi(v));
            Print("create", ResultText(hr));
            if (FAILED(hr)) status = 1;
            controlMade = SUCCEEDED(hr);
            if (haveUser && !data.empty()) {
                openUser = text::Utf8ToAnsi(user), openData = HostDataPath(user, data), opened = true;
            }
            userChanged = false;
        } else if (a == "--user" || a == "--data") {
            (a == "--user" ? user : data) = v;
            haveUser = true;
            userChanged = true;
            host.SetUser(text::Utf8ToAnsi(user), HostDataPath(user, data));
        } else if (a == "--active") {
            host.SetActive(v == "1");
        } else if (a == "--fail") {
            const auto eq = v.find('=');
            host.FailMethod(v.substr(0, eq),
                            MakeResult(static_cast<std::uint32_t>(*cmdline::Integer(v.substr(eq + 1), 0, 0xFFFFFFFFLL, 16))));
        } else if (a == "--event") {
            std::vector<std::string> eventValues(values.begin() + 1, values.end());
            if (eventValues.empty() && (v == "OpenUserFile" || v == "CloseUserFile"))
                eventValues = {user, text::AnsiToUtf8(HostDataPath(user, data))};
            status = FireEvent(host, v, eventValues);
        } else if (a == "--command") {
            status = Command(host, static_cast<std::int32_t>(*cmdline::Integer(v, 0, 0x7FFFFFFF)));
        } else if (a == "--properties") {
            HRESULT hr = host.ShowProperties();
            Print("properties", ResultText(hr));
        } else if (a == "--remove-site") {
            Print("remove-site", ResultText(host.RemoveSite()));
        }
        if (status != 0) break;
    }
    if (status == 0) status = settleUser();
    if (args.Has("--trace"))
        for (const std::string& line : host.CallLog()) Print("call", line);
    if (status != 0) return status;
    ui::ActionDriver driver(std::cout, std::cerr);
    if (!driver.parse(args.rest())) return Usage(driver.error());
    int rc = driver.run(app);
    host.DestroyControl();
    return rc;
}

}  // namespace

int main(int argc, char** argv) { return Program().Run([&] { return Run(argc, argv); }); }
