// orvo-desktop: the desktop suite's main program as a host of extension
// modules, run from the command line. It installs a module, creates its
// control in the "Mervi Desktop" window, fires the host's events at it and
// prints what came back as name=value lines, then runs the house actions
// (--dump and the rest) on the window.
//
//   orvo-desktop [options] [house actions]
//     --install FILE      registers the module (its four exports must be
//                         there) and copies its language library
//                         (<name>lang.so beside it) to the suite's language
//                         folder
//     --unregister FILE   unregisters it
//     --module PROGID     creates the module's control (a ProgID or "{clsid}")
//     --user NAME         the current user (--data PATH: the data file)
//     --active 0|1        whether the module is the host's active one
//     --fail METHOD=HR    that host method fails with HR (hex) from now on
//     --event NAME ARG... fires an event; out values print as NAME.param=v
//     --command ID        UpdateCommand, then ExecuteCommand when enabled
//     --properties        the "Properties" verb
//     --remove-site       sets a null client site
//     --trace             prints the host's call log (call=...)
// Exit status: 0 done, 1 a step failed, 2 bad command line.
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/ole.h"
#include "platform/files/files.h"
#include "platform/loader/loader.h"
#include "platform/suite/desktophost/desktophost.h"
#include "platform/suite/install/install.h"
#include "platform/suite/orvoui/orvoui.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "platform/ui/form.h"
#include "platform/uistate/uistate.h"

namespace {

using namespace orvo;
using namespace orvo::com;

int Usage(const std::string& why) {
    std::fprintf(stderr,
                 "orvo-desktop: %s\n"
                 "usage: orvo-desktop [--install FILE] [--unregister FILE] [--module PROGID] [--user NAME]\n"
                 "       [--data PATH] [--active 0|1] [--fail METHOD=HRESULT] [--event NAME ARG...]\n"
                 "       [--command ID] [--properties] [--remove-site] [--trace] [house actions]\n",
                 why.c_str());
    return 2;
}

void Print(const std::string& name, const std::string& value) {
    std::printf("%s=%s\n", name.c_str(), text::AnsiToUtf8(value).c_str());
}

std::optional<long long> Number(const std::string& s, int base = 10) {
    try {
        std::size_t used = 0;
        long long v = std::stoll(s, &used, base);
        if (used != s.size()) return std::nullopt;
        return v;
    } catch (const std::exception&) {
        return std::nullopt;
    }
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
        std::fprintf(stderr, "orvo-desktop: %s; nothing registered\n", why.c_str());
        return 1;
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
                std::fprintf(stderr, "orvo-desktop: cannot copy %s to %s\n", lang.c_str(), folder.c_str());
                (void)loader::FreeLibrary(m);  // loaded above; the failure is reported
                return 1;
            }
            Print("language", to);
        }
    }
    (void)loader::FreeLibrary(m);  // loaded above: a handle the loader knows
    return SUCCEEDED(hr) ? 0 : 1;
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

bool IsOption(const std::string& s) { return s.rfind("--", 0) == 0; }

int Run(int argc, char** argv) {
    // A new data root gets the suite's default installation (its install
    // folder and registration) before the host reads them.
    install::Ensure();
    ui::Application app;
    app.setTitle("Mervi Desktop");
    if (FAILED(desktophost::RegisterTypeLibraries())) {
        std::fprintf(stderr, "orvo-desktop: cannot register the host's type libraries\n");
        return 1;
    }
    desktophost::DesktopHost host;
    app.setMainForm(static_cast<ui::Form*>(uistate::WindowOfHandle(host.MainWindow())));
    std::vector<std::string> rest;
    std::string user, data;
    bool haveUser = false, trace = false;
    int status = 0;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size() && status == 0; ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (a == "--install" || a == "--unregister") {
            auto f = value();
            if (!f) return Usage(a + " needs a file");
            status = Install(*f, a == "--install");
        } else if (a == "--module") {
            auto p = value();
            if (!p) return Usage("--module needs a ProgID");
            if (haveUser) host.SetUser(text::Utf8ToAnsi(user), text::Utf8ToAnsi(data));
            HRESULT hr = host.CreateControl(text::Utf8ToAnsi(*p));
            Print("create", ResultText(hr));
            if (FAILED(hr)) status = 1;
        } else if (a == "--user" || a == "--data") {
            auto v = value();
            if (!v) return Usage(a + " needs a value");
            (a == "--user" ? user : data) = *v;
            haveUser = true;
            host.SetUser(text::Utf8ToAnsi(user), text::Utf8ToAnsi(data));
        } else if (a == "--active") {
            auto v = value();
            if (!v || (*v != "0" && *v != "1")) return Usage("--active takes 0 or 1");
            host.SetActive(*v == "1");
        } else if (a == "--fail") {
            auto v = value();
            auto eq = v ? v->find('=') : std::string::npos;
            auto hr = eq != std::string::npos ? Number(v->substr(eq + 1), 16) : std::nullopt;
            if (!hr || *hr < 0 || *hr > 0xFFFFFFFFLL) return Usage("--fail takes METHOD=HRESULT (hex)");
            host.FailMethod(v->substr(0, eq), MakeResult(static_cast<std::uint32_t>(*hr)));
        } else if (a == "--event") {
            auto name = value();
            if (!name) return Usage("--event needs a name");
            std::vector<std::string> values;
            while (i + 1 < args.size() && !IsOption(args[i + 1])) values.push_back(args[++i]);
            status = FireEvent(host, *name, values);
        } else if (a == "--command") {
            auto v = value();
            auto id = v ? Number(*v) : std::nullopt;
            if (!id || *id < 0 || *id > 0x7FFFFFFF) return Usage("--command needs a number");
            status = Command(host, static_cast<std::int32_t>(*id));
        } else if (a == "--properties") {
            HRESULT hr = host.ShowProperties();
            Print("properties", ResultText(hr));
        } else if (a == "--remove-site") {
            Print("remove-site", ResultText(host.RemoveSite()));
        } else if (a == "--trace") {
            trace = true;
        } else {
            rest.push_back(a);
        }
    }
    if (trace)
        for (const std::string& line : host.CallLog()) Print("call", line);
    if (status != 0) return status;
    ui::ActionDriver driver(std::cout, std::cerr);
    if (!driver.parse(rest)) return Usage(driver.error());
    int rc = driver.run(app);
    host.DestroyControl();
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvo-desktop: %s\n", e.what());
        return 1;
    }
}
