// The tray program's switches file, Data\Common\tray.ini, section [switch], read and written
// through the profile functions on every access (nothing is cached, so other writers of the
// file are seen at once), and the start-with-the-login value.
#pragma once

#include <cstdint>
#include <string>

class TrayIni {
public:
    // Resolves the path (the folder is created when missing). A missing file (or a folder of
    // that name) gets closedown=0 and startup=1 at once: a fresh installation starts with the
    // login.
    TrayIni();

    const std::wstring& Path() const { return path; }

    // Decimal text, a minus sign for negative values.
    bool WriteInt(const wchar_t* key, int32_t value) const;
    bool WriteString(const wchar_t* key, const std::wstring& value) const;
    // The value (at most 254 characters) as UTF-8; the default when nothing was read.
    std::string ReadString(const wchar_t* key, const std::string& defaultValue) const;
    // Empty or missing: the default; exactly "0": off; any other text: on.
    bool ReadSwitch(const wchar_t* key, bool defaultValue) const;
    // The profile integer rule, default 0.
    int32_t ReadInt(const wchar_t* key) const;

private:
    std::wstring path;
};

struct BallSettings {
    bool notify = true;
    bool sound = true;
    bool snap = true;
    bool startup = false;

    void Load();
    // Writes the four switches as 1 or 0, then sets or removes the start-with-the-login value.
    void Save() const;
};

// Loads the switches, sets startup and saves them all.
void ApplyStartupSwitch(bool on);

// The current user's Run value "VeskTray": the quoted program path, or removed.
void SetStartWithLogin(bool on);
