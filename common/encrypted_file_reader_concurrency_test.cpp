/*
 * Six threads load a sealed and a block document through CMarkup straight after the held keys are
 * dropped, so the key file is first read under contention.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "common/encrypted_file_reader.h"
#include "common/encrypted_testing.h"
#include "common/markup.h"
#include "testing/temp_program_folder.h"

// Threads that reach the reader together share its first key load and library start.
TEST(EncryptedFileReaderConcurrency, FirstReadsOnManyThreads) {
    testing_support::TempProgramFolder prog;
    const EncryptedFileKeys keys = kq_fixtures::RandomKeys();
    const std::string doc = "<root><v>1</v></root>";
    prog.Write("Config/s.xml.kq", kq_fixtures::Seal(doc, *keys.sealed));
    prog.Write("Config/b.xml.kq", kq_fixtures::EncryptBlocks(kq_fixtures::PadBlocks(doc), *keys.block));
    auto file =
        prog.Write("Config/kq.keys", "sealed=" + kq_fixtures::Hex(keys.sealed->data(), 32) +
                                         "\nblock=" + kq_fixtures::Hex(keys.block->data(), 16) + "\n");
    // A key file with group or other permission bits would be ignored and both forms would stay
    // shut.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    EncryptedFileReader::ReloadKeys();

    std::atomic<int> loaded{0};
    // Holds the started threads back until all six exist, so their first loads overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < 20; ++i) {
                CMarkup xml;
                // The parity of t + i makes neighbouring threads begin on different forms and
                // gives each thread ten loads of each.
                if (xml.Load((t + i) % 2 ? L"Config\\s.xml" : L"Config\\b.xml") && xml.FindElem(L"root"))
                    ++loaded;
            }
        });
    }
    go = true;
    for (auto& th : threads) th.join();
    // 6 threads times 20 loads; one failed load lowers the count.
    EXPECT_EQ(loaded, 120);
    EncryptedFileReader::ReloadKeys();
}
