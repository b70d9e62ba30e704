/*
 * Runs small Lua scripts through LuaScriptRunner and checks the result or error text and, in
 * several tests, that the value stack is empty afterwards. RunScript is the common path: it builds
 * a runner, registers cjson, runs one script and copies the outcome out before the state is
 * closed. The table of cases feeds that path with results, removed libraries and limits, while
 * tests that need several calls on one runner, or a closed one, build their own. Several limits
 * can end the same endless loop, so a test raises the competing ones when it must know which error
 * comes first.
 */
#include "tray/business/lua_script_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "testing/temp_program_folder.h"

namespace {

// stackAfter starts at -1, a value StackSize does not return, so an Outcome that was never filled
// in cannot pass a check for an empty stack.
struct Outcome {
    bool ok = false;
    std::string result;
    std::string error;
    int stackAfter = -1;
};

// The runner lives only for this call, so globals cannot pass from one RunScript to the next.
// Outcome holds its own strings and stays valid after the state is closed.
Outcome RunScript(const std::string& script, const std::string& message = "{}",
                  const LuaScriptRunner::Limits& limits = LuaScriptRunner::Limits()) {
    LuaScriptRunner runner(limits);
    Outcome out;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns an Outcome.
    EXPECT_TRUE(runner.RegisterCjson());
    out.ok = runner.Run(script, message, out.result, out.error);
    out.stackAfter = runner.StackSize();
    return out;
}

// For failures text is only a part of the error, since Lua puts the chunk name and line in front
// of many messages; a success is compared whole.
struct Case {
    const char* name;
    const char* script;
    bool ok;
    const char* text;  // the result, or (for failures) text the error must hold
};

class LuaScriptRunnerCases : public testing::TestWithParam<Case> {};

// The instruction budget and the memory cap, with time enough for either to run out first.
LuaScriptRunner::Limits Untimed() {
    LuaScriptRunner::Limits limits;
    // Ten minutes. With the default 200 ms a slow machine could report the time limit in the
    // endless-loop cases, which expect the instruction budget.
    limits.timeMs = 600'000;
    return limits;
}

TEST_P(LuaScriptRunnerCases, ResultOrErrorAndAnEmptyStack) {
    const Case& c = GetParam();
    const Outcome out = RunScript(c.script, R"({"name":"平安银行","code":"000001"})", Untimed());
    EXPECT_EQ(out.ok, c.ok) << out.error;
    if (c.ok) {
        EXPECT_EQ(out.result, c.text);
    } else {
        EXPECT_NE(out.error.find(c.text), std::string::npos) << out.error;
    }
    // Checked for failures too: TakeError must have popped the error value, and Run must have
    // cleared a result of the wrong type.
    EXPECT_EQ(out.stackAfter, 0);
}

// Several cases sit on a boundary. A string of 1048576 bytes needs a block of 1048601, exactly the
// cap plus 25, and one byte more is refused. Two hundred 'a?' items pass, as do 198 inside one
// capture (198 + 2 = 200), while '(a?)' seventy times counts 210. The 450000-item pattern is
// 900000 bytes, under the string cap, so the pattern check is what refuses it. The 50000 string
// keys need a hash part of 65536 slots of 40 bytes, 2621440 in all, granted only because
// IsTablePart recognises the size.
INSTANTIATE_TEST_SUITE_P(
    Scripts, LuaScriptRunnerCases,
    testing::Values(
        Case{"CjsonRoundTrip", "local t = cjson.decode(__json) return cjson.encode({n = t.name})", true,
             R"({"n":"平安银行"})"},
        Case{"LastOfSeveralResults", "return 1, 'last'", true, "last"},
        Case{"StringMethodsAndCompatibilityNames",
             "return ('ab'):upper() .. tostring(string.gfind ~= nil) .. tostring(math.mod ~= nil) "
             ".. tostring(math.huge > 1e308)",
             true, "ABtruetruetrue"},
        Case{"CoroutinesAvailable",
             "local co = coroutine.wrap(function() coroutine.yield('y') end) return co()", true, "y"},
        Case{"TextChunksStillLoad",
             "local parts = {'return ', '\"t\"'} local i = 0 "
             "local f = load(function() i = i + 1 return parts[i] end) return loadstring('return \"s\"')() "
             ".. f()",
             true, "st"},
        Case{"NumberResult", "return 5", false, "script must return a string"},
        Case{"NoResult", "local x = 1", false, "script must return a string"},
        Case{"SyntaxError", "return (", false, "[string \"return (\"]:1: unexpected symbol near '<eof>'"},
        Case{"TableErrorValue", "error({})", false, "pcall error"},
        Case{"NumberErrorValue", "error(42)", false, "42"},
        Case{"NoIo", "return io.open('/etc/passwd'):read('*a')", false, "attempt to index global 'io'"},
        Case{"NoOs", "os.execute('true')", false, "attempt to index global 'os'"},
        Case{"NoDofile", "dofile('/etc/passwd')", false, "attempt to call global 'dofile'"},
        Case{"NoLoadfile", "loadfile('/etc/passwd')", false, "attempt to call global 'loadfile'"},
        Case{"NoRequire", "require('os')", false, "attempt to call global 'require'"},
        Case{"NoNewproxy", "newproxy(true)", false, "attempt to call global 'newproxy'"},
        Case{"NoDebug", "debug.sethook()", false, "attempt to index global 'debug'"},
        Case{"BinaryThroughLoadstring",
             "local f, e = loadstring(string.dump(function() end)) return tostring(f) .. ' ' .. e", true,
             "nil binary chunks are not accepted"},
        Case{"BinaryThroughLoad",
             "local s = string.dump(function() end) local f, e = load(function() local p = s s = nil return "
             "p end) "
             "return tostring(f) .. ' ' .. e",
             true, "nil binary chunks are not accepted"},
        Case{"EndlessLoop", "while true do end", false, "instruction budget exceeded"},
        Case{"EndlessLoopCaughtByPcall", "while true do pcall(function() while true do end end) end", false,
             "instruction budget exceeded"},
        Case{"EndlessLoopsInCoroutines",
             "while true do coroutine.resume(coroutine.create(function() while true do end end)) end", false,
             "instruction budget exceeded"},
        Case{"MemoryBomb", "local t = {} while true do t[#t + 1] = string.rep('x', 1000000) .. #t end", false,
             "not enough memory"},
        Case{
            "MemoryBombCaughtByPcall",
            "local t = {} while true do pcall(function() t[#t + 1] = string.rep('x', 1000000) .. #t end) end",
            false, "instruction budget exceeded"},
        Case{"StringAtTheCap", "return tostring(#string.rep('x', 1048576))", true, "1048576"},
        Case{"StringOverTheCap", "return string.rep('x', 1048577)", false, "string length limit exceeded"},
        Case{"StringGrownByConcatenation", "local s = 'x' while true do s = s .. s end", false,
             "string length limit exceeded"},
        Case{"StringOverTheCapCaughtByPcall",
             "local ok = pcall(string.rep, 'x', 2097152) return tostring(ok)", true, "false"},
        Case{"PatternsUpToTheMatchersDepth",
             "local s = string.rep('a', 300) local p = string.rep('a?', 200) "
             "return tostring(select(2, s:find(p))) .. ' ' .. tostring(#s:match('(' .. string.rep('a?', 198) .. ')')) "
             ".. ' ' .. tostring(s:find(p .. p, 1, true))",
             true, "200 198 nil"},
        Case{"PatternDeeperThanTheMatcherMay",
             "local n = 450000 return tostring(string.find(string.rep('a', n), string.rep('a?', n)))", false,
             "pattern too complex"},
        Case{"DeepPatternAsMethodAndInGsub", "return (('a'):rep(10):gsub(('(a?)'):rep(70), '%1'))", false,
             "pattern too complex"},
        Case{"LargeTablesStillGrow",
             "local t = {} for i = 1, 200000 do t[i] = i end local h = {} for i = 1, 50000 do h['k' .. i] = i end "
             "return tostring(#t)",
             true, "200000"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(LuaScriptRunner, RefusesAPrecompiledScript) {
    const Outcome dumped = RunScript("return string.dump(function() return 'x' end)");
    // Stops here on failure: an empty second script would run and fail with a different message,
    // hiding the real cause.
    ASSERT_TRUE(dumped.ok) << dumped.error;
    const Outcome out = RunScript(dumped.result);
    EXPECT_FALSE(out.ok);
    // The whole text can be compared because Execute refuses the chunk before compiling it, so no
    // chunk name or line is put in front.
    EXPECT_EQ(out.error, "binary chunks are not accepted");
}

// A global lasts as long as its state, and Run does not clear any. The separation comes from
// RunScript making a new runner for each call; two runs on one runner would share leftover.
TEST(LuaScriptRunner, EveryRunStartsFromAFreshState) {
    EXPECT_TRUE(RunScript("leftover = 'x' return 'set'").ok);
    const Outcome out = RunScript("return tostring(leftover)");
    EXPECT_EQ(out.result, "nil");
}

// The time limit, on the manual clock: a script that stays below every other limit for as long as
// it runs fails once the clock passes the limit, also inside pcall.
TEST(LuaScriptRunner, TimeLimitEndsARunOnTheManualClock) {
    testing_support::ManualClock clock;
    // The hook notices the time in the plain loops. In the third script the allocator may notice
    // it first, on growth of 4096 bytes or more; that surfaces as a memory error, which Execute
    // replaces with the time limit text.
    for (const char* script : {"while true do end", "while true do pcall(function() while true do end end) end",
                               "local s = string.rep('x', 65536) while true do local t = s:upper() end"}) {
        SCOPED_TRACE(script);
        LuaScriptRunner::Limits limits;
        // Far more steps than a loop can use up, so the instruction budget cannot end the run
        // before the clock does.
        limits.instructions = uint64_t{1} << 62;
        std::atomic<bool> done{false};
        Outcome out;
        std::thread run([&] {
            // Run blocks until a limit ends the script, so it needs a thread of its own while this
            // one moves the clock.
            out = RunScript(script, "{}", limits);
            done = true;
        });
        // The run may start at any moment: the clock keeps moving until it has ended.
        EXPECT_TRUE(testing_support::WaitFor([&] {
            // One advance after the run has read its start is enough: started at tick 600, it sees
            // 800 next, and 800 - 600 reaches the limit of 200. Advances made before the start
            // have no effect on it.
            clock.Advance(limits.timeMs);
            return done.load();
        }));
        // Must come before out is read, as the other thread writes it, and before the loop body
        // ends, since destroying a joinable std::thread terminates the program.
        run.join();
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.error, "time limit exceeded");
        EXPECT_EQ(out.stackAfter, 0);
    }
}

// A script that spends its time inside the string functions (scanning a long string takes few
// instructions) ends at the time limit on the real clock; it once ran for minutes. The string
// cap refuses the long string the script asked for, so it scans the longest one it may make.
TEST(LuaScriptRunner, TimeLimitBoundsTimeSpentInsideStringFunctions) {
    // Each pass scans the full 1048576 bytes but takes fewer than twenty instructions, so the
    // default budget of 20,000,000 would allow over a million scans. The clock is read every
    // hundred instructions, which is only a handful of passes. The plain search also skips the
    // pattern check.
    const Outcome out = RunScript(
        "local n = 0 local s = string.rep('x', 1048576) "
        "for i = 1, 100000000 do if s:find('y', 1, true) then n = n + 1 end end return tostring(n)");
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error, "time limit exceeded");
}

// The failed run leaves the step count at its limit and the hook firing at every instruction.
// Execute removes the hook after the call and resets the counters before the next, so the second
// script gets a full budget.
TEST(LuaScriptRunner, RunsAgainOnTheSameStateAfterAFailure) {
    LuaScriptRunner runner(Untimed());
    ASSERT_TRUE(runner.RegisterCjson());
    std::string result, error;
    EXPECT_FALSE(runner.Run("while true do end", "{}", result, error));
    EXPECT_EQ(error, "instruction budget exceeded");
    // Run does not clear error on success, so it still holds the first failure's text here; only
    // the return value tells the two apart.
    EXPECT_TRUE(runner.Run("return __json", "{\"a\":1}", result, error)) << error;
    EXPECT_EQ(result, "{\"a\":1}");
    EXPECT_EQ(runner.StackSize(), 0);
}

// Running out of memory while the state or its libraries are made ends in a runner without a
// state, or with a working one, never in the end of the program.
TEST(LuaScriptRunner, TinyMemoryCapsFailCleanly) {
    bool sawNoState = false;
    bool sawWorking = false;
    // Tries 256 caps from 512 bytes to 128 KiB, so that allocation fails at many different points
    // of the setup.
    for (size_t cap = 512; cap <= 128 * 1024; cap += 512) {
        // Sets only the instruction budget and the memory cap; the time and string limits keep
        // their defaults.
        LuaScriptRunner runner(LuaScriptRunner::Limits{1'000'000, cap});
        std::string result, error;
        if (!runner.HasState()) {
            sawNoState = true;
            EXPECT_FALSE(runner.RegisterCjson());
            EXPECT_FALSE(runner.Run("return 'x'", "{}", result, error));
            EXPECT_EQ(error, "lua_State is null");
            continue;
        }
        // Between the two extremes the state exists but cjson or the script runs out of memory.
        // That sets neither flag and is accepted, as long as the stack ends up empty.
        if (runner.RegisterCjson() && runner.Run("return cjson.encode({1, 2})", "{}", result, error)) {
            EXPECT_EQ(result, "[1,2]");
            sawWorking = true;
        }
        EXPECT_EQ(runner.StackSize(), 0) << cap;
    }
    // Together the flags show that the range of caps reaches both outcomes; without them a sweep
    // that never got a state would pass.
    EXPECT_TRUE(sawNoState);
    EXPECT_TRUE(sawWorking);
}

TEST(LuaScriptRunner, ClosedRunnerHasNoState) {
    LuaScriptRunner runner;
    runner.Close();
    std::string error;
    // Calls Execute directly because Run returns on its own null check and would not reach this
    // one.
    EXPECT_FALSE(runner.Execute("return 'x'", error));
    EXPECT_EQ(error, "lua_State is null");
    // Close sets the state to null, so neither this call nor the one in the destructor reaches
    // lua_close again.
    runner.Close();  // a second close is harmless
}

}  // namespace
