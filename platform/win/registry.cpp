/*
 * Keeps a per-user registry in one text file and serves the Reg* calls from it. No key contents
 * stay in memory between calls: a handle records just a path and access rights, and a call that
 * needs keys or values parses the file into a Hive. Changes run inside a Transaction, which holds
 * a mutex and a file lock from the load to the save; queries take the mutex alone and rely on the
 * file being replaced atomically. After a value is set or deleted, the matching desktop autostart
 * entry is brought into line.
 */
#include "platform/win/registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/codepage.h"
#include "platform/win/files.h"
#include "platform/win/process.h"
#include "platform/win/system.h"

namespace win {
namespace {

using Lock = std::lock_guard<std::mutex>;

constexpr wchar_t kRoot[] = L"HKEY_CURRENT_USER";
constexpr wchar_t kRunKey[] = L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The bytes are kept as the caller sees them: four bytes in host order for a REG_DWORD, wchar_t
// units with a terminating NUL for text. An empty name is the key's default value.
struct Value {
    std::wstring name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct Key {
    std::wstring path;  // from the root, as first created
    std::vector<Value> values;
};

using Hive = std::vector<Key>;

// What an HKEY from this code points to. It holds a path, not a Key pointer, because each call
// loads a new Hive and a pointer into an old one would dangle.
struct OpenKey {
    std::wstring path;
    REGSAM access = 0;
};

struct RegistryState {
    std::mutex m;  // serialises this process's writers; the file lock serialises processes
    // Handles given out and not yet closed; guarded by m as well.
    std::set<OpenKey*> open;
};

RegistryState& R() {
    // Allocated once and not destroyed at exit, so destructors of other static objects can still
    // close their handles.
    static RegistryState* s = new RegistryState;
    return *s;
}

std::wstring Fold(std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

// A variable that is set but empty counts as unset.
std::string ConfigHome() {
    if (const char* s = std::getenv("XDG_CONFIG_HOME"); s && *s) return s;
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.config";
    return "/tmp";
}

std::string RegistryFolder() { return ConfigHome() + "/vesk"; }
std::string RegistryFile() { return RegistryFolder() + "/registry.reg"; }

void MakeFolders(const std::string& path) {
    // Starting at 1 skips the leading slash: "/a/b" makes "/a", then "/a/b". Results are ignored
    // because the folders usually exist already; a real failure shows when a file is written
    // there.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0700);
    }
}

// Joins a key path: one backslash between levels, none at the ends.
std::wstring JoinKey(const std::wstring& base, const wchar_t* sub) {
    // With base "HKEY_CURRENT_USER", the sub key "\Software\\Vesk\" gives
    // "HKEY_CURRENT_USER\Software\Vesk": flush drops the empty levels. A null or empty sub key
    // gives the base itself.
    std::wstring out = base, level;
    auto flush = [&] {
        if (!level.empty()) out += L'\\' + level;
        level.clear();
    };
    for (const wchar_t* c = sub ? sub : L""; *c; ++c) {
        if (*c == L'\\') {
            flush();
        } else {
            level.push_back(*c);
        }
    }
    flush();
    return out;
}

// ---- the file

std::string EscapeText(const std::wstring& text) {
    std::string out;
    // Going byte by byte is enough, since no byte of a multi-byte UTF-8 character equals one of
    // these ASCII characters. Line breaks must be escaped because Load reads the file line by
    // line.
    for (char c : WideToUtf8Strict(text)) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\0': out += "\\0"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

// Reads a quoted text starting at `pos` (on the opening quote); returns the position after it.
size_t ReadQuoted(const std::string& line, size_t pos, std::wstring* out) {
    std::string raw;
    size_t i = pos + 1;
    for (; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            char e = line[++i];
            raw.push_back(e == 'n' ? '\n' : e == 'r' ? '\r' : e == '0' ? '\0' : e);
        } else {
            raw.push_back(line[i]);
        }
    }
    *out = Utf8ToWideStrict(raw);
    // For "ab"= with its quotes the result is 4, the index of the equals sign. A missing closing
    // quote gives npos, and Load then skips the line.
    return i < line.size() ? i + 1 : std::string::npos;
}

std::vector<BYTE> TextData(const std::wstring& text) {
    std::vector<BYTE> data((text.size() + 1) * sizeof(wchar_t), 0);
    std::memcpy(data.data(), text.data(), text.size() * sizeof(wchar_t));
    return data;
}

// The inverse of TextData: a trailing partial unit and all NULs at the end are dropped, so text
// stored with or without its terminator comes out the same.
std::wstring DataText(const std::vector<BYTE>& data) {
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// Lines that do not parse are skipped: a damaged line loses itself, not the rest.
Hive Load() {
    Hive hive;
    std::ifstream f(RegistryFile(), std::ios::binary);
    std::string line;
    while (std::getline(f, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            hive.push_back(Key{Utf8ToWideStrict(line.substr(1, line.size() - 2)), {}});
            continue;
        }
        if (hive.empty() || line.empty() || (line[0] != '"' && line[0] != '@')) continue;
        Value v;
        // For "@", the default value, the equals sign must follow at index 1; for a quoted name
        // ReadQuoted finds the place.
        size_t eq = 1;
        if (line[0] == '"') {
            eq = ReadQuoted(line, 0, &v.name);
            if (eq == std::string::npos) continue;
        }
        if (eq >= line.size() || line[eq] != '=') continue;
        std::string rest = line.substr(eq + 1);
        // 14 is the 6 characters of "dword:" and the 8 hex digits Save writes.
        if (rest.rfind("dword:", 0) == 0 && rest.size() == 14) {
            char* end = nullptr;
            uint32_t d = static_cast<uint32_t>(std::strtoul(rest.c_str() + 6, &end, 16));
            if (*end) continue;
            v.type = REG_DWORD;
            v.data.resize(4);
            std::memcpy(v.data.data(), &d, 4);
        } else if (!rest.empty() && rest[0] == '"') {
            std::wstring text;
            if (ReadQuoted(rest, 0, &text) == std::string::npos) continue;
            v.type = REG_SZ;
            v.data = TextData(text);
        } else if (rest.rfind("hex(", 0) == 0) {
            // The number in parentheses is the type, in hex: hex(3):0a,ff loads as type 3 with the
            // bytes 0x0a and 0xff.
            size_t close = rest.find("):");
            if (close == std::string::npos) continue;
            v.type = static_cast<DWORD>(std::strtoul(rest.c_str() + 4, nullptr, 16));
            std::istringstream bytes(rest.substr(close + 2));
            std::string b;
            while (std::getline(bytes, b, ',')) {
                if (!b.empty()) v.data.push_back(static_cast<BYTE>(std::strtoul(b.c_str(), nullptr, 16)));
            }
        } else {
            continue;
        }
        hive.back().values.push_back(std::move(v));
    }
    return hive;
}

bool Save(const Hive& hive) {
    // The whole file is rebuilt from the hive, so comments and lines that Load skipped do not
    // survive a save.
    std::string text = "; The registry of the current user, kept by the Vesk programs.\n";
    for (const Key& k : hive) {
        text += "\n[" + WideToUtf8Strict(k.path) + "]\n";
        for (const Value& v : k.values) {
            text += v.name.empty() ? std::string("@") : "\"" + EscapeText(v.name) + "\"";
            char buf[16];
            // A REG_DWORD of 31 becomes dword:0000001f. A type without a form of its own,
            // REG_EXPAND_SZ included, falls to the hex branch, which records the type number so
            // that Load restores it.
            if (v.type == REG_DWORD && v.data.size() == 4) {
                uint32_t d;
                std::memcpy(&d, v.data.data(), 4);
                std::snprintf(buf, sizeof buf, "%08x", d);
                text += std::string("=dword:") + buf + "\n";
            } else if (v.type == REG_SZ) {
                text += "=\"" + EscapeText(DataText(v.data)) + "\"\n";
            } else {
                std::snprintf(buf, sizeof buf, "%x", v.type);
                text += std::string("=hex(") + buf + "):";
                for (size_t i = 0; i < v.data.size(); ++i) {
                    std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", v.data[i]);
                    text += buf;
                }
                text += "\n";
            }
        }
    }
    return detail::WriteFileAtomically(RegistryFile(), text);
}

// The pointer goes into the hive's vector, so adding a key may invalidate it.
Key* FindKey(Hive& hive, const std::wstring& path) {
    std::wstring want = Fold(path);
    for (Key& k : hive) {
        if (Fold(k.path) == want) return &k;
    }
    return nullptr;
}

Value* FindValue(Key& key, const wchar_t* name) {
    std::wstring want = Fold(name ? name : L"");
    for (Value& v : key.values) {
        if (Fold(v.name) == want) return &v;
    }
    return nullptr;
}

// A change of the file: load, change, save, all under both locks.
class Transaction {
public:
    // The order matters: the file is loaded only after both locks are taken, or a change saved by
    // another process in between would be overwritten. The lock has its own file, so it does not
    // depend on registry.reg existing or being replaced.
    Transaction() : guard_(R().m) {
        MakeFolders(RegistryFolder());
        fd_ = open((RegistryFolder() + "/registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) flock(fd_, LOCK_EX);
        hive = Load();
    }
    ~Transaction() {
        // This body runs before the members are destroyed, so the file lock is released first and
        // the mutex after it.
        if (fd_ >= 0) close(fd_);  // releases the lock
    }
    // Without this call the changes to the hive are dropped, which is how the early error returns
    // leave the file as it was.
    bool Commit() { return Save(hive); }
    Hive hive;

private:
    std::lock_guard<std::mutex> guard_;
    int fd_ = -1;
};

// The key a handle stands for: its path, or empty for a root that holds nothing here.
bool Resolve(HKEY key, std::wstring* path, REGSAM* access) {
    if (key == HKEY_CURRENT_USER) {
        *path = kRoot;
        *access = KEY_ALL_ACCESS;
        return true;
    }
    if (key == HKEY_LOCAL_MACHINE) {
        path->clear();
        *access = KEY_READ;
        return true;
    }
    // The mutex is not recursive, so a caller must not hold it or a Transaction here. The pointer
    // is looked up in the open set before it is dereferenced; a closed or foreign handle gives
    // false.
    Lock g(R().m);
    auto* k = reinterpret_cast<OpenKey*>(key);
    if (!R().open.count(k)) return false;
    *path = k->path;
    *access = k->access;
    return true;
}

// The open set keeps the object until RegCloseKey deletes it. This takes the mutex too, so callers
// must have ended their Transaction or Lock.
HKEY NewHandle(const std::wstring& path, REGSAM access) {
    auto* k = new OpenKey{path, access};
    Lock g(R().m);
    R().open.insert(k);
    return reinterpret_cast<HKEY>(k);
}

// ---- the autostart entry of a Run value

bool SafeEntryName(const std::wstring& name) {
    // The name becomes a single file name, hence no separators and no leading dot. The length 5 is
    // needed to include the NUL, which would otherwise end the list after two characters. A
    // refused name is still stored in the registry, just without an autostart entry.
    return !name.empty() && name.size() <= 200 && name[0] != L'.' &&
           name.find_first_of(std::wstring(L"/\\\0\n\r", 5)) == std::wstring::npos;
}

std::string AutostartFile(const std::wstring& name) {
    return ConfigHome() + "/autostart/" + WideToUtf8Strict(name) + ".desktop";
}

// One Exec argument: quoted when it holds a reserved character; then the string escapes of a
// desktop entry value (a literal backslash becomes four in all).
std::string ExecArgument(const std::string& arg) {
    static const char kReserved[] = " \t\"'\\><~|&;$*?#()`";
    std::string quoted = arg;
    if (arg.empty() || arg.find_first_of(kReserved) != std::string::npos) {
        quoted = "\"";
        for (char c : arg) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
            quoted.push_back(c);
        }
        quoted += "\"";
    }
    std::string out;
    // The second pass works on the quoted form: the argument a b$ is first "a b\$" with its
    // quotes, and here the backslash doubles to give "a b\\$". A percent sign is doubled because a
    // single one starts a field code in an Exec line.
    for (char c : quoted) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '%') {
            out += "%%";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// A null value means the value was deleted. The outcome is not reported: the registry change is
// already saved and stands even if the entry cannot be written.
void UpdateAutostart(const std::wstring& keyPath, const std::wstring& name, const Value* value) {
    if (Fold(keyPath) != Fold(kRunKey) || !SafeEntryName(name)) return;
    const std::string file = AutostartFile(name);
    std::vector<std::wstring> args;
    if (value && IsText(value->type)) args = SplitCommandLine(DataText(value->data));
    // A deleted value, one that is not text and an empty command line all end here, and the entry
    // is removed.
    if (args.empty() || args[0].empty()) {
        unlink(file.c_str());
        return;
    }
    std::string exec;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i].find_first_of(L"\n\r") != std::wstring::npos) return;  // an Exec line cannot hold it
        // Only the first argument names the program and is turned into a native path; the others
        // are passed on as text.
        std::string a = i == 0 ? detail::NativeExecutablePath(args[0]) : WideToUtf8Strict(args[i]);
        exec += (i ? " " : "") + ExecArgument(a);
    }
    std::string entryName;
    for (char c : WideToUtf8Strict(name)) entryName += c == '\\' ? std::string("\\\\") : std::string(1, c);
    MakeFolders(ConfigHome() + "/autostart");
    detail::WriteFileAtomically(file, "[Desktop Entry]\nType=Application\nName=" + entryName + "\nExec=" + exec +
                                  "\nX-GNOME-Autostart-enabled=true\n");
}

}  // namespace

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access, void*, HKEY* result,
                        DWORD* disposition) {
    std::wstring base;
    REGSAM baseAccess;
    if (!result) return ERROR_INVALID_PARAMETER;
    if (!Resolve(key, &base, &baseAccess)) return ERROR_INVALID_HANDLE;
    if (base.empty()) return ERROR_ACCESS_DENIED;
    const std::wstring path = JoinKey(base, subKey);
    bool created = false;
    {
        // The block ends the Transaction before NewHandle takes the same mutex.
        Transaction t;
        if (!FindKey(t.hive, path)) {
            // Every missing level exists afterwards, as on Windows.
            for (size_t i = base.size(); i <= path.size(); ++i) {
                // Stops at each backslash and at the end. Creating "Software\Vesk" below the root
                // checks the root, then "HKEY_CURRENT_USER\Software", then the full path, adding
                // those that are absent.
                if (i < path.size() && path[i] != L'\\') continue;
                std::wstring level = path.substr(0, i);
                if (!FindKey(t.hive, level)) t.hive.push_back(Key{level, {}});
            }
            if (!t.Commit()) return ERROR_CANTWRITE;
            created = true;
        }
    }
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(path, access);
    return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, HKEY* result) {
    std::wstring base;
    REGSAM baseAccess;
    if (!result) return ERROR_INVALID_PARAMETER;
    if (!Resolve(key, &base, &baseAccess)) return ERROR_INVALID_HANDLE;
    if (base.empty()) return ERROR_FILE_NOT_FOUND;
    const std::wstring path = JoinKey(base, subKey);
    // The root opens even when the file is missing or has no entry for it; any other key must be
    // in the file.
    if (path != kRoot) {
        Lock g(R().m);
        Hive hive = Load();
        if (!FindKey(hive, path)) return ERROR_FILE_NOT_FOUND;
    }
    *result = NewHandle(path, access);
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
    std::wstring path;
    REGSAM access;
    if (!Resolve(key, &path, &access)) return ERROR_INVALID_HANDLE;
    if (path.empty() || !(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if ((size && !data) || (type == REG_DWORD && size != 4)) return ERROR_INVALID_PARAMETER;
    Value stored;
    {
        Transaction t;
        Key* k = FindKey(t.hive, path);
        // The root can be opened without being stored, so its entry is made on first use. Any
        // other path not found means the key went away after the handle was opened.
        if (!k && path == kRoot) k = &t.hive.emplace_back(Key{path, {}});
        if (!k) return ERROR_KEY_DELETED;
        Value* v = FindValue(*k, valueName);
        if (!v) {
            k->values.push_back(Value{valueName ? valueName : L"", REG_NONE, {}});
            v = &k->values.back();
        }
        v->type = type;
        v->data.assign(data, data + size);
        // Text is kept as text: whole units, one terminating NUL.
        if (IsText(type)) v->data = TextData(DataText(v->data));
        // Copied because v points into the transaction's hive. The copy carries the name as first
        // stored, so setting "APP" over an existing "App" updates the same autostart file even
        // where file names are case-sensitive.
        stored = *v;
        if (!t.Commit()) return ERROR_CANTWRITE;
    }
    UpdateAutostart(path, stored.name, &stored);
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    std::wstring path;
    REGSAM access;
    if (!Resolve(key, &path, &access)) return ERROR_INVALID_HANDLE;
    if (path.empty()) return ERROR_FILE_NOT_FOUND;
    if (!(access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    // A private copy, so the mutex is needed only for the load and v stays valid until the return.
    Hive hive;
    {
        Lock g(R().m);
        hive = Load();
    }
    Key* k = FindKey(hive, path);
    Value* v = k ? FindValue(*k, valueName) : nullptr;
    if (!v) return k || path == kRoot ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    if (type) *type = v->type;
    const DWORD need = static_cast<DWORD>(v->data.size());
    // With both data and size null the caller learns just the type; with only data null it gets
    // the size to allocate. If 12 bytes are stored and *size is 8, nothing is copied, *size
    // becomes 12 and ERROR_MORE_DATA is returned.
    if (!size) return ERROR_SUCCESS;
    if (data && *size < need) {
        *size = need;
        return ERROR_MORE_DATA;
    }
    if (data && need) std::memcpy(data, v->data.data(), need);
    *size = need;
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    std::wstring path;
    REGSAM access;
    if (!Resolve(key, &path, &access)) return ERROR_INVALID_HANDLE;
    if (path.empty() || !(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    std::wstring name;
    {
        Transaction t;
        Key* k = FindKey(t.hive, path);
        Value* v = k ? FindValue(*k, valueName) : nullptr;
        if (!v) return ERROR_FILE_NOT_FOUND;
        // Taken before the erase, which destroys the value; the stored spelling is the one the
        // autostart file was named after.
        name = v->name;
        k->values.erase(k->values.begin() + (v - k->values.data()));
        if (!t.Commit()) return ERROR_CANTWRITE;
    }
    UpdateAutostart(path, name, nullptr);
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
    // The predefined roots are constants, not allocated objects, and stay usable after being
    // closed.
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
    auto* k = reinterpret_cast<OpenKey*>(key);
    {
        Lock g(R().m);
        // Erasing under the mutex decides who owns the object: if two threads close one handle,
        // one erase succeeds and only that thread reaches the delete.
        if (!R().open.erase(k)) return ERROR_INVALID_HANDLE;
    }
    delete k;
    return ERROR_SUCCESS;
}

}  // namespace win
