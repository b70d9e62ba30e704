/*
 * Loads a skin folder into memory as wide strings and finds the ball's skin folder next to the
 * running program. CSkin::Load reads the style file and then each container file through
 * ReadUtf8FileW, keeping the XML as plain text; nothing is parsed here. Load has to succeed before
 * FindTemplate returns anything, and a new Load drops the earlier content first, even when it then
 * fails.
 */
#include "tray/uicore/skin.h"

#include <string>
#include <vector>

#include "platform/duilib/markup.h"
#include "platform/win/codepage.h"
#include "platform/win/files.h"
#include "platform/win/kernel.h"

namespace VeskUICore {

bool ReadUtf8FileW(const wchar_t* path, std::wstring& out) {
    out.clear();
    if (!path || !*path) return false;
    win::HANDLE file = win::CreateFileW(path, win::GENERIC_READ, win::FILE_SHARE_READ, nullptr,
                                        win::OPEN_EXISTING, 0, nullptr);
    if (file == win::INVALID_HANDLE_VALUE) return false;
    std::string bytes;
    const win::DWORD size = win::GetFileSize(file, nullptr);
    // A file the kit would not parse either is not read into memory.
    if (size != win::INVALID_FILE_SIZE && size > DuiLib::CMarkup::kMaxFileBytes) {
        win::CloseHandle(file);
        return false;
    }
    if (size != win::INVALID_FILE_SIZE && size != 0) {
        bytes.resize(size);
        win::DWORD read = 0;
        if (!win::ReadFile(file, bytes.data(), size, &read, nullptr) || read == 0) {
            win::CloseHandle(file);
            return false;
        }
        // ReadFile may deliver fewer bytes than asked for, so the unread tail is cut off before
        // conversion.
        bytes.resize(read);
    }
    win::CloseHandle(file);
    size_t start = 0;
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
        static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF) {
        start = 3;
    }
    const char* text = bytes.data() + start;
    const int length = static_cast<int>(bytes.size() - start);
    if (length <= 0) return false;
    // The first call only measures. The length is passed explicitly, so no terminating zero is
    // counted and `out` gets exactly the text.
    const int wide = win::MultiByteToWideChar(win::CP_UTF8, 0, text, length, nullptr, 0);
    if (wide <= 0) return false;
    out.resize(static_cast<size_t>(wide));
    win::MultiByteToWideChar(win::CP_UTF8, 0, text, length, out.data(), wide);
    return true;
}

bool CSkin::Load(const wchar_t* folder) {
    // Cleared before any check, so each failing return leaves an unloaded skin and not the
    // previous one.
    m_loaded = false;
    m_globalStyle.clear();
    m_templates.clear();
    if (!folder || !*folder) return false;
    std::wstring base = folder;
    if (base.back() != L'\\') base += L'\\';

    std::wstring style;
    if (!ReadUtf8FileW((base + L"style_global.xml").c_str(), style)) return false;

    win::WIN32_FIND_DATAW found;
    win::HANDLE find = win::FindFirstFileW((base + L"containers\\*.xml").c_str(), &found);
    if (find == win::INVALID_HANDLE_VALUE) return false;
    std::map<std::wstring, std::wstring> templates;
    do {
        if (found.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::wstring fileName = found.cFileName;
        const size_t dot = fileName.rfind(L'.');
        // Only the last extension is dropped: "template_ball.old.xml" becomes "template_ball.old".
        const std::wstring name = dot == std::wstring::npos ? fileName : fileName.substr(0, dot);
        std::wstring text;
        if (ReadUtf8FileW((base + L"containers\\" + fileName).c_str(), text))
            templates[name] = std::move(text);
    } while (win::FindNextFileW(find, &found));
    win::FindClose(find);

    // The members are filled only after the search is over, so no failing path leaves them half
    // set.
    m_globalStyle = std::move(style);
    m_templates = std::move(templates);
    m_loaded = true;
    return true;
}

std::wstring CSkin::FindTemplate(const wchar_t* name) const {
    if (!name || !m_loaded) return std::wstring();
    auto it = m_templates.find(name);
    return it == m_templates.end() ? std::wstring() : it->second;
}

std::wstring BallSkinFolder() {
    wchar_t module[win::MAX_PATH] = {};
    const win::DWORD n = win::GetModuleFileNameW(nullptr, module, win::MAX_PATH);
    // GetModuleFileNameW returns the buffer size when the path was cut short, so such a value
    // counts as failure and not as a usable path.
    if (n == 0 || n >= win::MAX_PATH) return std::wstring();
    std::wstring folder(module, n);
    const size_t cut = folder.rfind(L'\\');
    if (cut == std::wstring::npos) return std::wstring();
    folder = folder.substr(0, cut) + L"\\themes\\style_ball";
    if (folder.size() >= win::MAX_PATH) return std::wstring();
    return folder;
}

}  // namespace VeskUICore
