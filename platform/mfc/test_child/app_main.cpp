// An application of the framework for the tests of the end of the login: a hidden main dialog
// from its template, optionally with the about box open, and a log of what it went through.
//
//   vesk_mfc_test_child <log file> [--modal] [-frompc]
#include <fstream>
#include <string>

#include "platform/mfc/app.h"
#include "platform/mfc/resources.h"
#include "platform/mfc/wnd.h"

namespace {

using namespace mfc;

constexpr UINT IDD_ABOUTBOX = 100;
constexpr UINT IDD_MAIN = 102;
// The low four bits are clear because OnSysCommand masks them off before comparing.
constexpr UINT IDM_ABOUTBOX = 0x0010;

const bool kResources = AfxRegisterResources({
    DialogResource{IDD_MAIN, L"VeskTray", win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU | win::WS_VISIBLE,
                   0, 320, 200},
    DialogResource{IDD_ABOUTBOX, L"about", win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU, 0, 300, 120},
});

std::ofstream g_log;
bool g_modal = false;

void Log(const std::string& line) {
    // endl flushes, so each line has left the program before it goes on, even if it is killed
    // next.
    g_log << line << std::endl;
}

class AboutDlg : public CDialogEx {
public:
    AboutDlg() : CDialogEx(IDD_ABOUTBOX) {}
    BOOL OnInitDialog() override {
        CDialogEx::OnInitDialog();
        // With --modal this line comes from here and not from the main dialog, so it tells that
        // the about box exists.
        Log("ready");
        return TRUE;
    }
};

class MainDlg : public CDialogEx {
public:
    MainDlg() : CDialogEx(IDD_MAIN) {}

protected:
    BOOL OnInitDialog() override {
        CDialogEx::OnInitDialog();
        if (g_modal) {
            // Posted, not called: DoModal runs its own loop, and from here it would keep Create,
            // and so InitInstance, from returning.
            PostMessage(win::WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
        } else {
            Log("ready");
        }
        return TRUE;
    }
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam) {
        // For 0x0013 the mask gives 0x0010, which opens the box; other commands go to the base
        // class.
        if ((nID & 0xFFF0) != IDM_ABOUTBOX) {
            CDialogEx::OnSysCommand(nID, lParam);
            return;
        }
        AboutDlg about;
        // The line is written only once DoModal returns; a box taken down without EndDialog gives
        // IDCANCEL.
        Log("about " + std::to_string(about.DoModal()));
    }
    afx_msg BOOL OnQueryEndSession() {
        Log("queryendsession");
        return CDialogEx::OnQueryEndSession();
    }
    afx_msg void OnEndSession(BOOL ending) {
        Log("endsession " + std::to_string(ending));
        CDialogEx::OnEndSession(ending);
    }
    afx_msg void OnDestroy() {
        Log("destroy");
        CDialogEx::OnDestroy();
    }
    DECLARE_MESSAGE_MAP()
};

// clang-format off
BEGIN_MESSAGE_MAP(MainDlg, CDialogEx)
    ON_WM_SYSCOMMAND()
    ON_WM_QUERYENDSESSION()
    ON_WM_ENDSESSION()
    ON_WM_DESTROY()
END_MESSAGE_MAP()
// clang-format on

class ChildApp : public CWinApp {
public:
    BOOL InitInstance() override {
        CWinApp::InitInstance();
        AfxEnableControlContainer();
        CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerWindows));
        SetRegistryKey(L"应用程序向导生成的本地应用程序");
        Log(std::wstring(m_lpCmdLine).find(L"-frompc") != std::wstring::npos ? "init frompc" : "init");
        // Set before Create so that the main window is already known while its creation messages
        // are handled.
        m_pMainWnd = &dialog_;
        if (!dialog_.Create(IDD_MAIN, nullptr)) return FALSE;
        // The template has WS_VISIBLE, so Create has shown the window; it is hidden again here.
        dialog_.ShowWindow(win::SW_HIDE);
        return TRUE;
    }
    int ExitInstance() override {
        Log("exit");
        return 7;
    }

private:
    MainDlg dialog_;
};

ChildApp theApp;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    g_log.open(argv[1], std::ios::app);
    // The option counts only directly after the log file, and is read before AfxWinMain because
    // OnInitDialog depends on it.
    g_modal = argc > 2 && std::string(argv[2]) == "--modal";
    return AfxWinMain(argc, argv);
}
