// Shared by the fuzz targets: one program folder for the whole run, inputs split into parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/temp_program_folder.h"

namespace fuzz_support {

// Made on first use and kept for the process: every iteration writes its files below it.
testing_support::TempProgramFolder& Folder();

// Separator of the parts of an input that stands for several files ("\n====\n"): the corpora
// stay readable and the dictionary teaches the fuzzer the separator.
constexpr char kPartSeparator[] = "\n====\n";

// The input cut at each separator into at most `parts` pieces (the last takes the rest); fewer
// pieces than asked when the input has fewer separators.
std::vector<std::string> SplitParts(const uint8_t* data, size_t size, size_t parts);

}  // namespace fuzz_support
