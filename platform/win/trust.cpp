/*
 * Keeps one CA file path for the whole process behind a mutex, taken from VESK_CA_FILE at the
 * first read unless a path was set before.
 */
#include "platform/win/trust.h"

#include <cstdlib>
#include <mutex>

namespace win {
namespace {

struct Trust {
    std::mutex m;
    bool loaded = false;
    std::string caFile;
};

Trust& T() {
    // Never freed, so it can still be used while other statics are destroyed at exit.
    static Trust* t = new Trust;
    return *t;
}

}  // namespace

std::string TrustedCaFile() {
    std::lock_guard<std::mutex> g(T().m);
    if (!T().loaded) {
        T().loaded = true;
        if (const char* env = std::getenv("VESK_CA_FILE")) T().caFile = env;
    }
    return T().caFile;
}

void SetTrustedCaFile(const std::string& pemPath) {
    std::lock_guard<std::mutex> g(T().m);
    // Counts as loaded from now on, so the first read does not replace this path with the
    // environment's.
    T().loaded = true;
    T().caFile = pemPath;
}

}  // namespace win
