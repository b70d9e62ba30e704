#include "tray/business/lua_script_runner.h"

#include <cstdio>
#include <cstdlib>

#include <lua.hpp>

#include "platform/win/clock.h"

extern "C" {
#include <lua-cjson.h>
}

struct LuaScriptRunner::Budget {
    Limits limits;
    size_t used = 0;        // bytes the state holds
    bool metering = false;  // while a script runs
    uint64_t steps = 0;
    uint64_t startTicks = 0;
    bool exhausted = false;  // instructions
    bool outOfTime = false;
    bool stringTooLong = false;
    bool Spent() const { return exhausted || outOfTime; }
};

namespace {

using Budget = LuaScriptRunner::Budget;

constexpr int kHookEvery = 100;  // instructions between two looks at the budget and the clock
// Growth the allocator is asked for counts against the budget too (one step per this many bytes,
// granted or not), and a spent budget refuses it: library functions such as string.rep work
// without instructions.
constexpr size_t kBytesPerStep = 8;
constexpr char kBinaryRefused[] = "binary chunks are not accepted";
constexpr char kBudgetExceeded[] = "instruction budget exceeded";
constexpr char kTimeExceeded[] = "time limit exceeded";
constexpr char kStringTooLong[] = "string length limit exceeded";
// Growth from which the allocator also looks at the clock: the string functions make their
// results in blocks of this size and more, and work without instructions meanwhile.
constexpr size_t kClockedGrowth = 4096;
// Lua 5.1 makes a string in one new block of its text, a terminating zero and a 24-byte header
// (on 64-bit), and a table's array and hash parts in new blocks of a power of two of their
// 16-byte or 40-byte slots. A new block above the string cap that is no table part is refused.
constexpr size_t kStringBlockExtra = 25;
bool IsTablePart(size_t bytes) {
    for (size_t slot : {size_t{16}, size_t{40}}) {
        const size_t slots = bytes / slot;
        if (bytes % slot == 0 && slots != 0 && (slots & (slots - 1)) == 0) return true;
    }
    return false;
}

Budget& BudgetOf(lua_State* L) {
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return *static_cast<Budget*>(ud);
}

// Lua's allocator contract, refusing growth beyond the cap (Lua then raises "not enough memory").
bool OutOfTime(Budget& budget) {
    if (!budget.outOfTime && win::GetTickCount64() - budget.startTicks >= budget.limits.timeMs) {
        budget.outOfTime = true;
    }
    return budget.outOfTime;
}

void* Allocate(void* ud, void* block, size_t oldSize, size_t newSize) {
    Budget& budget = *static_cast<Budget*>(ud);
    if (newSize == 0) {
        std::free(block);
        budget.used -= oldSize;
        return nullptr;
    }
    if (newSize > oldSize) {
        if (budget.metering) {
            budget.steps += (newSize - oldSize) / kBytesPerStep;
            if (budget.steps >= budget.limits.instructions) {
                budget.exhausted = true;
                return nullptr;
            }
            if (newSize - oldSize >= kClockedGrowth && OutOfTime(budget)) return nullptr;
            if (block == nullptr && newSize > budget.limits.stringBytes + kStringBlockExtra &&
                !IsTablePart(newSize)) {
                budget.stringTooLong = true;
                return nullptr;
            }
        }
        if (newSize - oldSize > budget.limits.memoryBytes - budget.used) return nullptr;
    }
    void* grown = std::realloc(block, newSize);
    if (grown != nullptr) budget.used = budget.used - oldSize + newSize;
    return grown;
}

// Once the budget is spent every further instruction fails, so a script that catches the error
// with pcall cannot keep going: each enclosing frame fails at its next instruction.
void CountHook(lua_State* L, lua_Debug*) {
    Budget& budget = BudgetOf(L);
    budget.steps += static_cast<uint64_t>(lua_gethookcount(L));
    if (budget.steps >= budget.limits.instructions) budget.exhausted = true;
    if (budget.Spent() || OutOfTime(budget)) {
        lua_sethook(L, CountHook, LUA_MASKCOUNT, 1);
        lua_getfield(L, LUA_REGISTRYINDEX, kBudgetExceeded);  // kept there: no allocation now
        lua_error(L);
    }
}

bool IsBinaryChunk(const char* text, size_t size) {
    return size > 0 && text[0] == LUA_SIGNATURE[0];
}

// loadstring of text only; upvalue 1 is the library's own.
int TextOnlyLoadString(lua_State* L) {
    size_t size = 0;
    const char* text = luaL_checklstring(L, 1, &size);
    if (IsBinaryChunk(text, size)) {
        lua_pushnil(L);
        lua_pushstring(L, kBinaryRefused);
        return 2;
    }
    lua_settop(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, 2, LUA_MULTRET);
    return lua_gettop(L);
}

// Reader handed to the library's load: the script's reader (upvalue 1) with its first non-empty
// piece checked (upvalue 2 is set once that piece was seen).
int TextOnlyReader(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_call(L, 0, 1);
    if (!lua_toboolean(L, lua_upvalueindex(2)) && lua_type(L, -1) == LUA_TSTRING) {
        size_t size = 0;
        const char* piece = lua_tolstring(L, -1, &size);
        if (IsBinaryChunk(piece, size)) {
            lua_pushstring(L, kBinaryRefused);
            return lua_error(L);
        }
        if (size > 0) {
            lua_pushboolean(L, 1);
            lua_replace(L, lua_upvalueindex(2));
        }
    }
    return 1;
}

// load of text only; upvalue 1 is the library's own.
int TextOnlyLoad(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_settop(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pushboolean(L, 0);
    lua_pushcclosure(L, TextOnlyReader, 2);
    lua_pushvalue(L, 2);
    lua_call(L, 2, LUA_MULTRET);
    return lua_gettop(L) - 2;
}

// Lua 5.1's pattern matcher recurses once for every repetition item and capture of a pattern,
// with no bound of its own: a long enough pattern overflows the C stack and ends the program.
// Patterns with more such items than Lua 5.2's own bound of the matcher's depth are refused.
constexpr int kMaxPatternDepth = 200;
constexpr char kPatternTooComplex[] = "pattern too complex";

// string.find, match, gmatch and gsub with the pattern checked first; upvalue 1 is the library's
// own function. A plain find (its fourth argument true) uses no pattern.
int CheckedPatternCall(lua_State* L) {
    size_t size = 0;
    const char* pattern = lua_type(L, 2) == LUA_TSTRING ? lua_tolstring(L, 2, &size) : nullptr;
    if (pattern && !lua_toboolean(L, 4)) {
        int depth = 0;
        for (size_t i = 0; i < size; ++i) {
            const char c = pattern[i];
            if (c == '?' || c == '*' || c == '+' || c == '-' || c == '(' || c == ')') ++depth;
        }
        if (depth > kMaxPatternDepth) return luaL_error(L, kPatternTooComplex);
    }
    const int arguments = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, arguments, LUA_MULTRET);
    return lua_gettop(L);
}

void WrapGlobal(lua_State* L, const char* name, lua_CFunction wrapper) {
    lua_getglobal(L, name);
    lua_pushcclosure(L, wrapper, 1);
    lua_setglobal(L, name);
}

// Runs under lua_cpcall, so an allocation failure here fails the constructor, not the program.
int OpenSandboxLibraries(lua_State* L) {
    const luaL_Reg libraries[] = {
        {"", luaopen_base},
        {LUA_TABLIBNAME, luaopen_table},
        {LUA_STRLIBNAME, luaopen_string},
        {LUA_MATHLIBNAME, luaopen_math},
    };
    for (const luaL_Reg& library : libraries) {
        lua_pushcfunction(L, library.func);
        lua_pushstring(L, library.name);
        lua_call(L, 1, 0);
    }
    // Files, and userdata whose finalizers would run with hooks off, past the instruction budget.
    for (const char* name : {"dofile", "loadfile", "newproxy"}) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    WrapGlobal(L, "loadstring", TextOnlyLoadString);
    WrapGlobal(L, "load", TextOnlyLoad);
    // The string table is also the strings' methods (s:find), so wrapping it covers both.
    lua_getglobal(L, LUA_STRLIBNAME);
    for (const char* name : {"find", "match", "gmatch", "gsub"}) {
        lua_getfield(L, -1, name);
        lua_pushcclosure(L, CheckedPatternCall, 1);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);
    lua_pushstring(L, kBudgetExceeded);
    lua_setfield(L, LUA_REGISTRYINDEX, kBudgetExceeded);
    return 0;
}

int OpenCjson(lua_State* L) {
    lua_pushcfunction(L, luaopen_cjson);
    lua_call(L, 0, 1);
    lua_setfield(L, LUA_GLOBALSINDEX, "cjson");
    return 0;
}

int SetMessageGlobal(lua_State* L) {
    const auto* message = static_cast<const std::string*>(lua_touserdata(L, 1));
    lua_pushlstring(L, message->data(), message->size());
    lua_setfield(L, LUA_GLOBALSINDEX, "__json");
    return 0;
}

// The error value on top of the stack as text (the fallback for other kinds), popped.
std::string TakeError(lua_State* L, const char* fallback) {
    std::string text = fallback;
    if (lua_type(L, -1) == LUA_TSTRING) {
        size_t size = 0;
        const char* s = lua_tolstring(L, -1, &size);
        text.assign(s, size);
    } else if (lua_type(L, -1) == LUA_TNUMBER) {
        // Formatted here: converting in the state could need memory it no longer has.
        char number[64];
        std::snprintf(number, sizeof number, LUA_NUMBER_FMT, lua_tonumber(L, -1));
        text = number;
    }
    lua_pop(L, 1);
    return text;
}

}  // namespace

