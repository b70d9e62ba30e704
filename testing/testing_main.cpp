// Entry of every test executable. Each process gets private configuration, state and
// runtime folders so that no test reads or writes the real user's files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

class PrivateHome : public ::testing::Environment {
public:
    PrivateHome() {
        char pattern[] = "/tmp/vesk-test-XXXXXX";
        if (char* dir = mkdtemp(pattern)) {
            root_ = dir;
            for (const char* sub : {"config", "state", "run", "data", "cache"}) {
                std::filesystem::create_directories(root_ / sub);
            }
            std::filesystem::permissions(root_ / "run", std::filesystem::perms::owner_all);
            setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
            setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
            setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
            setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
        }
    }
    ~PrivateHome() override {
        if (!root_.empty() && std::getenv("VESK_KEEP_TEST_HOME") == nullptr) {
            std::error_code ec;
            std::filesystem::remove_all(root_, ec);
        }
    }

private:
    std::filesystem::path root_;
};

}  // namespace

int main(int argc, char** argv) {
    // Set up before any test code (or a static initialiser run later) looks at the folders.
    static PrivateHome home;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
