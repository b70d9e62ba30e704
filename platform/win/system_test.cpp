/*
 * Checks the lengths GetEnvironmentVariableW returns for a null, a too small and an exactly
 * fitting buffer, and its error once the variable is unset.
 */
#include "platform/win/system.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(System, EnvironmentVariableSizesAsWindows) {
    ::setenv("VESK_TEST_ENV_VALUE", "abc\xc3\xa9", 1);
    wchar_t buf[8] = {};
    // The two UTF-8 bytes of the accented letter become one wide character: four in all, five with
    // the NUL.
    EXPECT_EQ(win::GetEnvironmentVariableW(L"VESK_TEST_ENV_VALUE", nullptr, 0), 5u);
    EXPECT_EQ(win::GetEnvironmentVariableW(L"VESK_TEST_ENV_VALUE", buf, 4), 5u);
    EXPECT_EQ(win::GetEnvironmentVariableW(L"VESK_TEST_ENV_VALUE", buf, 5), 4u);
    EXPECT_EQ(std::wstring(buf), L"abc\u00e9");
    ::unsetenv("VESK_TEST_ENV_VALUE");
    EXPECT_EQ(win::GetEnvironmentVariableW(L"VESK_TEST_ENV_VALUE", buf, 8), 0u);
    EXPECT_EQ(win::GetLastError(), win::ERROR_ENVVAR_NOT_FOUND);
}
