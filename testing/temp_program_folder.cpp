/*
 * Scoped fixtures that redirect process-wide platform state for a test: the program folder and
 * drive root, the clock, and the debug output. Constructors install the replacement; the clock and
 * debug destructors undo it, while the folder's destructor only deletes the files. Because that
 * state is shared by the process, two fixtures of the same kind for folder or clock would override
 * each other. A polling wait for effects of other threads completes the set.
 */
#include "testing/temp_program_folder.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <stdlib.h>

#include "platform/win/clock.h"
#include "platform/win/codepage.h"
#include "platform/win/debug.h"
#include "platform/win/files.h"

namespace testing_support {

TempProgramFolder::TempProgramFolder() {
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vesk-prog-XXXXXX";
    char* dir = mkdtemp(pattern);
    if (!dir) throw std::runtime_error("mkdtemp failed");
    root_ = dir;
    bin_ = root_ / "bin";
    std::filesystem::create_directories(bin_);
    std::filesystem::create_directories(root_ / "drives");
    win::SetProgramFolder(binW());
    win::SetDriveRoot(win::Utf8ToWideStrict((root_ / "drives").string()));
}

TempProgramFolder::~TempProgramFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

std::wstring TempProgramFolder::binW() const { return win::NormalizePath(win::Utf8ToWideStrict(bin_.string())); }

std::filesystem::path TempProgramFolder::drive(char letter) const {
    // Lower-casing makes 'C' and 'c' name the same folder, such as drives/c.
    return root_ / "drives" / std::string(1, static_cast<char>(std::tolower(letter)));
}

std::filesystem::path TempProgramFolder::Write(const std::string& relative, const std::string& bytes) const {
    std::filesystem::path p = bin_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

std::string TempProgramFolder::Read(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

ManualClock::ManualClock(const win::SYSTEMTIME& local) { win::clock::UseManualLocal(local); }

ManualClock::ManualClock() {
    win::SYSTEMTIME t;
    t.wYear = 2024;
    t.wMonth = 1;
    t.wDay = 2;
    t.wHour = 9;
    win::clock::UseManualLocal(t);
}

ManualClock::~ManualClock() { win::clock::UseReal(); }

void ManualClock::Advance(uint64_t ms) { win::clock::Advance(ms); }

DebugCapture::DebugCapture() {
    // The listener captures this, so it has to be removed before the object goes. The lock covers
    // lines that arrive while another thread reads.
    id_ = win::debug::AddListener([this](const std::wstring& line) {
        std::lock_guard<std::mutex> g(m_);
        lines_.push_back(line);
    });
}

DebugCapture::~DebugCapture() { win::debug::RemoveListener(id_); }

std::vector<std::wstring> DebugCapture::Lines() const {
    std::lock_guard<std::mutex> g(m_);
    return lines_;
}

std::wstring DebugCapture::All() const {
    std::lock_guard<std::mutex> g(m_);
    std::wstring all;
    // Lines are joined with no separator, so text split over several outputs can be searched as
    // one.
    for (auto& l : lines_) all += l;
    return all;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so even a zero limit checks it once, and an
    // effect that lands during the last sleep still counts.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace testing_support
