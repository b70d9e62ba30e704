// Test support (header only): the quantitative-strategy family's part of the URL table.
#pragma once

#include <string>

#include "datacom/core/url_table_testing.h"

namespace puno_testing {

constexpr const char* kPunoKeys[] = {
    "strategylist",    "strategyhome",    "etfstrategyhome",   "strategyhold",     "etfstrategyhold",
    "strategyrank",    "etfstrategyrank", "strategytrade",     "etfstrategytrade", "strategyline",
    "etfstrategyline", "strategyversion", "etfstrategyversion"};

// The family's group of the URL table: every key under `base` + "/puno/" + key, the report file
// at Config\punoreport.json below the program folder.
inline std::string PunoUrlGroup(const std::string& base) {
    return datacom_testing::UrlGroupXml(
        "puno", kPunoKeys, [&](const std::string& key) { return base + "/puno/" + key; },
        "<list>Config\\punoreport.json</list>");
}

// A URL table of the family's group alone.
inline std::string PunoUrlTable(const std::string& base) {
    return "<root>" + PunoUrlGroup(base) + "</root>";
}

}  // namespace puno_testing
