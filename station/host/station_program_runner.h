// Test support: the station program run as a second process on a program folder and the data
// component, with its combined output and exit status.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

inline std::string RunStationProgram(const std::string& programFolder, const std::string& args, int* status) {
    const std::string command = std::string("'") + VESK_STATION_EXE + "' --program-folder '" + programFolder +
                                "' --plugin '" + VESK_DATACOM_PLUGIN + "' " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "popen failed";
    std::string output;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    *status = pclose(pipe);
    return output;
}
