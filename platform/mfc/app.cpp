#include "platform/mfc/app.h"

#include <malloc.h>

#include <cstdlib>
#include <vector>

#include "platform/mfc/resources.h"
#include "platform/mfc/session.h"
#include "platform/mfc/wnd.h"
#include "platform/win/codepage.h"
#include "platform/win/modules.h"
#include "platform/win/process.h"
#include "platform/win/system.h"
#include "platform/x11/presenter.h"

namespace mfc {

namespace {
// One per module: this library is linked statically and its symbols stay inside the module.
AFX_MODULE_STATE g_moduleState;

const CRuntimeClass* g_visualManager = nullptr;
}  // namespace

CWinApp::CWinApp(const wchar_t* appName) : m_pszAppName(appName) {
    if (!g_moduleState.app) g_moduleState.app = this;
}

CWinApp::~CWinApp() {
    if (g_moduleState.app == this) g_moduleState.app = nullptr;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::ExitInstance() {
    return 0;
}

BOOL CWinApp::PreTranslateMessage(win::MSG*) {
    return FALSE;
}

int CWinApp::Run() {
    m_nThreadID = win::GetCurrentThreadId();
    win::MSG msg;
    win::PeekMessageW(&msg, HWND(), 0, 0, win::PM_NOREMOVE);  // the thread's queue, for the watch's posts
    detail::AcquireSessionWatch(m_nThreadID);
    for (;;) {
        const BOOL got = win::GetMessageW(&msg, HWND(), 0, 0);
        if (got == 0 || got == -1) break;
        if (!msg.hwnd && msg.message == detail::SessionEndMessage()) {
            EndSession();
            continue;
        }
        if (PreTranslateMessage(&msg)) continue;
        win::TranslateMessage(&msg);
        win::DispatchMessageW(&msg);
    }
    detail::ReleaseSessionWatch();
    return ExitInstance();
}

void CWinApp::EndSession() {
    std::vector<HWND> windows;
    win::EnumWindows(
        [](HWND h, LPARAM list) {
            DWORD process = 0;
            win::GetWindowThreadProcessId(h, &process);
            if (process == win::GetCurrentProcessId())
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    // The login ends whatever the windows answer: they are asked, then told it ends.
    for (HWND h : windows) {
        if (win::IsWindow(h)) win::SendMessageW(h, win::WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    }
    for (HWND h : windows) {
        if (win::IsWindow(h)) win::SendMessageW(h, win::WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    }
    // Then the application ends as when its main window goes.
    if (m_pMainWnd && win::IsWindow(m_pMainWnd->GetSafeHwnd())) m_pMainWnd->DestroyWindow();
    win::PostQuitMessage(0);
}

void CWinApp::SetRegistryKey(const wchar_t* key) {
    registryKey_ = key ? key : L"";
    m_pszRegistryKey = registryKey_.c_str();
}

void CWinApp::SetCommandLine(int argc, char** argv) {
    commandLine_.clear();
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine_ += L' ';
        commandLine_ += win::QuoteArgument(win::Utf8ToWideStrict(argv[i]));
    }
    m_lpCmdLine = commandLine_.c_str();
}

CWinApp* AfxGetApp() {
    return g_moduleState.app;
}

win::HINSTANCE AfxGetInstanceHandle() {
    CWinApp* app = AfxGetApp();
    return app && app->m_hInstance ? app->m_hInstance : win::GetModuleHandleW(nullptr);
}

int AfxWinMain(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    if (!app) return -1;
    // Most of the program's threads sleep nearly always; glibc's default of an arena per busy
    // thread (up to eight per core) keeps partly used heaps resident for each of them. Two
    // arenas serve the few threads that allocate at once. MALLOC_ARENA_MAX still overrides.
    if (!std::getenv("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, 2);
    app->SetCommandLine(argc, argv);
    app->m_hInstance = win::GetModuleHandleW(nullptr);
    app->m_nThreadID = win::GetCurrentThreadId();
    win::MSG msg;
    win::PeekMessageW(&msg, HWND(), 0, 0, win::PM_NOREMOVE);
    // Watched from the start, so an end of the login during the start-up is not lost.
    detail::AcquireSessionWatch(app->m_nThreadID);
    // On a desktop session the windows appear on the display; without one the program runs on
    // the headless desktop model alone.
    x11::StartIfDisplay();
    int code;
    if (!app->InitInstance()) {
        if (app->m_pMainWnd && win::IsWindow(app->m_pMainWnd->GetSafeHwnd()))
            app->m_pMainWnd->DestroyWindow();
        code = app->ExitInstance();
    } else {
        code = app->Run();
    }
    x11::Stop();
    detail::ReleaseSessionWatch();
    return code;
}

AFX_MODULE_STATE* AfxGetStaticModuleState() {
    return &g_moduleState;
}

void CMFCVisualManager::SetDefaultManager(const CRuntimeClass* managerClass) {
    g_visualManager = managerClass;
}

const CRuntimeClass* CMFCVisualManager::GetDefaultManager() {
    return g_visualManager;
}

const CRuntimeClass* CMFCVisualManager::GetThisClass() {
    static const CRuntimeClass info{"CMFCVisualManager"};
    return &info;
}

const CRuntimeClass* CMFCVisualManagerWindows::GetThisClass() {
    static const CRuntimeClass info{"CMFCVisualManagerWindows"};
    return &info;
}

}  // namespace mfc
