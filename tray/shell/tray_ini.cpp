/*
 * Wraps the Windows profile functions for one section of one file, and keeps the registry's login
 * start in step with the startup switch. A TrayIni holds nothing but the path, so short-lived
 * objects made for a single access all see the same data. BallSettings moves four switches at once
 * between memory and the file, and its Save() also updates the registry, so changing a single
 * switch means loading first.
 */
#include "tray/shell/tray_ini.h"

#include "common/text.h"
#include "platform/win/files.h"
#include "platform/win/profile.h"
#include "platform/win/registry.h"
#include "tray/runtime/paths.h"

namespace {

constexpr const wchar_t* kSection = L"switch";
constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kRunValue = L"VeskTray";
// Counts the terminating zero, hence 254 characters of text; a longer value is cut by the profile
// function.
constexpr win::DWORD kValueChars = 255;
constexpr win::DWORD kModulePathChars = 260;

}  // namespace

TrayIni::TrayIni() : path(GetCommonDataFilePath(L"tray.ini")) {
    const win::DWORD attributes = win::GetFileAttributesW(path.c_str());
    // The writes below can already be used here because the path is initialized before the
    // constructor's body runs.
    if (attributes == win::INVALID_FILE_ATTRIBUTES || (attributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0) {
        WriteInt(L"closedown", 0);
        WriteInt(L"startup", 1);
    }
}

bool TrayIni::WriteInt(const wchar_t* key, int32_t value) const {
    return WriteString(key, std::to_wstring(value));
}

bool TrayIni::WriteString(const wchar_t* key, const std::wstring& value) const {
    // An empty value still writes the key with nothing after it. Only a null pointer would delete
    // the key, and c_str() is never null.
    return win::WritePrivateProfileStringW(kSection, key, value.c_str(), path.c_str()) != FALSE;
}

std::string TrayIni::ReadString(const wchar_t* key, const std::string& defaultValue) const {
    wchar_t buffer[kValueChars] = {};
    const win::DWORD n = win::GetPrivateProfileStringW(kSection, key, L"", buffer, kValueChars, path.c_str());
    // Zero characters means missing or empty; callers can't tell the two apart.
    if (n == 0) return defaultValue;
    return WideToUtf8(std::wstring(buffer, n));
}

bool TrayIni::ReadSwitch(const wchar_t* key, bool defaultValue) const {
    wchar_t buffer[kValueChars] = {};
    const win::DWORD n = win::GetPrivateProfileStringW(kSection, key, L"", buffer, kValueChars, path.c_str());
    if (n == 0) return defaultValue;
    return std::wstring_view(buffer, n) != L"0";
}

int32_t TrayIni::ReadInt(const wchar_t* key) const {
    // The profile function returns an unsigned number; the cast brings a stored -42 back as -42.
    return static_cast<int32_t>(win::GetPrivateProfileIntW(kSection, key, 0, path.c_str()));
}

void BallSettings::Load() {
    // On a fresh installation this constructor writes startup=1 first, so startup loads as true
    // despite the false default below.
    TrayIni ini;
    notify = ini.ReadSwitch(L"ballnotify", true);
    sound = ini.ReadSwitch(L"ballsound", true);
    snap = ini.ReadSwitch(L"ballsnap", true);
    startup = ini.ReadSwitch(L"startup", false);
}

void BallSettings::Save() const {
    TrayIni ini;
    ini.WriteInt(L"ballnotify", notify ? 1 : 0);
    ini.WriteInt(L"ballsound", sound ? 1 : 0);
    ini.WriteInt(L"ballsnap", snap ? 1 : 0);
    ini.WriteInt(L"startup", startup ? 1 : 0);
    SetStartWithLogin(startup);
}

void ApplyStartupSwitch(bool on) {
    // Save() writes all four switches, so without Load() the other three would fall back to the
    // struct's defaults.
    BallSettings settings;
    settings.Load();
    settings.startup = on;
    settings.Save();
}

void SetStartWithLogin(bool on) {
    win::HKEY key = nullptr;
    if (!on) {
        // Opens the key without creating it: when it is missing there is no value to remove.
        if (win::RegOpenKeyExW(win::HKEY_CURRENT_USER, kRunKey, 0, win::KEY_WRITE, &key) != 0) return;
        win::RegDeleteValueW(key, kRunValue);
        win::RegCloseKey(key);
        return;
    }
    wchar_t module[kModulePathChars] = {};
    const win::DWORD n = win::GetModuleFileNameW(nullptr, module, kModulePathChars);
    // A cut-short path would start nothing at the next login; keep whatever value there is.
    if (n == 0 || n >= kModulePathChars) return;
    // The quotes keep a path with spaces together as one program name.
    const std::wstring command = L"\"" + std::wstring(module, n) + L"\"";
    if (win::RegCreateKeyExW(win::HKEY_CURRENT_USER, kRunKey, 0, nullptr, win::REG_OPTION_NON_VOLATILE,
                             win::KEY_WRITE, nullptr, &key, nullptr) != 0) {
        return;
    }
    // The size is in bytes and includes the terminating zero: 20 characters are stored as 21 *
    // sizeof(wchar_t).
    win::RegSetValueExW(key, kRunValue, 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(command.c_str()),
                        static_cast<win::DWORD>((command.size() + 1) * sizeof(wchar_t)));
    win::RegCloseKey(key);
}
