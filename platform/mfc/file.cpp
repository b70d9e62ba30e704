/*
 * Serves binary file access on POSIX descriptors and enforces Windows share modes inside the
 * process. Open translates flags and path, opens the descriptor and compares a ShareEntry with
 * those of the other open handles; the entry joins the table only when nothing conflicts. Read,
 * Write and GetLength work on the descriptor and throw when there is none. Release, reached from
 * Close or the destructor, takes the entry out again. The table is common to all CFile objects and
 * touched only under g_shareMutex.
 */
#include "platform/mfc/file.h"

#include <cerrno>
#include <list>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/files.h"

namespace mfc {

// One open handle as the share table sees it.
struct CFile::ShareEntry {
    dev_t dev = 0;
    ino_t ino = 0;
    bool reads = false;
    bool writes = false;
    bool deniesRead = false;
    bool deniesWrite = false;
};

namespace {

std::mutex g_shareMutex;
std::list<CFile::ShareEntry*>& ShareTable() {
    static std::list<CFile::ShareEntry*> table;
    return table;
}

int CauseOf(int err) {
    switch (err) {
        case ENOENT:
            return CFileException::fileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
            return CFileException::badPath;
        case EACCES:
        case EPERM:
        case EISDIR:
            return CFileException::accessDenied;
        case EMFILE:
        case ENFILE:
            return CFileException::tooManyOpenFiles;
        case ENOSPC:
            return CFileException::diskFull;
        case EIO:
            return CFileException::hardIO;
        default:
            return CFileException::genericException;
    }
}

}  // namespace

CFile::CFile() = default;

CFile::CFile(const wchar_t* path, UINT flags) {
    CFileException error;
    // A failed Open leaves no descriptor or table entry, which matters here because the destructor
    // does not run after the throw.
    if (!Open(path, flags, &error)) throw error;
}

CFile::~CFile() {
    Release();
}

BOOL CFile::Open(const wchar_t* path, UINT flags, CFileException* error) {
    auto fail = [&](int cause) {
        if (error) *error = CFileException(cause, path ? path : L"");
        return FALSE;
    };
    // An object holds one file at a time: reopening without Close fails and leaves the first file
    // open.
    if (fd_ >= 0) return fail(CFileException::genericException);
    if (!path || !*path) return fail(CFileException::badPath);

    const UINT access = flags & 0x3;
    // The share modes are values of one field, not separate bits: shareDenyRead (0x30) contains
    // 0x10 and 0x20, so it must be compared whole. For flags 0x8040, access is 0 (modeRead) and
    // share is 0x40 (shareDenyNone).
    const UINT share = flags & 0x70;
    auto entry = new ShareEntry;
    entry->reads = access == modeRead || access == modeReadWrite;
    entry->writes = access == modeWrite || access == modeReadWrite;
    // shareCompat is 0, so an open that names no share mode denies both reading and writing, like
    // shareExclusive.
    entry->deniesRead = share == shareDenyRead || share == shareExclusive || share == shareCompat;
    entry->deniesWrite = share == shareDenyWrite || share == shareExclusive || share == shareCompat;

    int oflags = O_CLOEXEC | (access == modeWrite ? O_WRONLY : access == modeReadWrite ? O_RDWR : O_RDONLY);
    if (flags & modeCreate) oflags |= O_CREAT | ((flags & modeNoTruncate) ? 0 : O_TRUNC);
    const std::string native = win::NativePath(path);
    const int fd = ::open(native.c_str(), oflags, 0644);
    if (fd < 0) {
        const int err = errno;
        delete entry;
        return fail(CauseOf(err));
    }
    struct stat st {};
    // A read-only open of a directory succeeds at system level, so directories and devices are
    // turned away here.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        delete entry;
        return fail(CFileException::accessDenied);
    }
    // Device and inode identify the file itself, so two paths to it, such as hard links, still
    // conflict.
    entry->dev = st.st_dev;
    entry->ino = st.st_ino;
    {
        // Check and insertion share one lock; otherwise two conflicting opens could both pass
        // before either is listed.
        std::lock_guard<std::mutex> lock(g_shareMutex);
        for (const ShareEntry* other : ShareTable()) {
            if (other->dev != entry->dev || other->ino != entry->ino) continue;
            const bool refused = (entry->reads && other->deniesRead) ||
                                 (entry->writes && other->deniesWrite) ||
                                 (other->reads && entry->deniesRead) || (other->writes && entry->deniesWrite);
            if (refused) {
                ::close(fd);
                delete entry;
                return fail(CFileException::sharingViolation);
            }
        }
        ShareTable().push_back(entry);
    }
    fd_ = fd;
    share_ = entry;
    path_ = path;
    return TRUE;
}

ULONGLONG CFile::GetLength() const {
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0) throw CFileException(CFileException::invalidFile, path_);
    return static_cast<ULONGLONG>(st.st_size);
}

UINT CFile::Read(void* buffer, UINT count) {
    if (fd_ < 0) throw CFileException(CFileException::invalidFile, path_);
    UINT total = 0;
    auto* out = static_cast<char*>(buffer);
    while (total < count) {
        const ssize_t n = ::read(fd_, out + total, count - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw CFileException(CauseOf(errno), path_);
        if (n == 0) break;
        total += static_cast<UINT>(n);
    }
    return total;
}

void CFile::Write(const void* buffer, UINT count) {
    if (fd_ < 0) throw CFileException(CFileException::invalidFile, path_);
    UINT done = 0;
    auto* in = static_cast<const char*>(buffer);
    while (done < count) {
        const ssize_t n = ::write(fd_, in + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that accepts nothing counts as a full disk, since repeating it might never end.
        if (n <= 0) throw CFileException(n < 0 ? CauseOf(errno) : CFileException::diskFull, path_);
        done += static_cast<UINT>(n);
    }
}

void CFile::Close() {
    Release();
}

void CFile::Release() noexcept {
    if (share_) {
        std::lock_guard<std::mutex> lock(g_shareMutex);
        // The entry goes before the descriptor closes: while the file is open its inode number
        // cannot be reused, so no entry can match an unrelated new file.
        ShareTable().remove(share_);
        delete share_;
        share_ = nullptr;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace mfc
