/*
 * Two threads each write 100 keys to their own section of one INI file, and all 200 values must
 * read back afterwards, so an update lost between the writers fails the test.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/win/profile.h"
#include "platform/win/system.h"
#include "testing/temp_program_folder.h"

using win::DWORD;
using win::UINT;

using testing_support::TempProgramFolder;

TEST(ProfileConcurrency, TwoThreadsWritingOneFileLoseNothing) {
    TempProgramFolder prog;
    std::wstring f = prog.binW() + L"\\shared.ini";
    auto writer = [&](const wchar_t* section) {
        for (int i = 0; i < 100; ++i) {
            std::wstring key = L"k" + std::to_wstring(i);
            EXPECT_TRUE(win::WritePrivateProfileStringW(section, key.c_str(), std::to_wstring(i).c_str(), f.c_str()));
        }
    };
    std::thread a(writer, L"a"), b(writer, L"b");
    a.join();
    b.join();
    // The default -1 becomes a UINT that no i from 0 to 99 equals, so a lost key cannot pass.
    for (const wchar_t* s : {L"a", L"b"})
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(win::GetPrivateProfileIntW(s, (L"k" + std::to_wstring(i)).c_str(), -1, f.c_str()),
                      static_cast<UINT>(i));
}
