/*
 * Answers module and export lookups from a small fixed table, so that callers reach the DPI
 * functions here through handles and names. A handle is the table index plus one, which Find
 * produces and Resolve turns back into an entry. Present hides a module or an export according to
 * the entry points set for a test. The three DPI setters go through SetOnce, so the first success
 * blocks the others until SetDpiEntryPoints clears the record.
 */
#include "platform/win/modules.h"

#include <cstring>
#include <cwctype>
#include <mutex>
#include <string>

#include "platform/win/system.h"

namespace win {
namespace {

struct Module {
    const wchar_t* name;
    struct Export {
        const char* name;
        FARPROC proc;
    } exports[3];
};

// The order matters: handles encode the index, and Present recognises shcore.dll by its place at
// index 1.
const Module kModules[] = {
    {L"user32.dll",
     {{"SetProcessDpiAwarenessContext", reinterpret_cast<FARPROC>(&SetProcessDpiAwarenessContext)},
      {"SetProcessDPIAware", reinterpret_cast<FARPROC>(&SetProcessDPIAware)},
      {nullptr, nullptr}}},
    {L"shcore.dll", {{"SetProcessDpiAwareness", reinterpret_cast<FARPROC>(&SetProcessDpiAwareness)}, {}, {}}},
};

std::mutex g_mutex;
desktop::DpiAwareness g_awareness;
desktop::DpiEntryPoints g_entryPoints;

// Whether the module, or its export, is there on this system.
bool Present(const Module& m, const char* exportName) {
    std::lock_guard<std::mutex> g(g_mutex);
    if (&m == &kModules[1]) return g_entryPoints.shcore;
    return !exportName || std::strcmp(exportName, "SetProcessDpiAwarenessContext") != 0 ||
           g_entryPoints.perMonitorContext;
}

// The program's own module is a distinct value beside the system modules (1, 2, ...).
HMODULE const kSelf = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x400000));

HMODULE Handle(size_t index) { return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(index + 1)); }

// Null and kSelf fall outside 1 to 2 and give null, so export lookups in the program's own module
// fail.
const Module* Resolve(HMODULE h) {
    auto v = reinterpret_cast<uintptr_t>(h);
    return v >= 1 && v <= std::size(kModules) ? &kModules[v - 1] : nullptr;
}

HMODULE Find(LPCWSTR name) {
    if (!name) return kSelf;
    std::wstring folded(name);
    for (auto& c : folded) c = static_cast<wchar_t>(std::towlower(c));
    // A bare name gets the default extension, so USER32 becomes user32.dll.
    if (folded.find(L'.') == std::wstring::npos) folded += L".dll";
    for (size_t i = 0; i < std::size(kModules); ++i) {
        if (folded == kModules[i].name && Present(kModules[i], nullptr)) return Handle(i);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

bool SetOnce(const char* how, intptr_t value) {
    std::lock_guard<std::mutex> g(g_mutex);
    // A non-empty how marks the awareness as taken; test and store share one lock, so two racing
    // callers cannot both succeed.
    if (*g_awareness.how) return false;
    g_awareness = desktop::DpiAwareness{how, value};
    return true;
}

}  // namespace

// Null is refused here because Find would answer it with the program's own module.
HMODULE LoadLibraryW(LPCWSTR name) { return name ? Find(name) : nullptr; }
HMODULE GetModuleHandleW(LPCWSTR name) { return Find(name); }
BOOL FreeLibrary(HMODULE module) { return Resolve(module) || module == kSelf ? TRUE : FALSE; }

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    // An export hidden by Present ends in the same error as an unknown one.
    if (const Module* m = Resolve(module); m && name && Present(*m, name)) {
        for (const auto& e : m->exports) {
            if (e.name && std::strcmp(e.name, name) == 0) return e.proc;
        }
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

BOOL SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT context) {
    if (SetOnce("context", reinterpret_cast<intptr_t>(context))) return TRUE;
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

HRESULT SetProcessDpiAwareness(int awareness) {
    return SetOnce("shcore", awareness) ? S_OK : static_cast<HRESULT>(0x80070005u);  // E_ACCESSDENIED
}

BOOL SetProcessDPIAware() { return SetOnce("legacy", 1) ? TRUE : FALSE; }

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) { return init ? TRUE : FALSE; }

namespace desktop {
DpiAwareness ProcessDpiAwareness() {
    std::lock_guard<std::mutex> g(g_mutex);
    return g_awareness;
}

void SetDpiEntryPoints(DpiEntryPoints entryPoints) {
    std::lock_guard<std::mutex> g(g_mutex);
    g_entryPoints = entryPoints;
    g_awareness = DpiAwareness{};
}
}  // namespace desktop

}  // namespace win
