// Filling "%s" places of a text template (request bodies, page links) without printf: a
// template may come from a configuration file, so it never decides what is read.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// The template with its "%s" places filled in order by the arguments, each inserted whole
// (nothing is cut, and an argument is not searched for places again). "%%" gives "%"; every
// other "%" stands as it is. Places beyond the arguments are left empty, arguments beyond the
// places are not used.
std::string FormatString(const std::string& format, std::initializer_list<std::string_view> arguments);
// One argument; a null argument fills its place with nothing.
std::string FormatString(const std::string& format, const char* argument);
