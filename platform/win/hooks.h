// WinEvent hooks. Out-of-context hooks only: the callback runs on the thread that set the hook,
// inside its message retrieval (GetMessage, PeekMessage), as Windows delivers them. The desktop
// raises EVENT_SYSTEM_FOREGROUND and EVENT_OBJECT_LOCATIONCHANGE; tests fire any event and can
// make setting a hook fail (desktop.h).
#pragma once

#include "platform/win/types.h"

namespace win {

struct HWINEVENTHOOK__;
using HWINEVENTHOOK = HWINEVENTHOOK__*;

constexpr DWORD EVENT_MIN = 0x00000001;
constexpr DWORD EVENT_MAX = 0x7FFFFFFF;
constexpr DWORD EVENT_SYSTEM_FOREGROUND = 0x0003;
constexpr DWORD EVENT_OBJECT_LOCATIONCHANGE = 0x800B;
constexpr DWORD WINEVENT_OUTOFCONTEXT = 0x0000;
constexpr DWORD WINEVENT_SKIPOWNTHREAD = 0x0001;
constexpr DWORD WINEVENT_SKIPOWNPROCESS = 0x0002;
constexpr DWORD WINEVENT_INCONTEXT = 0x0004;
constexpr LONG OBJID_WINDOW = 0;
constexpr LONG CHILDID_SELF = 0;

using WINEVENTPROC = void (*)(HWINEVENTHOOK hook, DWORD event, HWND hwnd, LONG idObject, LONG idChild,
                              DWORD idEventThread, DWORD dwmsEventTime);

// processId / threadId 0: events of every process / thread. In-context hooks are refused.
HWINEVENTHOOK SetWinEventHook(DWORD eventMin, DWORD eventMax, HMODULE module, WINEVENTPROC proc, DWORD processId,
                              DWORD threadId, DWORD flags);
BOOL UnhookWinEvent(HWINEVENTHOOK hook);

}  // namespace win
