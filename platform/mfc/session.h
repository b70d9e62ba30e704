// Internal to platform/mfc: the end of the user's login as the message loops see it.
#pragma once

#include "platform/win/types.h"

namespace mfc::detail {

// The thread message that the SIGTERM watch posts to the application's thread.
win::UINT SessionEndMessage();

// While acquired (counted), SIGTERM writes a byte into a pipe and a watcher thread posts
// SessionEndMessage to `thread`, which must have a message queue. Released for the last time,
// the signal's previous handling is back.
void AcquireSessionWatch(win::DWORD thread);
void ReleaseSessionWatch();

}  // namespace mfc::detail
