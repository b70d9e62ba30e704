/*
 * Checks that first lookups racing on one registry share a single load of the table; each thread
 * writes only its own slot, so the results need no lock.
 */
#include "datacom/core/url_table.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "testing/temp_program_folder.h"

namespace {

TEST(UrlTableConcurrency, FirstLookupsOnManyThreadsLoadOnce) {
    testing_support::TempProgramFolder folder;
    folder.Write("Config/urlcom.xml",
                 "<root><romu><entry>http://h/e</entry><scanned>http://h/s</scanned></romu></root>");
    QZBusinessManager registry;
    std::vector<const std::string*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] { seen[i] = &registry.GetUrl("romu", i % 2 ? "entry" : "scanned"); });
    }
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(*seen[i], i % 2 ? "http://h/e" : "http://h/s");
    // Slots 0 and 2 both ask for "scanned", so equal addresses mean one stored string.
    EXPECT_EQ(seen[0], seen[2]);
}

}  // namespace
