// Test helper: the built skin ("themes") and pictures ("res") copied into a program folder.
// The test target names the built folder with vesk_use_tray_skin() (tray/CMakeLists.txt).
#pragma once

#include <filesystem>
#include <system_error>

#ifndef VESK_TRAY_SKIN_ROOT
#error "the test target needs vesk_use_tray_skin()"
#endif

namespace uicore_testing {

inline bool InstallTraySkin(const std::filesystem::path& programFolder) {
    const std::filesystem::path built(VESK_TRAY_SKIN_ROOT);
    for (const char* part : {"themes", "res"}) {
        std::error_code error;
        std::filesystem::copy(
            built / part, programFolder / part,
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
            error);
        if (error) return false;
    }
    return true;
}

}  // namespace uicore_testing
