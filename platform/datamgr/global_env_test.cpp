/*
 * Checks the reference counts behind object handles and the life of the data manager in an
 * installed environment. A counting stub exposes each AddRef and Release as a number, and a real
 * CDataMgr covers the global path.
 */
#include "platform/datamgr/global_env.h"

#include <gtest/gtest.h>

#include "platform/datamgr/data_mgr.h"

namespace {

// Lives on the stack: the count starts at 1 for the test itself, and Release does not delete at 0.
class Counted : public win::IUnknown {
public:
    win::HRESULT QueryInterface(const win::IID&, void**) override { return win::E_FAIL; }
    win::ULONG AddRef() override { return ++count; }
    win::ULONG Release() override { return --count; }
    win::ULONG count = 1;
};

TEST(CGlobalEnv, HandlesKeepAReferenceUntilReleased) {
    CGlobalEnv env;
    Counted a, b;
    const win::LPARAM ha = env.CreateObjectHandle(&a);
    const win::LPARAM hb = env.CreateObjectHandle(&b);
    EXPECT_NE(ha, 0);
    EXPECT_NE(ha, hb);
    EXPECT_EQ(env.CreateObjectHandle(nullptr), 0);
    // One reference is the test's, one the handle's; the query below makes it 3.
    EXPECT_EQ(a.count, 2u);

    win::IUnknown* got = env.QueryObjectHandle(ha);
    EXPECT_EQ(got, &a);
    EXPECT_EQ(a.count, 3u);
    got->Release();

    EXPECT_TRUE(env.ReleaseObjectHandle(ha));
    EXPECT_FALSE(env.ReleaseObjectHandle(ha));
    EXPECT_EQ(env.QueryObjectHandle(ha), nullptr);
    EXPECT_EQ(a.count, 1u);

    // The handle of a is already gone, so just b's is left to drop.
    EXPECT_EQ(env.ReleaseAllObjectHandles(), 1u);
    EXPECT_EQ(b.count, 1u);
    EXPECT_EQ(env.ObjectHandleCount(), 0u);
}

TEST(CGlobalEnv, HoldsTheDataManagerForPlugIns) {
    // Needs a process in which no environment is installed, hence the reset to null at the end.
    EXPECT_EQ(CGlobalEnv::GetGlobalEnv(), nullptr);
    auto env = std::make_shared<CGlobalEnv>();
    CGlobalEnv::SetGlobalEnv(env);
    auto* mgr = new CDataMgr;
    env->SetDataMgr(mgr);
    mgr->Release();  // the environment's reference keeps it

    win::IUnknown* held = CGlobalEnv::GetGlobalEnv()->GetDataMgr();
    ASSERT_NE(held, nullptr);
    EXPECT_NE(dynamic_cast<CDataMgr*>(held), nullptr);
    held->Release();

    env->SetDataMgr(nullptr);  // frees the data manager
    EXPECT_EQ(env->GetDataMgr(), nullptr);
    CGlobalEnv::SetGlobalEnv(nullptr);
    EXPECT_EQ(CGlobalEnv::GetGlobalEnv(), nullptr);
}

}  // namespace
