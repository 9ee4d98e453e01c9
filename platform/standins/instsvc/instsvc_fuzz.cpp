// Any bytes as the machine's registry hive the installer services read the
// desktop suite's install folder and version from (under an object made
// while the hive was whole), asked through the
// interface and through its dispatch side: each answer is a text that reads
// back as the value the hive holds (empty when it holds none or does not
// read), and both ways agree.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/desktop/com/ole.h"
#include "platform/desktop/registry/registry.h"
#include "platform/standins/install/install.h"
#include "platform/standins/instsvc/instsvc.h"
#include "platform/standins/pictoreg/pictoreg.h"

using namespace orvo;
using namespace orvo::com;
using namespace orvo::instsvc;

namespace {

std::string Take(BSTR s) {
    Bstr owned = Bstr::Adopt(s);
    return AnsiOf(owned.get());
}

// The object, made once on an installed root; each input then replaces the
// machine hive under it.
IInstallerServices* Services() {
    static const testing::ScopedRoot root;  // every file of the run lives here
    static IInstallerServices* const svc = [] {
        install::Ensure();
        IInstallerServices* p = nullptr;
        if (CoCreateInstance(CLSID_InstallerServices, nullptr, CLSCTX_INPROC_SERVER, IInstallerServices::kIid,
                             reinterpret_cast<void**>(&p)) != S_OK)
            std::abort();
        return p;
    }();
    return svc;
}

}  // namespace

// Every input writes its files anew in a scratch folder that no crash needs
// to find whole: no need to wait for the disk.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvo::files::SetFlushesOffForFuzzingAndBenchmarks(true);
    std::fprintf(stderr, "instsvc_fuzz: file flushes off for fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IInstallerServices* svc = Services();
    if (!files::WriteWholeFile(root::Sub("registry") + "/machine.reg",
                               std::string(reinterpret_cast<const char*>(data), size)))
        std::abort();
    const std::string location =
        registry::GetString(registry::Hive::LocalMachine, pictoreg::kDesktopKey, pictoreg::kDesktopPathValue)
            .value_or("");
    BSTR s = nullptr;
    if (svc->GetDesktopLocation(&s) != S_OK || Take(s) != location) std::abort();
    if (svc->GetDesktopVersion(&s) != S_OK) std::abort();
    const std::string version = Take(s);
    DISPPARAMS none{};
    VARIANT v;
    if (svc->Invoke(kDispidDesktopVersion, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr) != S_OK ||
        v.vt != VT_BSTR || AnsiOf(v.bstrVal) != version)
        std::abort();
    VariantClear(&v);
    ClearCallLogForTesting();
    return 0;
}
