// Paths, folders and files.
//
// The programs write Windows paths: "\" separators, doubled separators, drive paths and
// paths relative to the program folder (no code changes the current directory). Every file
// function here takes such a path and maps it with NativePath.
#pragma once

#include <cstdio>
#include <string>

#include "platform/win/types.h"

namespace win {

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;

// The folder of the running executable (no trailing separator); tests may set it.
std::wstring ProgramFolder();
void SetProgramFolder(const std::wstring& folder);
// The executable's file name (without folder).
std::wstring ProgramFileName();

// Root below which drive paths "X:\rest" live (as root/x/rest). Default: the user's state
// folder ($XDG_STATE_HOME or ~/.local/state) + "/vesk/drives".
std::wstring DriveRoot();
void SetDriveRoot(const std::wstring& root);

// The Linux path (UTF-8) for a path written by the programs.
std::string NativePath(const std::wstring& path);
// The same path in the programs' own form, "\"-separated, for display and joins.
std::wstring NormalizePath(const std::wstring& path);

// The running executable in the programs' notation ("\" separators), so that cutting at the
// last backslash gives the program folder.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
// The programs' current directory is their program folder (in their notation).
DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);

DWORD GetFileAttributesW(LPCWSTR path);
BOOL CreateDirectoryW(LPCWSTR path, void* security);
BOOL RemoveDirectoryW(LPCWSTR path);
BOOL DeleteFileW(LPCWSTR path);
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
BOOL PathFileExistsW(LPCWSTR path);

// fopen with a program path ("rb", "wb", ... as the C runtime takes them).
FILE* _wfopen(const wchar_t* path, const wchar_t* mode);

// Reads a small file that holds secrets of the installation. It must be a regular file of this
// user that no group or other user may access at all; the check is made on the opened file.
enum class PrivateFileStatus { Ok, Missing, NotPrivate, TooLarge, Unreadable };
PrivateFileStatus ReadPrivateFile(const std::wstring& path, size_t maxBytes, std::string& bytes);

// The absolute form of a path in the programs' own notation ("\" separators, "." and ".."
// resolved); a relative path is taken from the program folder. Returns the length, or the size
// needed (with the NUL) when the buffer is too small.
DWORD GetFullPathNameW(LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR* filePart);

// File handles. Sharing modes are accepted and not enforced.
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD FILE_SHARE_DELETE = 0x00000004;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
constexpr DWORD ERROR_FILE_EXISTS = 80;

// INVALID_HANDLE_VALUE on failure. CREATE_ALWAYS and OPEN_ALWAYS report ERROR_ALREADY_EXISTS
// through GetLastError when the file was there. Folders cannot be opened.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, void* security, DWORD disposition, DWORD flags,
                   HANDLE templateFile);
// Synchronous only (no OVERLAPPED). A read at the end gives TRUE and 0 bytes.
BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, void* overlapped);
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);

struct FILETIME {
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes = 0;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh = 0;
    DWORD nFileSizeLow = 0;
    DWORD dwReserved0 = 0;
    DWORD dwReserved1 = 0;
    WCHAR cFileName[MAX_PATH] = {};
    WCHAR cAlternateFileName[14] = {};
};

// "*" and "?" match case-insensitively ("*.*" matches every name, "." and ".." included);
// the entries come sorted by name, ignoring case.
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE find);

namespace detail {
// NativePath with the ".exe" rule: "X.exe" that does not exist names the file "X" when that is
// there (the executables built here have no extension).
std::string NativeExecutablePath(const std::wstring& path);
// Writes a temporary file beside the target, flushes it and renames it over the target.
bool WriteFileAtomically(const std::string& nativePath, const std::string& bytes);
}  // namespace detail

}  // namespace win
