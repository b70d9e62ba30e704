/*
 * Checks the lifetime, sharing and ownership rules of named objects through the public calls,
 * within one process. The runtime folder is redirected during static initialisation, before a test
 * creates its first object, and each test uses names of its own so that no state carries over.
 */
#include "platform/win/interprocess.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <thread>

#include "platform/win/kernel.h"
#include "platform/win/system.h"

namespace {

// Named objects of parallel test processes stay apart.
const bool g_privateRuntime = [] {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char pattern[] = "/tmp/vesk-win-ipc-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir && setenv("XDG_RUNTIME_DIR", dir, 1) == 0;
}();

TEST(NamedObjects, ExistWhileAHandleIsOpenAndEachHandleClosesAlone) {
    ASSERT_TRUE(g_privateRuntime);
    using Create = win::HANDLE (*)(const wchar_t*);
    const struct {
        const wchar_t* name;
        Create create;
    } kinds[] = {
        {L"Local\\T.Mutex", [](const wchar_t* n) { return win::CreateMutexW(nullptr, FALSE, n); }},
        {L"Local\\T.Event", [](const wchar_t* n) { return win::CreateEventW(nullptr, FALSE, FALSE, n); }},
        {L"Local\\T.Map",
         [](const wchar_t* n) {
             return win::CreateFileMappingW(win::INVALID_HANDLE_VALUE, nullptr, win::PAGE_READWRITE, 0, 68,
                                            n);
         }},
    };
    for (const auto& k : kinds) {
        win::HANDLE first = k.create(k.name);
        ASSERT_TRUE(first) << k.name;
        // A new object sets the last error to ERROR_SUCCESS, so a value left by the previous round
        // cannot show up here.
        EXPECT_NE(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
        win::HANDLE second = k.create(k.name);
        ASSERT_TRUE(second);
        EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
        EXPECT_NE(first, second);
        EXPECT_TRUE(win::CloseHandle(second));
        win::HANDLE third = k.create(k.name);  // the first still holds the name
        EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
        win::CloseHandle(third);
        win::CloseHandle(first);
        // Closing the last handle destroyed the object and dropped its lock on the .ref file, so
        // this creation counts as the first again.
        win::HANDLE fresh = k.create(k.name);
        EXPECT_NE(win::GetLastError(), win::ERROR_ALREADY_EXISTS) << k.name;
        win::CloseHandle(fresh);
    }
}

TEST(NamedObjects, MappingIsSharedBetweenHandlesAndFreshAfterTheLastClose) {
    auto open = [] {
        return win::CreateFileMappingW(win::INVALID_HANDLE_VALUE, nullptr, win::PAGE_READWRITE, 0, 68,
                                       L"Local\\T.M2");
    };
    win::HANDLE a = open(), b = open();
    auto* va = static_cast<uint8_t*>(win::MapViewOfFile(a, win::FILE_MAP_ALL_ACCESS, 0, 0, 68));
    auto* vb = static_cast<uint8_t*>(win::MapViewOfFile(b, win::FILE_MAP_ALL_ACCESS, 0, 0, 68));
    ASSERT_TRUE(va && vb);
    std::memset(va, 0xAB, 68);
    // Index 67 is the last of the 68 bytes; both views map the same file.
    EXPECT_EQ(vb[67], 0xAB);
    EXPECT_FALSE(win::MapViewOfFile(a, win::FILE_MAP_ALL_ACCESS, 0, 0, 69));  // beyond the mapping
    win::UnmapViewOfFile(va);
    win::UnmapViewOfFile(vb);
    win::CloseHandle(a);
    win::CloseHandle(b);
    win::HANDLE c = open();
    auto* vc = static_cast<uint8_t*>(win::MapViewOfFile(c, win::FILE_MAP_ALL_ACCESS, 0, 0, 68));
    ASSERT_TRUE(vc);
    // The 0xAB bytes are gone because a fresh creation cuts the file to 0 before extending it to
    // 68.
    for (int i = 0; i < 68; ++i) ASSERT_EQ(vc[i], 0);
    win::UnmapViewOfFile(vc);
    win::CloseHandle(c);
}

TEST(NamedObjects, MutexIsOwnedByOneThreadAtATimeAndIsRecursive) {
    win::HANDLE m = win::CreateMutexW(nullptr, TRUE, L"Local\\T.Owned");
    ASSERT_TRUE(m);
    // The creation above left the count at 1 and this wait makes it 2, which is why two releases
    // succeed below and the third fails.
    EXPECT_EQ(win::WaitForSingleObject(m, 0), win::WAIT_OBJECT_0);  // again, by the owner
    win::DWORD other = 0;
    // This thread draws ticket 1 and abandons it. The final release moves the turn from 0 past 1
    // to 2, the ticket the next thread draws; if the abandoned one were not skipped, that wait
    // would time out.
    std::thread([&] { other = win::WaitForSingleObject(m, 50); }).join();
    EXPECT_EQ(other, win::WAIT_TIMEOUT);
    EXPECT_TRUE(win::ReleaseMutex(m));
    EXPECT_TRUE(win::ReleaseMutex(m));
    EXPECT_FALSE(win::ReleaseMutex(m));  // not owned any more
    std::thread([&] {
        other = win::WaitForSingleObject(m, 1000);
        win::ReleaseMutex(m);
    }).join();
    EXPECT_EQ(other, win::WAIT_OBJECT_0);
    win::CloseHandle(m);
}

}  // namespace
