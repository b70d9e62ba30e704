// Internal to platform/mfc: the end of the user's login as the message loops see it.
#pragma once

#include "platform/win/types.h"

namespace mfc::detail {

// The thread message that the SIGTERM watch posts to the application's thread.
win::UINT SessionEndMessage();

// While acquired (counted), a watcher thread posts SessionEndMessage to `thread`, which must
// have a message queue, for each SIGTERM: the acquiring thread and the threads it starts later
// hold the signal back for the watcher, and any other thread that takes it writes a byte for
// the watcher from the handler. Released for the last time, the signal's previous handling is
// back. Acquired and released on the same thread.
void AcquireSessionWatch(win::DWORD thread);
void ReleaseSessionWatch();

}  // namespace mfc::detail