LuaScriptRunner::LuaScriptRunner() : LuaScriptRunner(Limits()) {}

LuaScriptRunner::LuaScriptRunner(const Limits& limits) : budget_(std::make_unique<Budget>()) {
    budget_->limits = limits;
    state_ = lua_newstate(Allocate, budget_.get());
    if (state_ != nullptr && lua_cpcall(state_, OpenSandboxLibraries, nullptr) != 0) Close();
}

LuaScriptRunner::~LuaScriptRunner() {
    Close();
}

bool LuaScriptRunner::RegisterCjson() {
    if (state_ == nullptr) return false;
    if (lua_cpcall(state_, OpenCjson, nullptr) == 0) return true;
    lua_pop(state_, 1);
    return false;
}

bool LuaScriptRunner::Run(const std::string& script, const std::string& message, std::string& result,
                          std::string& error) {
    if (state_ == nullptr) {
        error = "lua_State is null";
        return false;
    }
    if (lua_cpcall(state_, SetMessageGlobal, const_cast<std::string*>(&message)) != 0) {
        error = TakeError(state_, "pcall error");
        return false;
    }
    if (!Execute(script, error)) return false;
    bool ok = false;
    if (lua_gettop(state_) >= 1 && lua_type(state_, -1) == LUA_TSTRING) {
        size_t size = 0;
        const char* text = lua_tolstring(state_, -1, &size);
        result.assign(text, size);
        ok = true;
    } else {
        error = "script must return a string";
    }
    lua_settop(state_, 0);
    return ok;
}

