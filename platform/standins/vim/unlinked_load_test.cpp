// A program that does not link the VIM library (as the mail host does not)
// finds it through the loader and binds it by ordinal, also after it was
// unloaded and loaded again.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/desktop/loader/loader.h"
#include "platform/standins/install/install.h"
#include "platform/standins/vim/vim_api.h"

namespace orvo::vim {
namespace {

TEST(VimUnlinked, LoadsThroughTheLoaderAndBindsByOrdinal) {
    install::Ensure();
    ASSERT_EQ(::dlopen("libPostlink32.so", RTLD_NOW | RTLD_NOLOAD), nullptr) << "this program must not link it";
    for (int round = 0; round < 2; ++round) {
        const loader::Module m = loader::LoadLibrary(kLibraryName);
        ASSERT_NE(m, loader::kNoModule) << round;
        auto start = loader::GetProc<VimInitializeFn>(m, vimord::kInitialize);
        auto capability = loader::GetProc<VimQueryCapabilityFn>(m, vimord::kQueryCapability);
        auto end = loader::GetProc<VimTerminateFn>(m, vimord::kTerminate);
        ASSERT_TRUE(start && capability && end);
        EXPECT_EQ(start(), vimstatus::kSuccess);
        std::int32_t version = 0;
        EXPECT_EQ(capability(vimval::kCapabilityVersion, 4, &version), vimstatus::kSuccess);
        EXPECT_EQ(version, vimval::kVersion);
        EXPECT_EQ(end(), vimstatus::kSuccess);
        EXPECT_EQ(end(), vimstatus::kNotStarted);
        ASSERT_TRUE(loader::FreeLibrary(m));
    }
}

}  // namespace
}  // namespace orvo::vim
