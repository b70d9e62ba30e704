/*
 * Builds the paths of the program's data files, creating folders on the way, and splits and tests
 * paths. GetAppDir finds the executable's folder afresh on each call and the Data builders append
 * to it, while the set.ini path starts from the current directory. No state is kept between calls.
 * The builders don't look at the outcome of creating a folder, so a returned path is no proof that
 * its folder exists.
 */
#include "tray/runtime/paths.h"

#include <algorithm>
#include <cwctype>

#include "common/text.h"
#include "platform/win/files.h"
#include "platform/win/profile.h"

namespace {

bool IsSep(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// "\", "X:" or "X:\" (any run of separators).
bool IsRoot(const std::wstring& path) {
    size_t i = 0;
    if (path.size() >= 2 && path[1] == L':' && std::iswalpha(path[0])) {
        i = 2;
    } else if (path.empty() || !IsSep(path[0])) {
        return false;
    }
    // all_of is true for an empty range, so "C:" counts as a root just like "C:\", while "C:\a"
    // does not.
    return std::all_of(path.begin() + static_cast<std::ptrdiff_t>(i), path.end(), IsSep);
}

template <class Text>
Text LastComponent(Text path, const Text& slash, const Text& backslash) {
    if (path.empty()) return path;
    // The path is a by-value copy, so it can be rewritten here to let one rfind serve both
    // separators: "a/b\c" gives "c" and "dir/" gives an empty text.
    ReplaceAll(path, slash, backslash);
    const size_t sep = path.rfind(backslash);
    return sep == Text::npos ? path : path.substr(sep + 1);
}

}  // namespace

bool IsPlainFileName(const std::wstring& name) {
    return !name.empty() && name != L"." && name != L".." &&
           std::none_of(name.begin(), name.end(), [](wchar_t c) {
               // On Windows a colon ends a drive letter or starts a stream name. 0x7F to 0x9F are
               // DEL and the C1 controls.
               return IsSep(c) || c == L':' || c < 0x20 || (c >= 0x7F && c <= 0x9F);
           });
}

bool IsExistingFolder(const std::wstring& path) {
    const win::DWORD a = win::GetFileAttributesW(path.c_str());
    // The invalid value has every bit set, so the directory bit alone would make a missing path
    // look like a folder.
    return a != win::INVALID_FILE_ATTRIBUTES && (a & win::FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring GetAppDir() {
    std::wstring buffer(win::MAX_PATH, L'\0');
    for (;;) {
        const win::DWORD n =
            win::GetModuleFileNameW(nullptr, buffer.data(), static_cast<win::DWORD>(buffer.size()));
        if (n == 0) return std::wstring();
        // A path that does not fit returns the full buffer size, so only a smaller count proves
        // that it is whole. The sizes tried run 260, 520 and so on up to 33280.
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        if (buffer.size() >= 32768) return std::wstring();
        buffer.resize(buffer.size() * 2);  // cut short: the folder must not be a truncated one
    }
    const size_t sep = buffer.find_last_of(L"\\/");
    return sep == std::wstring::npos ? std::wstring() : buffer.substr(0, sep);
}

std::wstring GetAppDirWithSeparator() {
    std::wstring out;
    for (wchar_t c : GetAppDir()) {
        if (IsSep(c)) {
            out += L"\\\\";
        } else {
            out.push_back(c);
        }
    }
    return out + L"\\\\";
}

std::wstring GetCommonDataFilePath(const std::wstring& name) {
    const std::wstring data = GetAppDirWithSeparator() + L"Data";
    // "Data" has to come before "Common", because MakeDirectory makes a single level and fails
    // without the parent.
    if (!IsExistingFolder(data)) MakeDirectory(data);
    const std::wstring common = data + L"\\Common";
    if (!IsExistingFolder(common)) MakeDirectory(common);
    return common + L"\\" + name;
}

std::wstring GetUserDataFolder(const std::string& userId, const std::wstring& name) {
    std::wstring id = Utf8ToUnicode(userId);
    // The check runs on the decoded text, since that is what becomes part of the path.
    if (!IsPlainFileName(id)) id = L"guest";
    const std::wstring folder = GetAppDirWithSeparator() + L"Data\\Common\\" + id;
    if (!IsExistingFolder(folder)) CreateDirectoryChain(folder);
    return folder + L"\\" + name;
}

std::wstring GetUserFilePath(const std::wstring& name) {
    const std::wstring folder = GetAppDir() + L"\\Data" + L"\\File";
    if (!IsExistingFolder(folder)) MakeDirectory(folder);
    return folder + L"\\" + name;
}

std::wstring GetCurrentCommonDir() {
    wchar_t buffer[win::MAX_PATH];
    const win::DWORD n = win::GetCurrentDirectoryW(win::MAX_PATH, buffer);
    // On success the count excludes the NUL; when the buffer is too small it is the size needed,
    // and the buffer holds no usable path.
    if (n == 0 || n >= win::MAX_PATH) return std::wstring();
    return std::wstring(buffer, n) + L"//Data" + L"//Common";
}

std::wstring GetSetIniPath() {
    const std::wstring folder = GetCurrentCommonDir();
    if (folder.empty()) return std::wstring();
    if (!IsExistingFolder(folder)) MakeDirectory(folder);
    return folder + L"\\set.ini";
}

bool ReadSetIni(const std::string& section, const std::string& key, std::string& value) {
    const std::wstring path = GetSetIniPath();
    if (path.empty()) return false;
    wchar_t buffer[256] = {};
    const win::DWORD n =
        win::GetPrivateProfileStringW(Utf8ToWide(section).c_str(), Utf8ToWide(key).c_str(), L"", buffer,
                                      sizeof buffer / sizeof buffer[0], path.c_str());
    // A value too long for the buffer comes back cut to 255 characters; this limit turns that into
    // false instead of a shortened value.
    if (n >= 254) return false;
    value = WideToUtf8(std::wstring(buffer, n));
    return true;
}

bool MakeDirectory(const std::wstring& path) {
    if (path.empty()) return false;
    return win::CreateDirectoryW(path.c_str(), nullptr) != FALSE;
}

bool CreateDirectoryChain(const std::wstring& path) {
    if (path.empty()) return false;
    // The recursion climbs until an ancestor exists or is a root, and the missing folders are made
    // on the way back down, outermost first.
    if (win::GetFileAttributesW(path.c_str()) != win::INVALID_FILE_ATTRIBUTES || IsRoot(path)) return true;
    if (path.size() >= win::MAX_PATH) return false;
    std::wstring folder = path;
    while (!folder.empty() && IsSep(folder.back())) folder.pop_back();
    const size_t sep = folder.find_last_of(L"\\/");
    if (sep == std::wstring::npos) return false;
    // The parent ends before the run of separators, or is that run when it is all there is.
    const size_t end = folder.find_last_not_of(L"\\/", sep);
    // "x\\y" gives the parent "x", "C:\a" gives "C:", and "\a" gives "\", which IsRoot then
    // accepts.
    const std::wstring parent =
        end == std::wstring::npos ? folder.substr(0, sep + 1) : folder.substr(0, end + 1);
    if (parent.empty() || parent == folder) return false;
    if (!CreateDirectoryChain(parent)) return false;
    if (win::CreateDirectoryW(folder.c_str(), nullptr)) return true;
    return IsExistingFolder(folder);  // another thread may have made it in the meantime
}

std::wstring FileNameOfPath(const std::wstring& path) {
    // The template argument is spelled out so that the literals convert to strings; deduction from
    // them would fail.
    return LastComponent<std::wstring>(path, L"/", L"\\");
}

std::string FileNameOfPath(const std::string& path) {
    return LastComponent<std::string>(path, "/", "\\");
}
