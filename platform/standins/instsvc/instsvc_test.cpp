/*
 * Tests the installer services through CoCreateInstance on an installed root, calling both the
 * interface and its dispatch side. Each test starts from install::Ensure(), with the call log
 * cleared. The tests check the record read back, reinstall rules, injected faults and what the
 * caller receives when the server file or registration is gone.
 */
#include "platform/standins/instsvc/instsvc.h"

#include <gtest/gtest.h>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/text/text.h"
#include "platform/desktop/com/ole.h"
#include "platform/desktop/registry/registry.h"
#include "platform/standins/install/install.h"
#include "platform/standins/pictoreg/pictoreg.h"

namespace orvo::instsvc {
namespace {

using namespace com;

class InstallerServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        install::Ensure();
        ClearCallLogForTesting();
    }
    // The pointer is adopted even when creation fails, so out then holds null and a retry replaces
    // it cleanly.
    HRESULT Create(ComPtr<IInstallerServices>& out) {
        IInstallerServices* p = nullptr;
        HRESULT hr = CoCreateInstance(CLSID_InstallerServices, nullptr, CLSCTX_INPROC_SERVER, IInstallerServices::kIid,
                                      reinterpret_cast<void**>(&p));
        out = ComPtr<IInstallerServices>::Adopt(p);
        return hr;
    }
    // Takes ownership of the BSTR so it is freed after conversion.
    static std::string Text(BSTR s) {
        Bstr owned = Bstr::Adopt(s);
        return AnsiOf(owned.get());
    }
};

TEST_F(InstallerServicesTest, AFreshRootAnswersItsInstallFolderAndVersionByBothWays) {
    ComPtr<IInstallerServices> svc;
    ASSERT_EQ(Create(svc), S_OK);
    BSTR s = nullptr;
    ASSERT_EQ(svc->GetDesktopLocation(&s), S_OK);
    EXPECT_EQ(Text(s), text::Utf8ToAnsi(root::DesktopFolder()));
    ASSERT_EQ(svc->GetDesktopVersion(&s), S_OK);
    EXPECT_EQ(Text(s), "4.1");

    // The dual interface's dispatch side gives the same.
    ComPtr<IDispatch> disp;
    ASSERT_EQ(QueryTo(svc.get(), disp), S_OK);
    DISPPARAMS none{};
    VARIANT v;
    ASSERT_EQ(disp->Invoke(kDispidDesktopVersion, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr),
              S_OK);
    ASSERT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(AnsiOf(v.bstrVal), "4.1");
    VariantClear(&v);
    // An unknown dispid is rejected before the log is touched, so the log below gains no entry for
    // it.
    EXPECT_EQ(disp->Invoke(3, GUID_NULL, 0, DISPATCH_METHOD, &none, &v, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
    // The dispatch call adds a second GetDesktopVersion, because Invoke goes through the interface
    // method.
    EXPECT_EQ(CallLogForTesting(), (std::vector<std::string>{"CreateInstance", "GetDesktopLocation",
                                                             "GetDesktopVersion", "GetDesktopVersion"}));
}

TEST_F(InstallerServicesTest, MissingRecordValuesReadEmptyAndAReinstallReplacesThem) {
    ASSERT_TRUE(registry::DeleteValue(registry::Hive::LocalMachine, pictoreg::kDesktopKey, kVersionTextValue));
    ComPtr<IInstallerServices> svc;
    ASSERT_EQ(Create(svc), S_OK);
    BSTR s = nullptr;
    ASSERT_EQ(svc->GetDesktopVersion(&s), S_OK);
    EXPECT_EQ(Text(s), "");
    // replace is false, but the value is missing, so "5.0" is written.
    RegisterSuite(root::DesktopFolder(), "5.0", false);
    ASSERT_EQ(svc->GetDesktopVersion(&s), S_OK);
    EXPECT_EQ(Text(s), "5.0");
    RegisterSuite(root::DesktopFolder(), "3.5", false);  // kept
    ASSERT_EQ(svc->GetDesktopVersion(&s), S_OK);
    EXPECT_EQ(Text(s), "5.0");
    RegisterSuite(root::DesktopFolder(), "3.5", true);
    ASSERT_EQ(svc->GetDesktopVersion(&s), S_OK);
    EXPECT_EQ(Text(s), "3.5");
}

TEST_F(InstallerServicesTest, FailuresReachTheCallerAsResultsWithErrorInformation) {
    ComPtr<IInstallerServices> svc;
    // Fails the very next logged call, which is the factory's CreateInstance.
    FailNextCallForTesting(Fault::kCreate);
    EXPECT_EQ(Create(svc), E_OUTOFMEMORY);

    ASSERT_EQ(Create(svc), S_OK);
    FailNextCallForTesting(Fault::kGetter);
    BSTR s = nullptr;
    EXPECT_EQ(svc->GetDesktopLocation(&s), E_FAIL);
    // A failed getter leaves the out pointer null.
    EXPECT_EQ(s, nullptr);
    IErrorInfo* info = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    EXPECT_EQ(ComError(E_FAIL, ComPtr<IErrorInfo>::Adopt(info)).description(), kGetterFailure);

    // Armed before QueryTo, which is not a logged call, so the fault hits the Invoke below.
    FailNextCallForTesting(Fault::kGetter);
    ComPtr<IDispatch> disp;
    ASSERT_EQ(QueryTo(svc.get(), disp), S_OK);
    DISPPARAMS none{};
    EXCEPINFO excep;
    VARIANT v;
    EXPECT_EQ(disp->Invoke(kDispidDesktopLocation, GUID_NULL, 0, DISPATCH_METHOD, &none, &v, &excep, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(AnsiOf(excep.bstrDescription), kGetterFailure);
    ClearExcepInfo(&excep);

    svc = {};
    // The server's file gone: the suite is not installed.
    ASSERT_TRUE(files::DeleteFile(text::JoinPath(root::DesktopFolder(), kServerName)));
    // With the placeholder file gone, creation fails even though the class keys remain.
    EXPECT_EQ(Create(svc), CO_E_DLLNOTFOUND);
    // The reinstall writes the missing placeholder again, so creation succeeds.
    RegisterSuite(root::DesktopFolder(), "4.1", false);
    EXPECT_EQ(Create(svc), S_OK);
    svc = {};
    UnregisterServer();
    // Without the class keys, creation fails before any server is loaded.
    EXPECT_EQ(Create(svc), REGDB_E_CLASSNOTREG);
}

}  // namespace
}  // namespace orvo::instsvc
