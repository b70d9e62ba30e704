/*
 * Looks up the DPI functions by name, as a program would at run time, and checks that only the
 * first awareness request succeeds. The awareness and the set of entry points belong to the whole
 * process, so the second test resets them before each case and restores the full set at the end.
 */
#include "platform/win/modules.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/win/system.h"

using namespace win;

TEST(Modules, DpiAwarenessIsFoundByNameAndSetOnce) {
    // The upper-case spelling checks that module names match regardless of case.
    HMODULE user32 = GetModuleHandleW(L"USER32.DLL");
    ASSERT_NE(user32, nullptr);
    using SetContext = BOOL (*)(DPI_AWARENESS_CONTEXT);
    auto set = reinterpret_cast<SetContext>(GetProcAddress(user32, "SetProcessDpiAwarenessContext"));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(GetProcAddress(user32, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(LoadLibraryW(L"missing.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

    EXPECT_TRUE(set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
    EXPECT_STREQ(desktop::ProcessDpiAwareness().how, "context");
    EXPECT_EQ(desktop::ProcessDpiAwareness().value, -4);
    // Once set, the fallbacks fail.
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    using SetAwareness = HRESULT (*)(int);
    auto fallback = reinterpret_cast<SetAwareness>(GetProcAddress(shcore, "SetProcessDpiAwareness"));
    ASSERT_NE(fallback, nullptr);
    // A refused HRESULT is negative, unlike the FALSE of the BOOL calls.
    EXPECT_LT(fallback(PROCESS_PER_MONITOR_DPI_AWARE), 0);
    EXPECT_TRUE(FreeLibrary(shcore));
    EXPECT_FALSE(SetProcessDPIAware());
    INITCOMMONCONTROLSEX icc;
    icc.dwICC = ICC_WIN95_CLASSES;
    EXPECT_TRUE(InitCommonControlsEx(&icc));
}

// The programs' chain: the per-monitor context, else shcore's call, else the legacy call.
const char* SetBestDpiAwareness() {
    using SetContext = BOOL (*)(DPI_AWARENESS_CONTEXT);
    using SetAwareness = HRESULT (*)(int);
    using SetAware = BOOL (*)();
    auto context = reinterpret_cast<SetContext>(GetProcAddress(GetModuleHandleW(L"user32.dll"),
                                                               "SetProcessDpiAwarenessContext"));
    // An export that is present can still refuse, so both the pointer and the result decide
    // whether to go on.
    if (context && context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return "context";
    if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
        auto awareness = reinterpret_cast<SetAwareness>(GetProcAddress(shcore, "SetProcessDpiAwareness"));
        // S_OK is zero, so success is tested by sign, not by truth.
        const bool done = awareness && awareness(PROCESS_PER_MONITOR_DPI_AWARE) >= 0;
        FreeLibrary(shcore);
        if (done) return "shcore";
    }
    auto legacy = reinterpret_cast<SetAware>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDPIAware"));
    return legacy && legacy() ? "legacy" : "none";
}

TEST(Modules, DpiEntryPointsCanBeMissingForTheFallbacks) {
    struct Case {
        desktop::DpiEntryPoints present;
        const char* taken;
    };
    // The last case lacks only shcore.dll, which the chain never gets to because the context call
    // succeeds first.
    const Case cases[] = {
        {{true, true}, "context"},
        {{false, true}, "shcore"},
        {{false, false}, "legacy"},
        {{true, false}, "context"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taken);
        // Also forgets the awareness of the previous case; otherwise the second case would find it
        // taken and end at "none".
        desktop::SetDpiEntryPoints(c.present);
        EXPECT_STREQ(SetBestDpiAwareness(), c.taken);
        EXPECT_STREQ(desktop::ProcessDpiAwareness().how, c.taken);
    }
    desktop::SetDpiEntryPoints({});
    EXPECT_NE(LoadLibraryW(L"shcore.dll"), nullptr);
}
