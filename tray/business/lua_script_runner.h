// One Lua 5.1 interpreter state that runs one promote script on one push message.
//
// The script comes from the configuration and the message from the push server, so the state is
// a sandbox: fresh for every run, with the base library (and its coroutine table) but without
// dofile, loadfile or newproxy, with table, string, math and cjson only, an instruction budget and
// a memory cap. Chunks are loaded as text only: precompiled chunks are not checked by Lua 5.1 and
// would reach past every limit. A script that exceeds a limit fails like any other failing script.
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
