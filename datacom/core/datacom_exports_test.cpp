/*
 * Tests the plug-in's exported surface: the class object function, the result texts, the numeric
 * helpers and the reference counting of KeyboardItemInfo. The counting test keeps one reference of
 * its own to each object and checks the total after every copy, move and assignment. The other
 * tests compare tables of inputs, mostly values on either side of a limit, with the expected
 * results.
 */
#include "datacom/core/datacom_exports.h"

#include <gtest/gtest.h>

#include "datacom/core/exported_records.h"
#include "datacom/core/host_testing.h"

namespace {

using datacom_testing::TestHost;

TEST(DataComExports, GetClassObjectServesOnlyItsClassId) {
    TestHost host;
    win::IUnknown* out = nullptr;
    EXPECT_EQ(GetClassObject(nullptr, kDataComClassId), win::E_FAIL);
    EXPECT_EQ(GetClassObject(&out, nullptr), win::E_FAIL);
    // The same id in lower case, and below it with a trailing blank: only an exact match counts.
    EXPECT_EQ(GetClassObject(&out, L"{3f8a2c71-5b0e-4d9a-a6c3-71e0b5d294fe}"), win::E_FAIL);
    EXPECT_EQ(GetClassObject(&out, L"{3F8A2C71-5B0E-4D9A-A6C3-71E0B5D294FE} "), win::E_FAIL);
    EXPECT_EQ(out, nullptr);
    // The refused calls must not have started the registry.
    EXPECT_FALSE(QZSingleton<QZBusinessManager>::GetInstance()->IsActive());

    ASSERT_EQ(GetClassObject(&out, kDataComClassId), win::S_OK);
    ASSERT_NE(out, nullptr);
    win::IUnknown* held = out;
    EXPECT_EQ(GetClassObject(&out, kDataComClassId), win::E_FAIL);  // out already holds one
    EXPECT_EQ(out, held);
    EXPECT_TRUE(QZSingleton<QZBusinessManager>::GetInstance()->IsActive());

    win::IUnknown* second = nullptr;
    ASSERT_EQ(GetClassObject(&second, kDataComClassId), win::S_OK);
    EXPECT_NE(second, out);
    EXPECT_NE(dynamic_cast<DataComManager*>(second), nullptr);
    // Each comes with one reference: the next Release frees it.
    EXPECT_EQ(out->Release(), 0u);
    EXPECT_EQ(second->Release(), 0u);
}

TEST(DataComExports, InitReleaseAndErrorTexts) {
    EXPECT_EQ(Init(), 0);  // also without an environment
    EXPECT_EQ(Release(), 0);
    struct Case {
        int code;
        const wchar_t* text;
    };
    // Codes 4 and -1 lie just outside the known range and give an empty text, not null.
    const Case cases[] = {{0, L"成功"}, {1, L"失败"}, {2, L"网络连接已经断开"}, {3, L"等待服务端返回超时"},
                          {4, L""},     {-1, L""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(GetErrorDesc(c.code), c.text);
    }
}

TEST(DataComExports, ManagerCopiesOwnTheirName) {
    DataComManager a;
    a.SetName(L"datacom");
    DataComManager b(a);
    DataComManager c;
    c = a;
    // These compare pointers, not text: each copy must have its own buffer.
    EXPECT_NE(b.GetName(), a.GetName());
    EXPECT_NE(c.GetName(), a.GetName());
    EXPECT_STREQ(c.GetName(), L"datacom");
}

TEST(ExportedHelpers, Thresholds) {
    struct Case {
        double x;
        bool zero, positive, negative;
    };
    // The zero band excludes its limit: 0.000009 still counts as zero, while 0.00001 is already
    // positive and -0.00001 negative.
    const Case cases[] = {{0.0, true, false, false},       {0.000009, true, false, false},
                          {0.00001, false, true, false},   {-0.00001, false, false, true},
                          {-0.000009, true, false, false}, {3.5, false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(CDataComFun::IsZeroValue(c.x), c.zero);
        EXPECT_EQ(CDataComFun::IsPositive(c.x), c.positive);
        EXPECT_EQ(CDataComFun::IsNegative(c.x), c.negative);
    }
    // The loop below tries the direct neighbours 10, 12, 202 and 205, so a range check in place of
    // the exact values would fail.
    for (int type : {11, 203, 204}) EXPECT_TRUE(CDataComFun::IsQiQuan(static_cast<uint8_t>(type)));
    for (int type : {0, 10, 12, 202, 205, 255})
        EXPECT_FALSE(CDataComFun::IsQiQuan(static_cast<uint8_t>(type)));
    EXPECT_NEAR(CDataComFun::CalcZhangDie(10.256f, 10.0f, 2), 0.26f, 1e-5);  // both sides rounded first
    EXPECT_NEAR(CDataComFun::CalcZhangDie(10.254f, 10.0f, 2), 0.25f, 1e-5);
}

// The object's current count, read through AddRef and Release.
win::ULONG Refs(win::IUnknown* object) {
    object->AddRef();
    return object->Release();
}

TEST(ExportedRecords, KeyboardItemInfoCountsItsObject) {
    auto* obj = new CUnknown;
    auto* other = new CUnknown;
    // A new CUnknown starts at zero. The test's own references keep both objects alive after the
    // items are gone, so their counts can still be read.
    obj->AddRef();
    other->AddRef();
    // 0x10001 has a bit set above the low 16, so it shows the cut: 1 is left.
    const int market = 0x10001, kind = 7;
    const win::DWORD id = 42;
    {
        KeyboardItemInfo item(L"600000", nullptr, L"pfyh", market, kind, obj, id);
        EXPECT_EQ(item.code, L"600000");
        EXPECT_EQ(item.name, L"");
        EXPECT_EQ(item.market, 1);  // low 16 bits
        EXPECT_EQ(item.state, 255);
        EXPECT_EQ(item.sortIndex, 0);
        EXPECT_EQ(Refs(obj), 2u);

        KeyboardItemInfo copy(item);
        // One reference each for the test, `item` and `copy`.
        EXPECT_EQ(Refs(obj), 3u);
        KeyboardItemInfo moved(std::move(copy));
        EXPECT_EQ(copy.object, nullptr);
        // The move hands over the reference of `copy`, so the total stays at three.
        EXPECT_EQ(Refs(obj), 3u);

        KeyboardItemInfo assigned(L"x", L"y", L"z", market, kind, other, id);
        assigned = item;  // takes obj, drops other
        // Held by the test, `item`, `moved` and `assigned`. `other` is back to the test's single
        // reference.
        EXPECT_EQ(Refs(obj), 4u);
        EXPECT_EQ(Refs(other), 1u);
        assigned = item;  // the same object: no change
        EXPECT_EQ(Refs(obj), 4u);

        KeyboardItemInfo target(L"x", L"y", L"z", market, kind, other, id);
        target = std::move(moved);  // takes moved's reference, drops other
        // Still four: `target` has taken the place of `moved`.
        EXPECT_EQ(Refs(obj), 4u);
        EXPECT_EQ(Refs(other), 1u);
        EXPECT_EQ(moved.object, nullptr);

        // The base part carries code and id but no object or sort index, so those two start at
        // their defaults and no reference is added.
        KeyboardItemInfo fromBase(static_cast<const KeyboardItemInfoBase&>(item));
        EXPECT_EQ(fromBase.object, nullptr);
        EXPECT_EQ(fromBase.sortIndex, 0);
        EXPECT_EQ(fromBase.code, L"600000");
        EXPECT_EQ(fromBase.itemId, 42u);
    }
    // The items went out of scope and returned their references, which leaves the test's own.
    EXPECT_EQ(Refs(obj), 1u);
    obj->Release();
    other->Release();
    KeyboardItemInfo plain;
    EXPECT_EQ(plain.market, -1);
    EXPECT_EQ(plain.kind, -1);
    EXPECT_EQ(plain.itemId, 0xFFFFFFFFu);
}

}  // namespace
