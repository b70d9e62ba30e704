/*
 * Carries the tray process from its start to its end. InitInstance takes the instance lock, sets
 * DPI awareness, starts the business manager and only then creates the dialog, because the dialog
 * already sends requests to the manager while it initialises. ExitInstance undoes this by waiting
 * briefly for the exit events and then stopping the manager. A flag links the two, so an instance
 * that left at the lock stops nothing.
 */
#include "tray/shell/app/vesk_tray_app.h"

#include "platform/mfc/resources.h"
#include "platform/win/debug.h"
#include "platform/win/modules.h"
#include "platform/win/window.h"
#include "tray/ipc/station_ipc_channel.h"
#include "tray/runtime/business_manager.h"
#include "tray/shell/track_events.h"

using namespace mfc;

namespace {

// The program's resource script: the about text, the icon, the hidden dialog and the about box.
void RegisterTrayResources() {
    // The static's initialiser runs once per process, so building several application objects does
    // not register the resources again.
    static const bool registered = AfxRegisterResources({
        StringResource{IDS_ABOUTBOX, L"关于 VeskTray(&A)..."},
        IconResource{IDR_MAINFRAME, L"res\\Main.ico"},
        DialogResource{IDD_VESKTRAY_DIALOG, L"VeskTray", win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU, 0,
                       320, 200},
        DialogResource{IDD_ABOUTBOX, L"关于 VeskTray", win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU, 0,
                       300, 120},
    });
    (void)registered;
}

}  // namespace

// clang-format off
BEGIN_MESSAGE_MAP(CVeskTrayApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()
// clang-format on

CVeskTrayApp::CVeskTrayApp(FactoryMaker makeFactory)
    : CWinApp(L"VeskTray"), m_makeFactory(std::move(makeFactory)) {
    m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_RESTART;
    RegisterTrayResources();
}

void CVeskTrayApp::SetDpiAwareness() {
    using ContextCall = win::BOOL (*)(win::DPI_AWARENESS_CONTEXT);
    using AwarenessCall = win::HRESULT (*)(int);
    using LegacyCall = win::BOOL (*)();
    // The calls are tried from the newest to the oldest and looked up by name at run time, since
    // an older system lacks the newer ones. The first that succeeds ends the search.
    const win::HMODULE user32 = win::GetModuleHandleW(L"user32.dll");
    if (user32) {
        if (auto call =
                reinterpret_cast<ContextCall>(win::GetProcAddress(user32, "SetProcessDpiAwarenessContext"));
            call && call(win::DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
            return;
    }
    if (const win::HMODULE shcore = win::LoadLibraryW(L"shcore.dll")) {
        auto call = reinterpret_cast<AwarenessCall>(win::GetProcAddress(shcore, "SetProcessDpiAwareness"));
        // An HRESULT of zero or more is success; a negative one falls through to the oldest call.
        const bool done = call && call(win::PROCESS_PER_MONITOR_DPI_AWARE) >= 0;
        win::FreeLibrary(shcore);
        if (done) return;
    }
    if (user32) {
        if (auto call = reinterpret_cast<LegacyCall>(win::GetProcAddress(user32, "SetProcessDPIAware")))
            call();
    }
}

// The lock comes first: a second instance leaves before it sends, stores or shows anything.
BOOL CVeskTrayApp::InitInstance() {
    if (!AcquireTrayInstanceLock()) {
        win::OutputDebugStringW(L"[VeskTray] ipc server start failed: already running\n");
        return FALSE;
    }
    SetDpiAwareness();
    win::INITCOMMONCONTROLSEX controls;
    controls.dwICC = win::ICC_WIN95_CLASSES;
    win::InitCommonControlsEx(&controls);

    QZBusinessManager& manager = QZBusinessManager::GetInstance();
    // The factory has to be in place before Initialize runs. An empty maker leaves the manager's
    // factory as it is.
    if (m_makeFactory) manager.SetFactory(m_makeFactory());
    manager.Initialize();
    m_bManagerStarted = true;
    GetProcessSessionId();
    // Comes before the dialog is created, because OnInitDialog asks whether an exit report is
    // pending.
    BeginExitReport();

    CWinApp::InitInstance();
    AfxEnableControlContainer();
    CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerWindows));
    SetRegistryKey(L"应用程序向导生成的本地应用程序");

    m_pMainWnd = &m_dlg;
    // On failure the main window pointer is cleared again, and the manager, already started, is
    // left for ExitInstance to stop.
    if (!m_dlg.Create(IDD_VESKTRAY_DIALOG, nullptr)) {
        m_pMainWnd = nullptr;
        return FALSE;
    }
    m_dlg.ShowWindow(win::SW_HIDE);
    return TRUE;
}

int CVeskTrayApp::ExitInstance() {
    if (m_bManagerStarted) {
        // The exit events the dialog sent get a bounded wait; an exit still unsent is kept for
        // the next start.
        AwaitSpriteExitDelivery(kExitEventWaitMs);
        QZBusinessManager::GetInstance().UnInitialize();
        m_bManagerStarted = false;
    }
    return CWinApp::ExitInstance();
}
