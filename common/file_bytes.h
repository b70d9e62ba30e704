// Whole-file reads through the program's paths.
#pragma once

#include <string>

// Reads the whole file at a program path. The read is bounded by the size the file has when
// it is opened: false when the file is missing, a folder, unreadable, larger than the
// readers' int lengths allow, or shorter than that size by the time it is read.
bool ReadFileBytes(const std::wstring& path, std::string& bytes);
