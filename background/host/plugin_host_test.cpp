// The plug-in as the main client meets it: the built library loaded with dlopen, its component
// object taken by class id, its exports called.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "background/gif_manager.h"
#include "background/gif_window_testing.h"
#include "platform/win/input.h"

namespace {

using namespace gif_testing;
using testing_support::ManualClock;
using testing_support::TempProgramFolder;
namespace desktop = win::desktop;

using GetClassObjectFn = win::HRESULT (*)(win::IUnknown**, const wchar_t*);
using PlainFn = win::INT (*)();
using GetGifPlayerHwndFn = win::HWND (*)(std::vector<AdvInfoParas>, win::HWND);
using GetBackGroundHwndFn = win::HWND (*)(const char*, const char*);

// Shares one loaded library across the suite but looks the exports up again for each test. A
// window that a test adds to started_ gets its thread ended in TearDown, also when an ASSERT has
// left the test body early.
class PluginHostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // RTLD_NOW makes a symbol the library cannot resolve fail here, not at its first call.
        // RTLD_LOCAL keeps the library's names out of the global scope, so the tests reach it
        // through the dlsym pointers.
        module_ = dlopen(VESK_BACKGROUND_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
    }
    void SetUp() override {
        // Stops before the lookups: with glibc a null handle is RTLD_DEFAULT, and dlsym would
        // search the whole process instead of the plug-in.
        ASSERT_NE(module_, nullptr);
        desktop::Reset();
        CopyClosePicture(folder_);
        // Parks the cursor far from the windows, which open at (0, 0), so that none starts under
        // it.
        desktop::MoveCursor(1500, 900);
        getClassObject_ = Symbol<GetClassObjectFn>("GetClassObject");
        init_ = Symbol<PlainFn>("Init");
        release_ = Symbol<PlainFn>("Release");
        // These two exports have C++ linkage, so the lookup needs the mangled name, which encodes
        // the parameter types. Changing a parameter type or its namespace changes the name, and
        // the lookup then yields null.
        getGifPlayerHwnd_ = Symbol<GetGifPlayerHwndFn>("_Z16GetGifPlayerHwndSt6vectorI12AdvInfoParasSaIS0_EEN3win4HWNDE");
        getBackGroundHwnd_ = Symbol<GetBackGroundHwndFn>("_Z17GetBackGroundHwndPKcS0_");
    }
    void TearDown() override {
        for (win::HWND hwnd : started_) EndWindowThread(hwnd);
    }
    template <class F>
    F Symbol(const char* name) {
        void* p = dlsym(module_, name);
        // EXPECT, because ASSERT returns without a value and cannot be used in a function that
        // returns one.
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<F>(p);
    }
    IGifManager* Manager() {
        win::IUnknown* object = nullptr;
        EXPECT_EQ(getClassObject_(&object, L"{gifplayer}"), win::S_OK);
        // The cast is unchecked and relies on the class id standing for a gif manager. The caller
        // owns the reference and has to release it.
        return static_cast<IGifManager*>(object);
    }

    static void* module_;
    TempProgramFolder folder_;
    ManualClock clock_;
    GetClassObjectFn getClassObject_ = nullptr;
    PlainFn init_ = nullptr, release_ = nullptr;
    GetGifPlayerHwndFn getGifPlayerHwnd_ = nullptr;
    GetBackGroundHwndFn getBackGroundHwnd_ = nullptr;
    std::vector<win::HWND> started_;
};
void* PluginHostTest::module_ = nullptr;

