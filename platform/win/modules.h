// System modules as the programs look them up at run time: the handles of "user32.dll" and
// "shcore.dll" and the few exports they ask for by name, the process DPI awareness those set,
// and the common controls' initialisation (nothing to do here).
#pragma once

#include "platform/win/types.h"

namespace win {

// As generic as GCC allows: callers cast it to the export's type without a warning.
using FARPROC = void (*)();

// The known system modules load (and stay loaded); any other name fails with
// ERROR_MOD_NOT_FOUND. A null name gives the program's own module.
HMODULE LoadLibraryW(LPCWSTR name);
HMODULE GetModuleHandleW(LPCWSTR name);
BOOL FreeLibrary(HMODULE module);
// Null (ERROR_PROC_NOT_FOUND) for an export the module does not have.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);

constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;

struct DPI_AWARENESS_CONTEXT__;
using DPI_AWARENESS_CONTEXT = DPI_AWARENESS_CONTEXT__*;
inline DPI_AWARENESS_CONTEXT const DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 =
    reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<intptr_t>(-4));
constexpr int PROCESS_PER_MONITOR_DPI_AWARE = 2;

// The awareness can be set once, as on Windows; later calls fail (ERROR_ACCESS_DENIED / E_ACCESSDENIED).
BOOL SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT context);
HRESULT SetProcessDpiAwareness(int awareness);
BOOL SetProcessDPIAware();

struct INITCOMMONCONTROLSEX {
    DWORD dwSize = sizeof(INITCOMMONCONTROLSEX);
    DWORD dwICC = 0;
};
constexpr DWORD ICC_WIN95_CLASSES = 0x000000FF;
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

namespace desktop {
// What the process asked for: "context" (-4 ...), "shcore" (2 ...), "legacy", or "" when nothing.
struct DpiAwareness {
    const char* how = "";
    intptr_t value = 0;
};
DpiAwareness ProcessDpiAwareness();

// Which of the DPI entry points this system has, for tests of the programs' fallbacks (all of
// them at the start): without the context call user32 lacks that export, without shcore the
// module does not load. Also forgets the awareness set so far.
struct DpiEntryPoints {
    bool perMonitorContext = true;
    bool shcore = true;
};
void SetDpiEntryPoints(DpiEntryPoints entryPoints);
}  // namespace desktop

}  // namespace win
