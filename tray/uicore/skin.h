// A skin folder: "style_global.xml" (fonts, styles, default attribute lists) and one container
// template per file "containers\<name>.xml".
#pragma once

#include <map>
#include <string>

#include "platform/duilib/string.h"

namespace VeskUICore {

class CSkin {
public:
    // Reads the global style and every template of the folder; false (and nothing loaded) when
    // the style file cannot be read or no template file exists. An unreadable template is
    // skipped.
    bool Load(const wchar_t* folder);
    // The template's XML, matched case-sensitively; empty when absent or not loaded.
    std::wstring FindTemplate(const wchar_t* name) const;

    bool IsLoaded() const { return m_loaded; }
    const std::wstring& GetGlobalStyle() const { return m_globalStyle; }
    const std::map<std::wstring, std::wstring>& GetTemplates() const { return m_templates; }

private:
    std::wstring m_globalStyle;
    std::map<std::wstring, std::wstring> m_templates;  // ordered by code unit: case-sensitive
    bool m_loaded = false;
};

// A whole UTF-8 file (a byte-order mark is skipped) as wide text; false for a missing, empty,
// unreadable or oversized file.
bool ReadUtf8FileW(const wchar_t* path, std::wstring& out);

// The sprite windows' skin folder: the program's folder followed by "\themes\style_ball";
// empty when that path does not fit in MAX_PATH.
std::wstring BallSkinFolder();

}  // namespace VeskUICore