TEST_F(PluginHostTest, TheClassObjectIsHandedOutOnlyForItsExactIdAndAnEmptySlot) {
    win::IUnknown* held = Manager();
    struct Case {
        const char* name;
        bool nullOut;
        win::IUnknown* slot;
        const wchar_t* id;
    };
    const Case cases[] = {
        {"no out pointer", true, nullptr, L"{gifplayer}"}, {"slot already holds one", false, held, L"{gifplayer}"},
        {"no class id", false, nullptr, nullptr},          {"other letter case", false, nullptr, L"{GifPlayer}"},
        {"without braces", false, nullptr, L"gifplayer"},  {"longer", false, nullptr, L"{gifplayer}x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy for each case, so that a call that wrote to the slot would show up against
        // c.slot. A refused call must leave the slot as it was, whether null or held.
        win::IUnknown* slot = c.slot;
        EXPECT_EQ(getClassObject_(c.nullOut ? nullptr : &slot, c.id), win::E_FAIL);
        EXPECT_EQ(slot, c.slot);
    }
    IGifManager* second = Manager();
    // Every successful call makes a new object; there is no shared instance.
    EXPECT_NE(static_cast<win::IUnknown*>(second), held);
    // Each starts with one reference.
    EXPECT_EQ(second->AddRef(), 2u);
    EXPECT_EQ(second->Release(), 1u);
    void* self = nullptr;
    // The query adds a reference of its own: the count goes from 1 to 2 here, and the Release
    // after it brings it back to 1.
    EXPECT_EQ(second->QueryInterface(win::IID_IUnknown, &self), win::S_OK);
    // Both sides are compared as the IUnknown base, since a pointer to another base of the same
    // object could have a different address.
    EXPECT_EQ(self, static_cast<void*>(static_cast<win::IUnknown*>(second)));
    EXPECT_EQ(second->Release(), 1u);
    EXPECT_EQ(second->SetName(L"ads"), 1);
    EXPECT_STREQ(second->GetName(), L"ads");
    EXPECT_EQ(second->Release(), 0u);
    EXPECT_EQ(held->Release(), 0u);
}

TEST_F(PluginHostTest, InitAndReleaseDoNothingInAnyOrder) {
    // Starts with a release that no init came before and repeats both calls, so neither may depend
    // on a count or on earlier setup.
    for (PlainFn f : {release_, init_, init_, release_, release_}) EXPECT_EQ(f(), 0);
}

TEST_F(PluginHostTest, TheObjectAndTheExportsStartWindowsThatReportThroughTheRecords) {
    EventLog log;
    win::HWND window;
    AdvInfoParas advert;
    advert.imagePath = folder_.Write("ad.gif", Picture()).wstring();
    advert.displayKey = L"host";
    advert.extra1 = L"x1";
    // Passes the address because the handle does not exist yet; the callback reads window when an
    // event arrives, after the assignment below.
    advert.eventCallback = log.Callback(&window);
    AdvInfoParas silent = advert;
    silent.eventCallback = nullptr;

    IGifManager* manager = Manager();
    window = manager->GetGifPlayerHwnd({advert}, win::HWND());
    ASSERT_TRUE(window);
    started_.push_back(window);
    manager->Reserved();
    Show(window);
    // The middle of the 56 x 79 window, clear of its edges.
    desktop::ClickAt(28, 40);
    ASSERT_EQ(log.Codes(), std::vector<int>{AdvEvent_Clicked});
    EXPECT_EQ(log.Events()[0].extra1, L"x1");
    // Ends the thread while log and window, which its callback points to, still exist. It also
    // hides the window, so the next click at the same point meets the second one.
    EndWindowThread(window);

    const win::HWND quiet = getGifPlayerHwnd_({silent}, win::HWND());
    ASSERT_TRUE(quiet);
    started_.push_back(quiet);
    Show(quiet);
    desktop::ClickAt(28, 40);
    // The same click on an advert without a callback adds no record, so the count stays at 1.
    EXPECT_EQ(log.Codes().size(), 1u);

    const win::HWND background = getBackGroundHwnd_("", "");
    ASSERT_TRUE(background);
    started_.push_back(background);
    // No Show call came before this: the background window is already visible when the export
    // returns.
    EXPECT_TRUE(win::IsWindowVisible(background));
    // The count reaches 0 although windows were started through the object, so they keep no
    // reference to it.
    EXPECT_EQ(manager->Release(), 0u);
}

}  // namespace
