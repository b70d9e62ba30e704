// The promote script and the push message it runs on, as the information objects run them:
// a fresh sandbox per run with cjson, the message as "__json". Parts: script, message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tray/business/lua_script_runner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto parts = fuzz_support::SplitParts(data, size, 2);
    parts.resize(2);
    LuaScriptRunner runner;
    std::string result, error;
    if (runner.RegisterCjson()) runner.Run(parts[0], parts[1], result, error);
    return 0;
}
