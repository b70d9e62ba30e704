/*
 * Checks the plug-in both as a binary and as a component running inside the station. The export
 * test reads the library's ELF image from disk, while the StationTest cases each load it into a
 * fresh station, send requests or ask a registered name, and look at what comes back. No URL table
 * is written here, so transfers fail, yet a failed transfer still produces a packaged answer that
 * can be followed to its window. Object handles are counted along the way, because each one has to
 * be released by the receiving window, by the framework or by the station's loop.
 */
#include "station/host/station.h"

#include <gtest/gtest.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>

#include <fstream>
#include <iterator>
#include <set>

#include "datacom/core/request_framework.h"
#include "datacom/market/romu.h"
#include "station/host/family_requests.h"
#include "testing/temp_program_folder.h"

namespace {

// Names of the symbols a shared library defines in its dynamic symbol table.
std::set<std::string> ExportedSymbols(const std::string& path) {
    // A file that cannot be opened leaves the buffer empty, and the size check below then returns
    // an empty set.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    if (bytes.size() < sizeof(Elf64_Ehdr)) return names;
    const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
    // Keeps the section table inside the bytes that were read, so a truncated library gives an
    // empty set. The count is widened before the multiplication to do the sum in 64 bits.
    if (eh->e_shoff + static_cast<size_t>(eh->e_shnum) * sizeof(Elf64_Shdr) > bytes.size()) return names;
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes.data() + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; ++i) {
        // For a dynamic symbol table, sh_link is the index of the string table holding its names.
        // It is compared with the section count before it is used as an index.
        if (sections[i].sh_type != SHT_DYNSYM || sections[i].sh_link >= eh->e_shnum) continue;
        const Elf64_Shdr& strtab = sections[sections[i].sh_link];
        if (sections[i].sh_offset + sections[i].sh_size > bytes.size() ||
            strtab.sh_offset + strtab.sh_size > bytes.size())
            return names;
        const auto* syms = reinterpret_cast<const Elf64_Sym*>(bytes.data() + sections[i].sh_offset);
        for (size_t k = 0; k < sections[i].sh_size / sizeof(Elf64_Sym); ++k) {
            const Elf64_Sym& s = syms[k];
            // Undefined entries are imports and local ones cannot be seen from outside, so neither
            // is an export. The name offset is checked because it is about to be added to the
            // start of the string table.
            if (s.st_shndx == SHN_UNDEF || ELF64_ST_BIND(s.st_info) == STB_LOCAL ||
                s.st_name >= strtab.sh_size)
                continue;
            std::string name(bytes.data() + strtab.sh_offset + s.st_name);
            int status = 0;
            // C++ names come back readable, for example _ZN14DataComManager10InitializeEv as
            // DataComManager::Initialize(). A plain C name such as GetClassObject fails to
            // demangle and is kept as it is. The result is allocated with malloc, hence the free,
            // which also accepts null.
            char* demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
            names.insert(status == 0 && demangled ? demangled : name);
            std::free(demangled);
        }
    }
    return names;
}

TEST(StationPlugin, ExportsOnlyItsBoundary) {
    const std::set<std::string> names = ExportedSymbols(VESK_DATACOM_PLUGIN);
    // An unreadable library yields an empty set, and the loop over unexpected exports would then
    // pass without checking anything.
    ASSERT_FALSE(names.empty());
    for (const char* required :
         {"GetClassObject", "Init", "Release", "GetErrorDesc", "DataComManager::Initialize()",
          "DataComManager::UnInitialize()", "vtable for DataComManager"}) {
        EXPECT_TRUE(names.count(required)) << required;
    }
    // These are prefixes, whereas the required names above must match exactly. "DataComManager::"
    // therefore covers every member function of that class, and a new export outside the list
    // makes the test fail.
    const char* allowed[] = {"GetClassObject",
                             "Init",
                             "Release",
                             "GetErrorDesc",
                             "DataComManager::",
                             "typeinfo for DataComManager",
                             "typeinfo name for DataComManager",
                             "vtable for DataComManager",
                             "KeyboardItemInfo",
                             "QZLYXGConditionAttrList::",
                             "CBuridPoint::",
                             "CDataComFun::"};
    for (const std::string& name : names) {
        bool ok = false;
        // Searching backwards from position 0 can only match at the start, so this is a
        // starts-with test.
        for (const char* prefix : allowed) ok = ok || name.rfind(prefix, 0) == 0;
        EXPECT_TRUE(ok) << "exported: " << name;
    }
}

struct StationTest : ::testing::Test {
    // Declared before the station so that it is destroyed after it: the folder outlives the
    // station.
    testing_support::TempProgramFolder folder;
    Station station;
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(station.LoadPlugin(VESK_DATACOM_PLUGIN, &error)) << error;
    }
};

