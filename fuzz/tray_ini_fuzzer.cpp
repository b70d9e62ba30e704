// tray.ini as any writer may have left it: read through the profile functions, then written.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tray/shell/tray_ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto& folder = fuzz_support::Folder();
    folder.Write("Data/Common/tray.ini", std::string(reinterpret_cast<const char*>(data), size));
    TrayIni ini;
    for (const wchar_t* key : {L"closedown", L"startup", L"notify", L"sound", L"snap", L""}) {
        (void)ini.ReadString(key, "d");
        (void)ini.ReadSwitch(key, true);
        (void)ini.ReadInt(key);
    }
    BallSettings settings;
    settings.Load();
    // Writing rewrites whatever else the file holds.
    ini.WriteInt(L"closedown", ini.ReadInt(L"closedown") + 1);
    ini.WriteString(L"name", L"\u5c0f=[x]\n");
    (void)ini.ReadString(L"name", "");
    return 0;
}
