/*
 * Checks when AutoHandle closes its handle, using real events whose state can be probed from
 * outside.
 */
#include "tray/runtime/auto_handle.h"

#include <gtest/gtest.h>

#include <utility>

#include "platform/win/kernel.h"

namespace {
// SetEvent fails on a closed handle, which makes it a probe for events.
bool IsOpen(win::HANDLE h) { return win::SetEvent(h) != FALSE; }
win::HANDLE NewEvent() { return win::CreateEventW(nullptr, TRUE, FALSE, nullptr); }
}  // namespace

TEST(AutoHandle, ClosesItsHandleOnDestructionAndReplacementOnly) {
    win::HANDLE first = NewEvent();
    // Created while the first is still open, so the two values differ and closing one cannot be
    // mistaken for closing the other.
    win::HANDLE second = NewEvent();
    {
        AutoHandle owner(first);
        EXPECT_TRUE(owner);
        owner.Reset(first);  // the same handle again stays open
        EXPECT_TRUE(IsOpen(first));
        owner.Reset(second);
        EXPECT_FALSE(IsOpen(first));
        EXPECT_TRUE(IsOpen(second));

        AutoHandle moved(std::move(owner));
        EXPECT_FALSE(owner);
        EXPECT_EQ(moved.Get(), second);
        EXPECT_TRUE(IsOpen(second));
    }
    EXPECT_FALSE(IsOpen(second));

    // The two "no handle" values hold nothing to close.
    for (win::HANDLE none : {static_cast<win::HANDLE>(nullptr), win::INVALID_HANDLE_VALUE}) {
        AutoHandle owner(none);
        EXPECT_FALSE(owner);
    }
}
