/*
 * Tests the lifetime and naming rules of CUnknown through Probe, whose destructor sets a caller's
 * flag so that a test can see the deletion. Heap objects end through Release; the ones on the
 * stack never get a Release, because a count reaching 0 would delete them.
 */
#include "common/component_base.h"

#include <gtest/gtest.h>

namespace {

class Probe : public CUnknown {
public:
    explicit Probe(bool* destroyed) : destroyed_(destroyed) {}
    ~Probe() override { *destroyed_ = true; }

private:
    // Belongs to the test and must outlive the object, since the destructor writes through it.
    bool* destroyed_;
};

TEST(ComponentBase, LastReleaseDeletesTheObject) {
    bool destroyed = false;
    // Creation takes no reference: the count starts at 0, so the first AddRef returns 1.
    auto* p = new Probe(&destroyed);
    EXPECT_EQ(p->AddRef(), 1u);
    EXPECT_EQ(p->AddRef(), 2u);
    EXPECT_EQ(p->Release(), 1u);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(p->Release(), 0u);
    EXPECT_TRUE(destroyed);
}

TEST(ComponentBase, QueryInterfaceServesOnlyIUnknown) {
    bool destroyed = false;
    auto* p = new Probe(&destroyed);
    p->AddRef();

    win::IID other = win::IID_IUnknown;
    // One flipped bit in the last byte is enough to make a different id.
    other.Data4[7] ^= 1;
    // A marker that is never dereferenced; it shows that a refused query leaves the pointer alone.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(p->QueryInterface(other, &out), win::E_FAIL);
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1));

    EXPECT_EQ(p->QueryInterface(win::IID_IUnknown, &out), win::S_OK);
    EXPECT_EQ(out, static_cast<win::IUnknown*>(p));
    win::IUnknown* self = nullptr;
    EXPECT_EQ(p->QuerySelf(&self), win::S_OK);
    EXPECT_EQ(self, p);
    // One reference of the creator, one from QueryInterface, one from QuerySelf.
    EXPECT_EQ(p->Release(), 2u);
    EXPECT_EQ(p->Release(), 1u);
    EXPECT_EQ(p->Release(), 0u);
    EXPECT_TRUE(destroyed);
}

TEST(ComponentBase, SetNameRules) {
    bool destroyed = false;
    Probe p(&destroyed);
    EXPECT_EQ(p.SetName(nullptr), 1);
    EXPECT_EQ(p.GetName(), nullptr);

    EXPECT_EQ(p.SetName(L"alpha"), 1);
    const wchar_t* first = p.GetName();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, L"alpha");
    EXPECT_EQ(p.SetName(L"alpha"), 1);
    EXPECT_EQ(p.GetName(), first);  // an equal text keeps the first copy
    EXPECT_EQ(p.SetName(p.GetName()), 1);
    EXPECT_EQ(p.GetName(), first);
    EXPECT_EQ(p.SetName(nullptr), 1);
    EXPECT_STREQ(p.GetName(), L"alpha");

    // A text inside the current name is copied before the old name is freed.
    EXPECT_EQ(p.SetName(p.GetName() + 2), 1);
    EXPECT_STREQ(p.GetName(), L"pha");
}

TEST(ComponentBase, CopiesOwnTheirName) {
    bool destroyed = false;
    Probe a(&destroyed);
    a.SetName(L"source");
    {
        // The copy also takes the flag pointer, so a, b and c all report to the same flag.
        Probe b(a);
        EXPECT_STREQ(b.GetName(), L"source");
        EXPECT_NE(b.GetName(), a.GetName());
        Probe c(&destroyed);
        c = a;
        EXPECT_NE(c.GetName(), a.GetName());
        // A copy starts without references of its own.
        EXPECT_EQ(c.AddRef(), 1u);
    }
    // The destructors of b and c have run by now, and a's name must have survived them.
    EXPECT_STREQ(a.GetName(), L"source");
}

}  // namespace
