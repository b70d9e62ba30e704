// The application object, its message loop and the module-state switch.
//
// Each module that links this layer (the host, every plug-in) keeps its own application: a
// plug-in's application object lives beside the host's and neither replaces the other. The
// module state has nothing to switch here; AFX_MANAGE_STATE keeps the programs' form.
//
// A program's entry is AfxWinMain: InitInstance, the message loop (Run) until the main window
// is gone or a quit message arrives, then ExitInstance. Around them the display presenter runs
// when a display answers and VESK_HEADLESS is not 1 (platform/x11/presenter.h). While Run loops, the end of the user's
// login (SIGTERM) reaches the loop through a self-pipe: the top-level windows of the process
// are asked (WM_QUERYENDSESSION) and told (WM_ENDSESSION, TRUE) on the loop's thread, and the
// application then ends as when its main window is destroyed. The signal handler only writes
// one byte into the pipe.
#pragma once

#include <string>

#include "platform/mfc/cmdtarget.h"
#include "platform/win/types.h"

namespace mfc {

using win::BOOL;
using win::DWORD;

class CWnd;

constexpr DWORD AFX_RESTART_MANAGER_SUPPORT_RESTART = 0x01;

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(const wchar_t* appName = nullptr);
    ~CWinApp() override;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    // The message loop of the calling thread; returns the quit code (after ExitInstance).
    virtual int Run();
    virtual int ExitInstance();
    // A chance to take a message before it is dispatched; TRUE when taken.
    virtual BOOL PreTranslateMessage(win::MSG* msg);

    // The icon resource `id` at the system icon size, loaded once and kept for the process (as
    // the system keeps resource icons); null when the module has none or its file does not load.
    win::HICON LoadIcon(UINT id);
    // Where the profile of the application would live in the registry; kept, nothing else.
    void SetRegistryKey(const wchar_t* key);
    // The help command's handler; there is no help to show.
    afx_msg void OnHelp() {}

    const wchar_t* m_pszAppName = nullptr;
    const wchar_t* m_pszRegistryKey = nullptr;
    // The command line without the program's name, as the program was started.
    const wchar_t* m_lpCmdLine = L"";
    win::HINSTANCE m_hInstance = nullptr;
    CWnd* m_pMainWnd = nullptr;
    DWORD m_dwRestartManagerSupportFlags = 0;
    DWORD m_nThreadID = 0;

    // Called by AfxWinMain with the process's arguments.
    void SetCommandLine(int argc, char** argv);

private:
    void EndSession();

    std::wstring registryKey_;
    std::wstring commandLine_;
};

// The application of the calling module (the first one constructed in it), or null.
CWinApp* AfxGetApp();
win::HINSTANCE AfxGetInstanceHandle();

// The program's entry: InitInstance, then Run when it succeeded; returns the exit code
// (ExitInstance's, or 0 after a failed InitInstance, which skips the loop).
int AfxWinMain(int argc, char** argv);

// Nothing to enable: there are no ActiveX controls here.
inline void AfxEnableControlContainer() {}

struct AFX_MODULE_STATE {
    CWinApp* app = nullptr;
};
AFX_MODULE_STATE* AfxGetStaticModuleState();

class AFX_MAINTAIN_STATE2 {
public:
    explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE*) {}
    AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
    AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;
};

// Run-time class records, as far as choosing the visual manager needs them.
struct CRuntimeClass {
    const char* m_lpszClassName = nullptr;
};
#define RUNTIME_CLASS(className) (className::GetThisClass())

// The drawing style of the framework's own controls; the programs only choose it.
class CMFCVisualManager {
public:
    static void SetDefaultManager(const CRuntimeClass* managerClass);
    static const CRuntimeClass* GetDefaultManager();
    static const CRuntimeClass* GetThisClass();
};

class CMFCVisualManagerWindows : public CMFCVisualManager {
public:
    static const CRuntimeClass* GetThisClass();
};

}  // namespace mfc

#define AFX_MANAGE_STATE(p) ::mfc::AFX_MAINTAIN_STATE2 afxManageState_(p)
