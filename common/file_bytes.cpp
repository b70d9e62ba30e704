/*
 * Loads a whole file into a string, and hands back either the complete content or false with an
 * empty string.
 */
#include "common/file_bytes.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "platform/win/files.h"

bool ReadFileBytes(const std::wstring& path, std::string& bytes) {
    bytes.clear();
    win::DWORD attributes = win::GetFileAttributesW(path.c_str());
    if (attributes == win::INVALID_FILE_ATTRIBUTES || (attributes & win::FILE_ATTRIBUTE_DIRECTORY))
        return false;
    FILE* f = win::_wfopen(path.c_str(), L"rb");
    if (!f) return false;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    // An empty file passes with size 0 and reads as success; a failed seek or ftell leaves size
    // negative.
    bool ok = size >= 0 && size < INT_MAX && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        // Grown in steps rather than trusting the size for one allocation.
        char chunk[64 * 1024];
        size_t want = static_cast<size_t>(size);
        while (bytes.size() < want) {
            size_t step = std::min(sizeof chunk, want - bytes.size());
            size_t n = std::fread(chunk, 1, step, f);
            if (n == 0) break;
            bytes.append(chunk, n);
        }
        // A file that shrank or failed midway ends the loop early and is refused, not returned in
        // part.
        ok = bytes.size() == want;
    }
    std::fclose(f);
    if (!ok) bytes.clear();
    return ok;
}