TEST_F(StationTest, LoadsLocallyAndMeetsTheHostsDataManager) {
    EXPECT_NE(station.Component(), nullptr);
    EXPECT_NE(station.PluginSymbol("GetClassObject"), nullptr);
    // RTLD_LOCAL: the plug-in's names do not join the process's global scope.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "GetClassObject"), nullptr);
    // The host's own application object stays the host's.
    EXPECT_NE(mfc::AfxGetApp(), nullptr);
    EXPECT_EQ(mfc::AfxGetApp()->m_pszAppName, std::wstring(L"VeskStation"));

    // The plug-in's registry observes this station's data manager: it takes the request, and
    // the answer (the URL table is missing, so the transfer fails) is posted to the station's
    // window through the same window table.
    QZROMUEntryRequest params;
    params.type = 4;
    ASSERT_TRUE(station.SendRequest(REQ_ROMU_ENTRY, &params));
    // An id that no family takes is refused at once and brings no notification, so the single one
    // awaited next belongs to the request above.
    EXPECT_FALSE(station.SendRequest(50041, nullptr));
    ASSERT_TRUE(station.WaitForNotifications(1));
    const StationNotification& n = station.Notifications()[0];
    EXPECT_EQ(n.window, station.MainWindow());
    EXPECT_EQ(n.messageId, Station::kDataMessage);
    EXPECT_EQ(n.requestId, static_cast<uint32_t>(REQ_ROMU_ENTRY));
    ASSERT_NE(n.packaged, nullptr);
    // The packaged object is made in the plug-in and inspected in the host. The cast yields null
    // unless its real type is the packager of this very response.
    auto* result = dynamic_cast<CPackager<QZROMUEntryResponse>*>(n.packaged);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->data.info, nullptr);
    EXPECT_EQ(station.Env()->ObjectHandleCount(), 0u);  // the window released the handle
    EXPECT_EQ(DescribeNotification(n.messageId, n.requestId, n.value, n.packaged),
              "message=0x500 request=50062 packaged info=none");
}

TEST_F(StationTest, AsksSynchronousNames) {
    struct Ask {
        int value = 0;
    };
    struct Answer {
        int doubled = 0;
    };
    using Post = QZPostStruct<Ask, Answer>;
    EXPECT_FALSE(station.AskSync("QZUnknownRequest", std::make_shared<Post>()));
    // A name as a family registers it, asked the way a window asks.
    station.DataMgr()->RegisterSyncNotification("QZAskRequest",
                                                MakeSyncHandler<Ask, Answer>([](Ask& a, Answer& r) {
                                                    r.doubled = a.value * 2;
                                                    return true;
                                                }));
    Ask ask;
    ask.value = 21;
    auto post = std::make_shared<Post>();
    // The message only points at the request, so ask must outlive the call. The response is not
    // supplied here: it is there after the call, holding 21 * 2 = 42.
    post->request = &ask;
    EXPECT_TRUE(station.AskSync("QZAskRequest", post));
    ASSERT_TRUE(post->response);
    EXPECT_EQ(post->response->doubled, 42);
    // The name is registered, but a message of the base type is not the registered Post, so the
    // ask is refused, as it is for null.
    EXPECT_FALSE(station.AskSync("QZAskRequest", std::make_shared<QZAsyncMessage>()));
    EXPECT_FALSE(station.AskSync("QZAskRequest", nullptr));
    station.DataMgr()->UnregisterSyncNotification("QZAskRequest");
}

TEST_F(StationTest, HandlesOfGoneWindowsAreReleased) {
    // Gone before the answer: the post fails and the framework releases its handle.
    const win::HWND early = station.CreateDataWindow();
    win::DestroyWindow(early);
    // Sending succeeds even though the window is already gone; the failure shows only when the
    // answer is posted.
    ASSERT_TRUE(station.SendRequest(REQ_ROMU_ENTRY, nullptr, early));
    // Gone after the post: the station's loop drops the message and releases the handle.
    const win::HWND late = station.CreateDataWindow();
    ASSERT_TRUE(station.SendRequest(REQ_ROMU_SCANNED, nullptr, late));
    // Both transfers must have ended before handles are counted. The early one has been released
    // by then, and the late one is still held by its posted message, which leaves exactly 1.
    ASSERT_TRUE(testing_support::WaitFor([&] { return station.DataMgr()->PendingTransfers() == 0; }));
    EXPECT_EQ(station.Env()->ObjectHandleCount(), 1u);
    win::DestroyWindow(late);
    // No notification is recorded for the dropped message, so this wait is expected to time out.
    // It still runs the loop that releases the handle.
    EXPECT_FALSE(station.WaitForNotifications(1, std::chrono::milliseconds(50)));
    // One and not two, because the early window's handle was released by the framework and never
    // reached the loop.
    EXPECT_EQ(station.DroppedHandles(), 1u);
    EXPECT_EQ(station.Env()->ObjectHandleCount(), 0u);
}

}  // namespace
