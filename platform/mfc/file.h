// Binary file access with Windows share modes: an open is refused (sharingViolation) when it
// asks for an access that an open handle of this process denies, or denies an access that an
// open handle already has. Paths are the programs' own (see platform/win/files.h).
#pragma once

#include <exception>
#include <string>

#include "platform/win/types.h"

namespace mfc {

using win::BOOL;
using win::UINT;
using win::ULONGLONG;

class CException : public std::exception {
public:
    const char* what() const noexcept override { return "mfc exception"; }
};

class CFileException : public CException {
public:
    enum {
        none = 0,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };

    CFileException() = default;
    CFileException(int cause, std::wstring fileName) : m_cause(cause), m_strFileName(std::move(fileName)) {}
    const char* what() const noexcept override { return "file exception"; }

    int m_cause = none;
    std::wstring m_strFileName;
};

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };

    CFile();
    // Opens or throws CFileException.
    CFile(const wchar_t* path, UINT flags);
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // False (and the cause in `error` when given) when the file cannot be opened.
    virtual BOOL Open(const wchar_t* path, UINT flags, CFileException* error = nullptr);
    // The following throw CFileException on failure.
    virtual ULONGLONG GetLength() const;
    // Reads at most `count` bytes into `buffer`; 0 at the end of the file.
    virtual UINT Read(void* buffer, UINT count);
    virtual void Write(const void* buffer, UINT count);
    virtual void Close();

    struct ShareEntry;

private:
    void Release() noexcept;

    int fd_ = -1;
    std::wstring path_;
    ShareEntry* share_ = nullptr;
};

}  // namespace mfc
