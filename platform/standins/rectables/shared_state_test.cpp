// The library is one state per process: a module that links it (loaded with
// dlopen, as a host loads a conduit) and the host's own code share its call
// log, fault switches and counters.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/base/testing/testing.h"
#include "platform/standins/rectables/expense_table.h"
#include "platform/standins/rectables/rectables.h"

namespace orvo::rectables {
namespace {

class Module {
public:
    Module() : handle_(dlopen(RECTABLES_TEST_MODULE, RTLD_NOW | RTLD_LOCAL)) {}
    ~Module() {
        if (handle_) dlclose(handle_);
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    template <typename F>
    F* Get(const char* name) const {
        return handle_ ? reinterpret_cast<F*>(dlsym(handle_, name)) : nullptr;
    }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    void* handle_;
};

TEST(SharedState, AHostAndTheModuleItLoadsShareOneLibraryState) {
    ResetForTesting();
    testing::ScratchDir dir("shared");
    const std::string path = (dir.path() / "Expense.dat").string();
    Module module;
    ASSERT_TRUE(module) << dlerror();
    auto* openAndSave = module.Get<int(const char*)>("ModuleOpenAndSave");
    auto* depth = module.Get<int()>("ModuleYieldDepth");
    ASSERT_NE(openAndSave, nullptr);
    ASSERT_NE(depth, nullptr);

    // The host's bracket is seen inside the module.
    basetable_DisableYield(1);
    EXPECT_EQ(depth(), 1);

    ASSERT_EQ(openAndSave(path.c_str()), kOk);
    EXPECT_EQ(InitCountForTesting(), 1);
    EXPECT_EQ(CallLogForTesting(),
              (std::vector<std::string>{"basetable_DisableYield 1", "InitTables5DLL", "basetable_DisableYield 1",
                                        "OpenFrom " + path + " 0", "AppendBlankRecord CExpenseTable", "SaveTo " + path,
                                        "basetable_DisableYield 0"}));
    basetable_DisableYield(0);
    EXPECT_EQ(depth(), 0);

    // A fault set by the host fires inside the module, and the module's file
    // is the host's.
    FailNextCallForTesting(FaultOp::SaveTo, kErrWriteFailure);
    EXPECT_EQ(openAndSave(path.c_str()), kErrWriteFailure);
    CExpenseTable host;
    ASSERT_EQ(host.OpenFrom(path, 0), kOk);
    EXPECT_EQ(host.GetRecordCount(), 1);
    ResetForTesting();
}

}  // namespace
}  // namespace orvo::rectables
