// File handles and folder searches of files.h.
#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/codepage.h"
#include "platform/win/files.h"
#include "platform/win/kernel.h"
#include "platform/win/kernel_object.h"
#include "platform/win/process.h"
#include "platform/win/system.h"

namespace win {
namespace {

// Holds one open descriptor, -1 meaning none. It is closed with the last shared_ptr, so a call
// that got one through File keeps the descriptor open until it returns.
struct FileObject : detail::KernelObject {
    int fd = -1;
    ~FileObject() override {
        if (fd >= 0) close(fd);
    }
};

// Snapshot of one search: FindFirstFileW fills and sorts entries once, and next is the index that
// FindNextFileW hands out, so later changes in the folder do not show.
struct FindObject : detail::KernelObject {
    std::vector<WIN32_FIND_DATAW> entries;
    size_t next = 0;
};

// EEXIST becomes ERROR_FILE_EXISTS here, the code for a failed CREATE_NEW; the helper of the same
// name in files.cpp gives ERROR_ALREADY_EXISTS instead.
void SetErrorFromErrno(int e) {
    switch (e) {
        case ENOENT: SetLastError(ERROR_FILE_NOT_FOUND); break;
        case ENOTDIR: SetLastError(ERROR_PATH_NOT_FOUND); break;
        case EEXIST: SetLastError(ERROR_FILE_EXISTS); break;
        case EACCES:
        case EPERM:
        case EISDIR: SetLastError(ERROR_ACCESS_DENIED); break;
        default: SetLastError(ERROR_INVALID_PARAMETER); break;
    }
}

// Shifts the Unix epoch by the seconds between 1601 and 1970, then splits the count into two
// halves. Second 0 with 250 ns gives 116444736000000002.
FILETIME ToFileTime(const timespec& t) {
    // 100-nanosecond steps since 1601-01-01.
    uint64_t v = (static_cast<uint64_t>(t.tv_sec) + 11644473600ull) * 10000000ull + static_cast<uint64_t>(t.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

// On a mismatch the last "*" takes one more character and matching resumes after it. With "*.xml"
// and "a.b.xml", the "." first matches at index 1, fails on "b", and the star grows until the
// second "." fits.
bool Match(const wchar_t* p, const wchar_t* s) {
    // Iterative wildcard match with one backtrack point for the last "*".
    const wchar_t *star = nullptr, *resume = nullptr;
    while (*s) {
        if (*p == L'*') {
            star = p++;
            resume = s;
        } else if (*p == L'?' || (*p && std::towlower(*p) == std::towlower(*s))) {
            ++p;
            ++s;
        } else if (star) {
            p = star + 1;
            s = ++resume;
        } else {
            return false;
        }
    }
    while (*p == L'*') ++p;
    return *p == L'\0';
}

std::shared_ptr<FileObject> File(HANDLE h) {
    auto f = detail::FindKernelObjectAs<FileObject>(h);
    if (!f) SetLastError(ERROR_INVALID_HANDLE);
    return f;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD, void*, DWORD disposition, DWORD, HANDLE) {
    if (!path || !*path || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string native = NativePath(path);
    struct stat st {};
    const bool existed = stat(native.c_str(), &st) == 0;
    // Linux lets a folder be opened for reading, so folders are refused before open is tried.
    if (existed && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    const bool r = access & GENERIC_READ, w = access & GENERIC_WRITE;
    int flags = O_CLOEXEC | (r && w ? O_RDWR : w ? O_WRONLY : O_RDONLY);
    switch (disposition) {
        case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
        case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
        case OPEN_ALWAYS: flags |= O_CREAT; break;
        case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
        default: break;
    }
    int fd = open(native.c_str(), flags, 0644);
    if (fd < 0) {
        int e = errno;
        // With O_CREAT a missing file is no error, so ENOENT here means that a folder on the way
        // is missing. ENOTDIR turns that into ERROR_PATH_NOT_FOUND.
        if (e == ENOENT && disposition != OPEN_EXISTING && disposition != TRUNCATE_EXISTING) e = ENOTDIR;
        SetErrorFromErrno(e);
        return INVALID_HANDLE_VALUE;
    }
    auto f = std::make_shared<FileObject>();
    f->fd = fd;
    HANDLE h = detail::InsertKernelObject(f);
    const bool reportExisting = existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
    // Written on success too, since callers read it to learn whether the file was there; existed
    // was taken before open could create it.
    SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, void* overlapped) {
    if (read) *read = 0;
    auto f = File(file);
    if (!f) return FALSE;
    if (overlapped || (!buffer && toRead)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD done = 0;
    // A single read may return less than asked, so the loop goes on until the buffer is full or
    // the end is reached. Asking 16 bytes of a 7-byte file ends with done at 7.
    while (done < toRead) {
        ssize_t n = ::read(f->fd, static_cast<char*>(buffer) + done, toRead - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            SetErrorFromErrno(errno);
            return FALSE;
        }
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    if (read) *read = done;
    return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, void* overlapped) {
    if (written) *written = 0;
    auto f = File(file);
    if (!f) return FALSE;
    if (overlapped || (!buffer && toWrite)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD done = 0;
    while (done < toWrite) {
        ssize_t n = ::write(f->fd, static_cast<const char*>(buffer) + done, toWrite - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            SetErrorFromErrno(errno);
            // Unlike ReadFile, a failed write still reports the bytes that went out before the
            // error.
            if (written) *written = done;
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (written) *written = done;
    return TRUE;
}

// Returns the low half of the size: 5 GiB is 0x140000000, so sizeHigh gets 1 and the result is
// 0x40000000. The last error is cleared because the low half of a real size can equal
// INVALID_FILE_SIZE.
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
    auto f = File(file);
    struct stat st {};
    if (!f || fstat(f->fd, &st) != 0) return INVALID_FILE_SIZE;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
    if (!pattern || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::wstring full(pattern);
    size_t sep = full.find_last_of(L"\\/");
    // The separator stays on the folder part: for "\*" the folder is then "\" and not an empty
    // path, which NativePath would leave empty.
    std::wstring folder = sep == std::wstring::npos ? ProgramFolder() : full.substr(0, sep + 1);
    std::wstring name = sep == std::wstring::npos ? full : full.substr(sep + 1);
    if (name.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Match would demand a dot in the name, but "*.*" has to find names without one too.
    if (name == L"*.*") name = L"*";
    const std::string dir = NativePath(folder);
    DIR* d = opendir(dir.c_str());
    if (!d) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto find = std::make_shared<FindObject>();
    while (dirent* e = readdir(d)) {
        std::wstring entry = Utf8ToWideStrict(e->d_name);
        // A name of MAX_PATH or more characters would not fit cFileName with its NUL, so it is
        // left out.
        if (entry.size() >= MAX_PATH || !Match(name.c_str(), entry.c_str())) continue;
        struct stat st {};
        // Entries that cannot be examined, such as links to nothing, are left out of the result.
        if (stat((dir + "/" + e->d_name).c_str(), &st) != 0) continue;
        WIN32_FIND_DATAW fd;
        fd.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
        if (!(st.st_mode & S_IWUSR)) fd.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
        if (!fd.dwFileAttributes) fd.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
        fd.ftLastWriteTime = ToFileTime(st.st_mtim);
        fd.ftLastAccessTime = ToFileTime(st.st_atim);
        fd.ftCreationTime = ToFileTime(st.st_ctim);
        const uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
        fd.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        fd.nFileSizeLow = static_cast<DWORD>(size);
        std::wmemcpy(fd.cFileName, entry.c_str(), entry.size() + 1);
        find->entries.push_back(fd);
    }
    closedir(d);
    auto folded = [](const WIN32_FIND_DATAW& e) {
        std::wstring s(e.cFileName);
        for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
        return s;
    };
    // readdir gives no useful order. Names equal but for case are ordered by their exact spelling,
    // so the result does not depend on the folder's layout.
    std::sort(find->entries.begin(), find->entries.end(), [&](const auto& a, const auto& b) {
        auto fa = folded(a), fb = folded(b);
        return fa != fb ? fa < fb : std::wcscmp(a.cFileName, b.cFileName) < 0;
    });
    if (find->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *data = find->entries[0];
    // Entry 0 has just been delivered, so the next call starts at 1.
    find->next = 1;
    return detail::InsertKernelObject(find);
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) {
    auto f = detail::FindKernelObjectAs<FindObject>(find);
    if (!f || !data) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // next stays put at the end, so further calls repeat ERROR_NO_MORE_FILES.
    if (f->next >= f->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *data = f->entries[f->next++];
    return TRUE;
}

BOOL FindClose(HANDLE find) {
    // The type is checked first, so that a file handle passed here is refused and not closed.
    if (!detail::FindKernelObjectAs<FindObject>(find)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(find);
}

}  // namespace win
