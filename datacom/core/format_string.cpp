/*
 * Expands a template in one left-to-right pass that looks one character ahead, so inserted text is
 * never scanned.
 */
#include "datacom/core/format_string.h"

std::string FormatString(const std::string& format, std::initializer_list<std::string_view> arguments) {
    // An upper bound, as places and doubled percents only shrink, so appending needs no
    // reallocation.
    size_t length = format.size();
    for (std::string_view a : arguments) length += a.size();
    std::string out;
    out.reserve(length);
    auto next = arguments.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        const char following = i + 1 < format.size() ? format[i + 1] : '\0';
        if (c == '%' && following == '%') {
            out += '%';
            // Skips the second percent, so "%%s" gives "%s" and takes no argument.
            ++i;
        } else if (c == '%' && following == 's') {
            if (next != arguments.end()) out.append(*next++);
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::string FormatString(const std::string& format, const char* argument) {
    return FormatString(format, {argument ? std::string_view(argument) : std::string_view()});
}
