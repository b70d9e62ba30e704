/*
 * Holds the program folder shared by the fuzz targets and cuts one input into several file bodies.
 */
#include "fuzz/fuzz_support.h"

#include <string_view>

namespace fuzz_support {

testing_support::TempProgramFolder& Folder() {
    static testing_support::TempProgramFolder folder;  // removed at the run's normal end
    return folder;
}

std::vector<std::string> SplitParts(const uint8_t* data, size_t size, size_t parts) {
    std::vector<std::string> out;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view separator(kPartSeparator);
    // Leaves room for the remainder: with parts 2, "a", "b" and "c" become "a" and one piece
    // holding "b", the separator and "c".
    while (out.size() + 1 < parts) {
        const size_t at = rest.find(separator);
        if (at == std::string_view::npos) break;
        out.emplace_back(rest.substr(0, at));
        rest.remove_prefix(at + separator.size());
    }
    out.emplace_back(rest);
    return out;
}

}  // namespace fuzz_support
