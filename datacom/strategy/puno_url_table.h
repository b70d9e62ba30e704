// Test support (header only): the quantitative-strategy family's part of the URL table.
#pragma once

#include <string>

namespace puno_testing {

constexpr const char* kPunoKeys[] = {
    "strategylist",    "strategyhome",    "etfstrategyhome",   "strategyhold",     "etfstrategyhold",
    "strategyrank",    "etfstrategyrank", "strategytrade",     "etfstrategytrade", "strategyline",
    "etfstrategyline", "strategyversion", "etfstrategyversion"};

// The family's group of the URL table: every key under `base` + "/puno/" + key, the report file
// at Config\punoreport.json below the program folder.
inline std::string PunoUrlGroup(const std::string& base) {
    std::string xml = "<puno>";
    for (const char* key : kPunoKeys)
        xml += std::string("<") + key + ">" + base + "/puno/" + key + "</" + key + ">";
    return xml + "<list>Config\\punoreport.json</list></puno>";
}

// A URL table of the family's group alone.
inline std::string PunoUrlTable(const std::string& base) {
    return "<root>" + PunoUrlGroup(base) + "</root>";
}

}  // namespace puno_testing
