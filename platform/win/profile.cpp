/*
 * Reads and writes INI files with the Windows profile calls. Each call loads the whole file anew
 * and splits it into lines; nothing is cached between calls. Reads search those lines for a
 * section and key and copy the result into the caller's buffer. A write changes the lines in
 * memory and replaces the file as a whole, holding one mutex from load to store. Section and key
 * names are compared without regard to case, and the first match wins.
 */
#include "platform/win/profile.h"

#include <cerrno>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/win/codepage.h"
#include "platform/win/files.h"
#include "platform/win/system.h"

namespace win {
namespace {

// Writes of the process are serialised; a reader sees either the old or the new file.
std::mutex& WriteMutex() {
    // Never freed, so a write made while static objects are destroyed at exit still finds a valid
    // mutex.
    static std::mutex* m = new std::mutex;
    return *m;
}

bool ReadBytes(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    // False only when the file cannot be opened; an empty file succeeds with no bytes.
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}

std::wstring DecodeFile(const std::string& bytes) {
    // The bytes FF FE mark UTF-16 with the low byte first. Other content is taken as UTF-8, with
    // or without its own mark.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::wstring out;
        // Starts after the mark and stops when fewer than two bytes remain, so an odd last byte is
        // ignored.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            char32_t u = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
            if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
                char32_t lo = static_cast<unsigned char>(bytes[i + 2]) |
                              (static_cast<unsigned char>(bytes[i + 3]) << 8);
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                    // Joins a surrogate pair into one character: D83D and DE00 give 0x10000 +
                    // 0xF400 + 0x200 = 0x1F600. It fits in one element because wchar_t has 32 bits
                    // on Linux.
                    u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                    i += 2;
                } else {
                    // Only the lone high half is replaced; i does not move on, so the unit after
                    // it is decoded by itself in the next round.
                    u = 0xFFFD;
                }
            } else if (u >= 0xD800 && u <= 0xDFFF) {
                u = 0xFFFD;
            }
            out.push_back(static_cast<wchar_t>(u));
        }
        return out;
    }
    std::string_view v(bytes);
    if (v.size() >= 3 && v.substr(0, 3) == "\xEF\xBB\xBF") v.remove_prefix(3);
    return Utf8ToWideStrict(v);
}

