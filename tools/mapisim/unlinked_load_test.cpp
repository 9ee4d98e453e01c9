// A program that does not link the messaging library (as the mail host
// does not) finds it by name once mapisim installed it, binds its entry
// points by name and ordinal, and calls them.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/desktop/loader/loader.h"
#include "platform/standins/mapi/mapi_defs.h"

namespace orvo::mapi {
namespace {

TEST(MapiUnlinked, InstalledByTheToolTheLibraryLoadsByNameAndAnswers) {
    EXPECT_EQ(loader::LoadLibrary(kMapiLibrary), loader::kNoModule);
    EXPECT_EQ(files::GetLastError(), 126u);
    std::string out;
    ASSERT_EQ(testing::RunCommand(std::string("'") + MAPISIM_PROGRAM + "' install 2>&1", &out), 0) << out;
    ASSERT_EQ(testing::RunCommand(std::string("'") + MAPISIM_PROGRAM + "' add-profile Work 2>&1", &out), 0) << out;
    loader::Module m = loader::LoadLibrary(kMapiLibrary);
    ASSERT_NE(m, loader::kNoModule);
    auto init = loader::GetProc<LPMAPIINITIALIZE>(m, kMAPIInitialize);
    auto uninit = loader::GetProc<LPMAPIUNINITIALIZE>(m, kMAPIUninitialize);
    auto logon = loader::GetProc<LPMAPILOGONEX>(m, kMAPILogonEx);
    auto queryAll = loader::GetProc<LPHRQUERYALLROWS>(m, kHrQueryAllRowsOrdinal);
    auto freeRows = loader::GetProc<LPFREEPROWS>(m, kFreeProwsOrdinal);
    ASSERT_TRUE(init && uninit && logon && queryAll && freeRows);
    ASSERT_EQ(init(nullptr), S_OK);
    LPMAPISESSION session = nullptr;
    std::string work = "Work";
    ASSERT_EQ(logon(0, work.data(), nullptr, 0x1012, &session), S_OK);
    LPMAPITABLE table = nullptr;
    ASSERT_EQ(session->GetMsgStoresTable(0, &table), S_OK);
    LPSRowSet rows = nullptr;
    ASSERT_EQ(queryAll(table, nullptr, nullptr, nullptr, 0, &rows), S_OK);
    EXPECT_EQ(rows->cRows, 1u);
    freeRows(rows);
    table->Release();
    session->Release();
    uninit();
    EXPECT_TRUE(loader::FreeLibrary(m));
}

}  // namespace
}  // namespace orvo::mapi
