/*
 * Splits a recorded request target at its first question mark and looks headers up by a linear,
 * case-insensitive scan.
 */
#include "testing/recorded_request.h"

#include <algorithm>
#include <cctype>

namespace testing_support {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // Giving both ends makes different lengths compare unequal. The casts matter because tolower
    // is undefined for negative char values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string RecordedRequest::Path() const {
    // Without a "?" find gives npos, and substr then returns the whole target.
    return target.substr(0, target.find('?'));
}

std::string RecordedRequest::Query() const {
    const size_t q = target.find('?');
    return q == std::string::npos ? std::string() : target.substr(q + 1);
}

std::optional<std::string> RecordedRequest::Header(std::string_view name) const {
    for (const auto& h : headers) {
        if (EqualsNoCase(h.name, name)) return h.value;
    }
    return std::nullopt;
}

std::vector<std::string> RecordedRequest::HeaderNames() const {
    std::vector<std::string> names;
    for (const auto& h : headers) names.push_back(h.name);
    return names;
}

}  // namespace testing_support