std::wstring Trim(const std::wstring& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::iswspace(s[b])) ++b;
    while (e > b && std::iswspace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

bool EqualFold(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return true;
}

struct Parsed {
    std::vector<std::wstring> lines;
    // Used for a new file, and for one without line breaks.
    std::wstring newline = L"\r\n";
    bool exists = false;
};

Parsed Load(const std::wstring& fileName) {
    Parsed p;
    std::string bytes;
    if (!ReadBytes(NativePath(fileName), bytes)) return p;
    p.exists = true;
    std::wstring text = DecodeFile(bytes);
    // Bare line feeds are kept only if the file has no CR LF at all; a mixed file is written back
    // with CR LF throughout.
    if (text.find(L"\r\n") == std::wstring::npos && text.find(L'\n') != std::wstring::npos) p.newline = L"\n";
    size_t start = 0;
    // A final line break adds no empty line: "a" and "b" give the same two lines whether or not
    // the last one is terminated.
    while (start < text.size()) {
        size_t nl = text.find(L'\n', start);
        size_t end = nl == std::wstring::npos ? text.size() : nl;
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        p.lines.push_back(line);
        if (nl == std::wstring::npos) break;
        start = nl + 1;
    }
    return p;
}

// "[name]" -> name; otherwise false.
bool SectionName(const std::wstring& line, std::wstring* name) {
    std::wstring t = Trim(line);
    if (t.size() < 2 || t.front() != L'[') return false;
    // Text after the bracket is ignored, so "[main] x" names the section main.
    size_t close = t.find(L']');
    if (close == std::wstring::npos) return false;
    *name = Trim(t.substr(1, close - 1));
    return true;
}

// "key=value" -> key, value; lines without "=" carry no key.
bool KeyValue(const std::wstring& line, std::wstring* key, std::wstring* value) {
    std::wstring t = Trim(line);
    if (t.empty() || t[0] == L';') return false;
    // The first equals sign divides the line, so "a=b=c" gives key a and value b=c.
    size_t eq = t.find(L'=');
    if (eq == std::wstring::npos) return false;
    *key = Trim(t.substr(0, eq));
    *value = Trim(t.substr(eq + 1));
    return true;
}

std::wstring Unquote(std::wstring v) {
    // Removes one matching pair only. The size test keeps a single quote character from counting
    // as both ends.
    if (v.size() >= 2 && (v.front() == L'"' || v.front() == L'\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Index range [first line after header, end) of the first section with that name, or -1.
bool FindSection(const Parsed& p, const std::wstring& section, size_t* begin, size_t* end) {
    // A later section of the same name is never reached. On success begin is at least 1, since the
    // header stands on the line before it; deleting a section relies on that.
    for (size_t i = 0; i < p.lines.size(); ++i) {
        std::wstring name;
        if (SectionName(p.lines[i], &name) && EqualFold(name, section)) {
            size_t j = i + 1;
            std::wstring other;
            while (j < p.lines.size() && !SectionName(p.lines[j], &other)) ++j;
            *begin = i + 1;
            *end = j;
            return true;
        }
    }
    return false;
}

DWORD CopyResult(const std::wstring& value, LPWSTR buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    // size counts the terminating NUL. "hello" needs 6; with a size of 4 the buffer gets "hel" and
    // the result is 3.
    if (value.size() + 1 <= size) {
        std::wmemcpy(buffer, value.c_str(), value.size() + 1);
        return static_cast<DWORD>(value.size());
    }
    std::wmemcpy(buffer, value.c_str(), size - 1);
    buffer[size - 1] = L'\0';
    return size - 1;
}

DWORD CopyList(const std::vector<std::wstring>& items, LPWSTR buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    if (size == 1) {
        buffer[0] = L'\0';
        return 0;
    }
    std::wstring all;
    for (auto& s : items) {
        all += s;
        all.push_back(L'\0');
    }
    // Each item ends in a NUL and one more ends the list. Items a and bc take 5 characters plus
    // the final NUL, so size 6 holds them and returns 5; size 5 keeps 3 characters and returns 3.
    if (all.size() + 1 <= size) {
        std::wmemcpy(buffer, all.data(), all.size());
        buffer[all.size()] = L'\0';
        return static_cast<DWORD>(all.size() == 0 ? 0 : all.size());
    }
    // Cut short: the list ends with two NULs and the result is size - 2.
    std::wmemcpy(buffer, all.data(), size - 2);
    buffer[size - 2] = L'\0';
    buffer[size - 1] = L'\0';
    return size - 2;
}

bool WriteAtomically(const std::wstring& fileName, const std::string& bytes) {
    return detail::WriteFileAtomically(NativePath(fileName), bytes);
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName) {
    if (!fileName) {
        if (buffer && size) buffer[0] = L'\0';
        return 0;
    }
    Parsed p = Load(fileName);
    // Without a section the result is the list of section names; without a key, the key names of
    // the section. An unreadable file has no lines, so it gives an empty list or the default.
    if (!section) {
        std::vector<std::wstring> names;
        for (auto& l : p.lines) {
            std::wstring n;
            if (SectionName(l, &n)) names.push_back(n);
        }
        return CopyList(names, buffer, size);
    }
    size_t b = 0, e = 0;
    bool found = FindSection(p, section, &b, &e);
    if (!key) {
        std::vector<std::wstring> keys;
        if (found) {
            for (size_t i = b; i < e; ++i) {
                std::wstring k, v;
                if (KeyValue(p.lines[i], &k, &v)) keys.push_back(k);
            }
        }
        return CopyList(keys, buffer, size);
    }
    if (found) {
        for (size_t i = b; i < e; ++i) {
            std::wstring k, v;
            // Quotes are removed only when a single value is read. WritePrivateProfileStringW
            // stores a value as given, so quotes can protect blanks at its ends.
            if (KeyValue(p.lines[i], &k, &v) && EqualFold(k, key)) return CopyResult(Unquote(v), buffer, size);
        }
    }
    // The default loses its trailing blanks, as on Windows.
    std::wstring def = defaultValue ? defaultValue : L"";
    while (!def.empty() && std::iswspace(def.back())) def.pop_back();
    return CopyResult(def, buffer, size);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
    wchar_t buf[256] = {};
    DWORD n = GetPrivateProfileStringW(section, key, L"", buf, 256, fileName);
    // A missing key and an empty value both give the default, but text that does not begin with a
    // number gives 0, and "12abc" gives 12.
    if (n == 0) return static_cast<UINT>(defaultValue);
    const wchar_t* s = buf;
    bool negative = false;
    if (*s == L'-' || *s == L'+') {
        negative = *s == L'-';
        ++s;
    }
    uint64_t v = 0;
    if (s[0] == L'0' && (s[1] == L'x' || s[1] == L'X')) {
        s += 2;
        while (std::iswxdigit(*s)) {
            v = v * 16 + static_cast<uint64_t>(std::iswdigit(*s) ? *s - L'0' : std::towlower(*s) - L'a' + 10);
            // Keeps the low 32 bits, so a long number wraps round and v never overflows:
            // 4294967297 gives 1.
            v &= 0xFFFFFFFFull;
            ++s;
        }
    } else {
        while (*s >= L'0' && *s <= L'9') {
            v = (v * 10 + static_cast<uint64_t>(*s - L'0')) & 0xFFFFFFFFull;
            ++s;
        }
    }
    UINT r = static_cast<UINT>(v);
    // Negation in unsigned arithmetic is well defined: "-5" gives 4294967291, which reads as -5
    // once converted to INT.
    return negative ? static_cast<UINT>(0u - r) : r;
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
    if (!section || !fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Taken before Load, not just before writing; otherwise two threads could change the same old
    // content, and the later write would drop the earlier change.
    std::lock_guard<std::mutex> g(WriteMutex());
    Parsed p = Load(fileName);
    size_t b = 0, e = 0;
    bool found = FindSection(p, section, &b, &e);
    bool changed = false;
    if (!key) {
        if (found) {
            // b - 1 is the header line and e lies one past the section, so the header goes
            // together with its keys, comments and blank lines.
            p.lines.erase(p.lines.begin() + static_cast<long>(b - 1), p.lines.begin() + static_cast<long>(e));
            changed = true;
        }
    } else {
        // SIZE_MAX stands for "key not found", as 0 is a valid line index.
        size_t at = SIZE_MAX;
        if (found) {
            for (size_t i = b; i < e; ++i) {
                std::wstring k, v;
                if (KeyValue(p.lines[i], &k, &v) && EqualFold(k, key)) {
                    at = i;
                    break;
                }
            }
        }
        std::wstring line = std::wstring(key) + L"=" + (value ? value : L"");
        // A null value deletes the key, while an empty string keeps it with nothing after the
        // equals sign.
        if (!value) {
            if (at != SIZE_MAX) {
                p.lines.erase(p.lines.begin() + static_cast<long>(at));
                changed = true;
            }
        } else if (at != SIZE_MAX) {
            // Replaces the whole line, so the key takes the caller's spelling and blanks around
            // the equals sign are lost.
            p.lines[at] = line;
            changed = true;
        } else if (found) {
            // After the section's last non-blank line.
            size_t pos = e;
            while (pos > b && Trim(p.lines[pos - 1]).empty()) --pos;
            // The blank lines that separate this section from the next stay below the new key. In
            // a section without content, pos falls back to b, directly under the header.
            p.lines.insert(p.lines.begin() + static_cast<long>(pos), line);
            changed = true;
        } else {
            while (!p.lines.empty() && p.lines.back().empty()) p.lines.pop_back();
            p.lines.push_back(L"[" + std::wstring(section) + L"]");
            p.lines.push_back(line);
            changed = true;
        }
    }
    // Deleting something that is not there succeeds without touching the file, and does not create
    // a missing one.
    if (!changed) return TRUE;
    std::wstring text;
    for (auto& l : p.lines) {
        text += l;
        // Each line gets a break, including a last one that had none. The text is stored as UTF-8
        // without a mark, even if it was read as UTF-16.
        text += p.newline;
    }
    if (!WriteAtomically(fileName, WideToUtf8Strict(text))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

}  // namespace win
