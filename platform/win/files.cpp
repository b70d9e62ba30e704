/*
 * Translates the programs' Windows paths into Linux paths and runs file and folder operations on
 * them, reporting failures as Windows error codes. The functions that take a program path and
 * touch the disk get their native path from NativePath, directly or through NativeExecutablePath.
 * Relative paths hang below the program folder and drive paths below the drive root; both live in
 * one PathState behind a mutex and are filled on first use or by their setters. GetFullPathNameW
 * and its neighbours only compute text in backslash form. WriteFileAtomically differs in taking a
 * path that is already native.
 */
#include "platform/win/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cwctype>
#include <mutex>
#include <vector>
#include <string>

#include <fcntl.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/codepage.h"
#include "platform/win/system.h"

namespace win {
namespace {

// m guards the three strings. An empty string means "not loaded yet", so setting an empty drive
// root brings the default back on the next DriveRoot call.
struct PathState {
    std::mutex m;
    std::wstring programFolder;
    std::wstring programFile;
    std::wstring driveRoot;
};

// Allocated once and not freed, so that path calls made while static objects are being destroyed
// still find a live mutex.
PathState& P() {
    static PathState* p = new PathState;
    return *p;
}

// The caller must hold m. "/opt/app/tray" gives folder "/opt/app" and file "tray"; a program
// directly in the root gets folder "/". A folder that is already set is kept.
void LoadExecutable(PathState& p) {
    if (!p.programFile.empty()) return;
    char buf[PATH_MAX + 1] = {};
    // readlink adds no NUL, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    std::string exe = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    auto slash = exe.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : exe.substr(0, slash);
    std::string file = slash == std::string::npos ? exe : exe.substr(slash + 1);
    if (p.programFolder.empty()) p.programFolder = Utf8ToWideStrict(folder.empty() ? "/" : folder);
    p.programFile = Utf8ToWideStrict(file);
}

// A variable that is set but empty counts as unset. With only HOME=/home/u the result is
// /home/u/.local/state/vesk/drives; with neither variable it lies below /tmp. No folder is created
// here.
std::wstring DefaultDriveRoot() {
    std::string base;
    if (const char* s = std::getenv("XDG_STATE_HOME"); s && *s) {
        base = s;
    } else if (const char* h = std::getenv("HOME"); h && *h) {
        base = std::string(h) + "/.local/state";
    } else {
        base = "/tmp";
    }
    return Utf8ToWideStrict(base + "/vesk/drives");
}

// Saves errno before SetLastError runs and returns it, so that a caller such as CreateDirectoryW
// can replace the general code with a finer one.
int SetErrorFromErrno() {
    int e = errno;
    switch (e) {
        case ENOENT: SetLastError(ERROR_FILE_NOT_FOUND); break;
        case ENOTDIR: SetLastError(ERROR_PATH_NOT_FOUND); break;
        case EEXIST: SetLastError(ERROR_ALREADY_EXISTS); break;
        case EACCES:
        case EPERM: SetLastError(ERROR_ACCESS_DENIED); break;
        default: SetLastError(ERROR_INVALID_PARAMETER); break;
    }
    return e;
}

bool IsSep(wchar_t c) { return c == L'\\' || c == L'/'; }

std::wstring Slashes(std::wstring path) {
    std::replace(path.begin(), path.end(), L'\\', L'/');
    return path;
}

}  // namespace

std::wstring ProgramFolder() {
    std::lock_guard<std::mutex> g(P().m);
    LoadExecutable(P());
    return P().programFolder;
}

void SetProgramFolder(const std::wstring& folder) {
    std::lock_guard<std::mutex> g(P().m);
    LoadExecutable(P());
    // Trailing separators go, because the joins add their own; the size test keeps a lone "/" from
    // becoming empty.
    std::wstring f = folder;
    while (f.size() > 1 && IsSep(f.back())) f.pop_back();
    P().programFolder = f;
}

std::wstring ProgramFileName() {
    std::lock_guard<std::mutex> g(P().m);
    LoadExecutable(P());
    return P().programFile;
}

std::wstring DriveRoot() {
    std::lock_guard<std::mutex> g(P().m);
    // The environment is consulted only while no root is stored, so later changes to it have no
    // effect on a root already in use.
    if (P().driveRoot.empty()) P().driveRoot = DefaultDriveRoot();
    return P().driveRoot;
}

void SetDriveRoot(const std::wstring& root) {
    std::lock_guard<std::mutex> g(P().m);
    P().driveRoot = root;
}

// Works on text only and leaves ".." for the kernel to resolve. "C:\Logs\\a.ini" becomes
// "C:/Logs/a.ini" and then root/c/Logs/a.ini. DriveRoot and ProgramFolder lock the state's mutex,
// which is not recursive, so this must not be called while holding it.
std::string NativePath(const std::wstring& path) {
    if (path.empty()) return std::string();
    std::wstring p;
    p.reserve(path.size());
    // Separators: either kind, any run of them counts as one.
    for (wchar_t c : path) {
        if (IsSep(c)) {
            if (p.empty() || p.back() != L'/') p.push_back(L'/');
        } else {
            p.push_back(c);
        }
    }
    std::wstring full;
    if (p.size() >= 2 && p[1] == L':' && std::iswalpha(p[0])) {
        std::wstring rest = p.substr(2);
        // "C:x" is read as "C:/x", since no current folder is kept for each drive.
        if (!rest.empty() && rest[0] != L'/') rest.insert(rest.begin(), L'/');
        // The letter is lowered so that "C:" and "c:" reach the same folder on a case-sensitive
        // file system.
        full = Slashes(DriveRoot()) + L"/" + static_cast<wchar_t>(std::towlower(p[0])) + rest;
    } else if (p[0] == L'/') {
        full = p;
    } else {
        full = Slashes(ProgramFolder()) + L"/" + p;  // the folder may be in either notation
    }
    // Collapse again (the roots may end with a separator) and drop "./" components.
    std::wstring out;
    out.reserve(full.size());
    for (size_t i = 0; i < full.size(); ++i) {
        wchar_t c = full[i];
        if (c == L'/' && !out.empty() && out.back() == L'/') continue;
        // Only a whole "." component counts: it must follow a separator and be followed by one or
        // by the end. Names like ".hidden" and the component ".." therefore pass through. For
        // "/a/./b" the dot and its slash are both skipped, giving "/a/b".
        if (c == L'.' && !out.empty() && out.back() == L'/' && (i + 1 == full.size() || full[i + 1] == L'/' ||
                                                               full[i + 1] == L'\\')) {
            ++i;  // skip "./"
            continue;
        }
        out.push_back(c);
    }
    // A trailing separator is dropped, but the root "/" stays.
    if (out.size() > 1 && out.back() == L'/') out.pop_back();
    return WideToUtf8Strict(out);
}

// Changes only the separators: "." and "..", the drive letter's case and a trailing separator
// stay. A leading double separator shrinks to one as well.
std::wstring NormalizePath(const std::wstring& path) {
    std::wstring out;
    for (wchar_t c : path) {
        if (IsSep(c)) {
            if (out.empty() || out.back() != L'\\') out.push_back(L'\\');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

namespace {
// Copies a result as Windows does: the length on success, the size needed (with the NUL) when
// the buffer is too small.
DWORD CopyPathResult(const std::wstring& text, LPWSTR buffer, DWORD size) {
    // The needed size counts the NUL and the success length does not, so a result equal to the
    // text's length proves that the copy was made. GetFullPathNameW relies on this.
    if (!buffer || size < text.size() + 1) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return static_cast<DWORD>(text.size() + 1);
    }
    std::wmemcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}
}  // namespace

DWORD GetModuleFileNameW(HMODULE, LPWSTR buffer, DWORD size) {
    std::wstring full = NormalizePath(ProgramFolder() + L"\\" + ProgramFileName());
    // A size of 0 must leave here, as size - 1 below would wrap around.
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (full.size() + 1 > size) {
        // Truncated, NUL-terminated, as Windows does.
        full.resize(size - 1);
        // full now has size - 1 characters, so copying size of them takes the NUL along. Returning
        // size itself marks the truncation.
        std::wmemcpy(buffer, full.c_str(), size);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::wmemcpy(buffer, full.c_str(), full.size() + 1);
    return static_cast<DWORD>(full.size());
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) { return CopyPathResult(NormalizePath(ProgramFolder()), buffer, size); }

DWORD GetFullPathNameW(LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR* filePart) {
    if (filePart) *filePart = nullptr;
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::wstring p = NormalizePath(path);
    std::wstring root;
    // The drive is set aside so that ".." cannot remove it. Any other path without a leading
    // separator is joined to the program folder first.
    if (p.size() >= 2 && p[1] == L':' && std::iswalpha(p[0])) {
        root = p.substr(0, 2);
        p = p.substr(2);
    } else if (p[0] != L'\\') {
        p = NormalizePath(ProgramFolder()) + L"\\" + p;
    }
    // Resolve "." and ".." level by level; ".." stops at the root.
    std::vector<std::wstring> levels;
    size_t start = 0;
    // For "C:\a\..\..\b" the levels go: push a, pop it, nothing left to pop, push b; the result is
    // "C:\b". Empty levels come from the leading or trailing separator and are ignored.
    while (start <= p.size()) {
        size_t end = p.find(L'\\', start);
        if (end == std::wstring::npos) end = p.size();
        std::wstring level = p.substr(start, end - start);
        if (level == L"..") {
            if (!levels.empty()) levels.pop_back();
        } else if (!level.empty() && level != L".") {
            levels.push_back(level);
        }
        start = end + 1;
    }
    std::wstring out = root;
    for (const auto& l : levels) out += L"\\" + l;
    const bool trailing = !p.empty() && p.back() == L'\\';
    // A bare root needs its separator ("C:" becomes "C:\"), and a trailing one in the input is
    // kept; the single test adds it only once when both hold.
    if (out.size() == root.size() || trailing) out += L'\\';
    DWORD n = CopyPathResult(out, buffer, size);
    // filePart points into the caller's buffer, so it is set only after a successful copy. It
    // stays null when the path ends in a separator or is just a root.
    if (n == out.size() && filePart && !trailing && !levels.empty()) *filePart = buffer + out.rfind(L'\\') + 1;
    return n;
}

namespace detail {
std::string NativeExecutablePath(const std::wstring& path) {
    std::string native = NativePath(path);
    if (native.size() > 4 && strcasecmp(native.c_str() + native.size() - 4, ".exe") == 0 &&
        access(native.c_str(), F_OK) != 0) {
        std::string bare = native.substr(0, native.size() - 4);
        struct stat st {};
        // Only a regular file may stand in for the ".exe" name. If there is only a folder called
        // that, the original name is returned and the caller's own lookup fails as usual.
        if (stat(bare.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return bare;
    }
    return native;
}

// The temporary file lies in the target's folder because rename cannot cross file systems. Process
// id and counter keep simultaneous writers apart: "a.xml" may go through "a.xml.tmp1234.1". fsync
// comes before rename so that the new name does not appear before its data is on disk.
bool WriteFileAtomically(const std::string& target, const std::string& bytes) {
    static std::atomic<unsigned> counter{0};
    std::string tmp = target + ".tmp" + std::to_string(getpid()) + "." + std::to_string(++counter);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        off += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(tmp.c_str(), target.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}
}  // namespace detail

DWORD GetFileAttributesW(LPCWSTR path) {
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat st {};
    if (stat(detail::NativeExecutablePath(path).c_str(), &st) != 0) {
        SetErrorFromErrno();
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD a = 0;
    if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
    // FILE_ATTRIBUTE_NORMAL stands alone; it is given only when no other attribute applies.
    return a ? a : FILE_ATTRIBUTE_NORMAL;
}

BOOL CreateDirectoryW(LPCWSTR path, void*) {
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (mkdir(NativePath(path).c_str(), 0777) != 0) {
        // mkdir makes one level, so ENOENT means the parent is missing, which is a path error and
        // not a file error.
        if (SetErrorFromErrno() == ENOENT) SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path) {
    if (!path || rmdir(NativePath(path).c_str()) != 0) {
        SetErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR path) {
    if (!path || unlink(NativePath(path).c_str()) != 0) {
        SetErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
    if (!from || !to) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string src = NativePath(from), dst = NativePath(to);
    // rename replaces an existing target without asking, so without the flag the target has to be
    // looked for first.
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
        struct stat st {};
        if (stat(dst.c_str(), &st) == 0) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
    }
    if (rename(src.c_str(), dst.c_str()) != 0) {
        SetErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

// True for folders as well, and the ".exe" rule applies through GetFileAttributesW.
BOOL PathFileExistsW(LPCWSTR path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

FILE* _wfopen(const wchar_t* path, const wchar_t* mode) {
    if (!path || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    std::string m;
    // "rt, ccs=UTF-8" becomes "r": the "t" is skipped and the comma ends the scan.
    for (const wchar_t* c = mode; *c; ++c) {
        // "t" and "ccs=" are Windows text-mode details; files are binary here.
        if (*c == L't') continue;
        if (*c == L',') break;
        m.push_back(static_cast<char>(*c));
    }
    return std::fopen(NativePath(path).c_str(), m.c_str());
}

PrivateFileStatus ReadPrivateFile(const std::wstring& path, size_t maxBytes, std::string& bytes) {
    bytes.clear();
    if (path.empty()) return PrivateFileStatus::Missing;
    // O_NONBLOCK keeps the open from hanging on a pipe without a writer; the regular-file test
    // below then turns the pipe away.
    int fd = open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? PrivateFileStatus::Missing
                                                           : PrivateFileStatus::Unreadable;
    struct stat st {};
    PrivateFileStatus status = PrivateFileStatus::Ok;
    if (fstat(fd, &st) != 0) {
        status = PrivateFileStatus::Unreadable;
    } else if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        status = PrivateFileStatus::NotPrivate;
    } else if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        status = PrivateFileStatus::TooLarge;
    } else {
        // Bounded by the size seen; a file that grows meanwhile is cut there.
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
    }
    close(fd);
    if (status != PrivateFileStatus::Ok) bytes.clear();
    return status;
}

}  // namespace win