bool LuaScriptRunner::Execute(const std::string& script, std::string& error) {
    if (state_ == nullptr) {
        error = "lua_State is null";
        return false;
    }
    if (IsBinaryChunk(script.data(), script.size())) {
        error = kBinaryRefused;
        return false;
    }
    // The source doubles as the chunk name, so messages point into the script itself.
    if (luaL_loadbuffer(state_, script.data(), script.size(), script.c_str()) != 0) {
        error = TakeError(state_, "loadstring error");
        return false;
    }
    budget_->steps = 0;
    budget_->exhausted = false;
    budget_->outOfTime = false;
    budget_->stringTooLong = false;
    budget_->startTicks = win::GetTickCount64();
    budget_->metering = true;
    lua_sethook(state_, CountHook, LUA_MASKCOUNT, kHookEvery);
    const int status = lua_pcall(state_, 0, LUA_MULTRET, 0);
    lua_sethook(state_, nullptr, 0, 0);
    budget_->metering = false;
    if (status != 0) {
        // A spent budget or a refused string may surface as a refused allocation (which a
        // script may even catch); each is reported as what it is.
        error = TakeError(state_, "pcall error");
        if (budget_->outOfTime) {
            error = kTimeExceeded;
        } else if (budget_->exhausted) {
            error = kBudgetExceeded;
        } else if (budget_->stringTooLong && error == "not enough memory") {
            error = kStringTooLong;
        }
        return false;
    }
    return true;
}

void LuaScriptRunner::Close() {
    if (state_ == nullptr) return;
    lua_close(state_);
    state_ = nullptr;
}

int LuaScriptRunner::StackSize() const {
    return state_ == nullptr ? 0 : lua_gettop(state_);
}
