// One Lua 5.1 interpreter state that runs one promote script on one push message.
//
// The script comes from the configuration and the message from the push server, so the state is
// a sandbox: fresh for every run, with the base library (and its coroutine table) but without
// dofile, loadfile or newproxy, with table, string, math and cjson only, an instruction budget and
// a memory cap, a time limit and a cap on the length of strings. Chunks are loaded as text only:
// precompiled chunks are not checked by Lua 5.1 and would reach past every limit. A script that
// exceeds a limit fails like any other failing script. Patterns are refused beyond 200 repetition
// items and captures: Lua 5.1's matcher recurses once for each and would overflow the C stack.
//
// The time limit is looked at every hundred instructions and on every large allocation, so it
// cannot stop one call of a library function that neither runs instructions nor allocates: above
// all the pattern matcher (string.find, match, gmatch, gsub), whose backtracking over a subject
// can take time that grows with the subject's length to the power of the pattern's repetition
// items. The string cap bounds the subject; such a call still runs to its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct lua_State;

class LuaScriptRunner {
public:
    struct Limits {
        // Virtual-machine instructions per Execute; memory the script asks for is charged as well.
        uint64_t instructions = 20'000'000;
        size_t memoryBytes = 32u << 20;  // everything the state holds, its libraries included
        uint32_t timeMs = 200;           // per Execute, on the platform clock
        // The longest string a script can make: while a script runs, no new block beyond this
        // (and a string's header) is granted unless it has the size of a table's part. (So a
        // string whose block happens to have such a size, 2097127 bytes for one, still passes;
        // the memory cap bounds it.)
        size_t stringBytes = 1u << 20;
    };

    // Creates the state and opens the libraries; the state stays null when either fails.
    LuaScriptRunner();
    explicit LuaScriptRunner(const Limits& limits);
    ~LuaScriptRunner();
    LuaScriptRunner(const LuaScriptRunner&) = delete;
    LuaScriptRunner& operator=(const LuaScriptRunner&) = delete;

    // Makes the cjson module the global "cjson"; false without a state or when opening it failed.
    bool RegisterCjson();
    // Runs the script with the message as the global "__json". True when the script's last result
    // is a string, which goes to `result`; otherwise `error` says why. The stack is empty afterwards.
    bool Run(const std::string& script, const std::string& message, std::string& result, std::string& error);
    // Compiles and calls the script, leaving its results on the stack.
    bool Execute(const std::string& script, std::string& error);
    void Close();

    bool HasState() const { return state_ != nullptr; }
    // Values left on the stack (0 without a state).
    int StackSize() const;

    struct Budget;

private:
    std::unique_ptr<Budget> budget_;  // the allocator's and the hook's view of the limits
    lua_State* state_ = nullptr;
};
