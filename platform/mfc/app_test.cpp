/*
 * Runs an application, its dialogs and their message maps against the desktop model and checks
 * what happens through a log of short lines. Handlers append to that log through a global pointer
 * which the fixture sets and clears, so an expected list proves both that a handler ran and in
 * which order. TestApp owns a QuietDlg, whose map overrides one entry of MainDlg, so most messages
 * travel through the base's map. Some tests create the dialog by hand and send it messages, while
 * the last one goes through AfxWinMain. AfxGetApp returns the first application still registered,
 * so each test needs the earlier one destroyed.
 */
#include "platform/mfc/app.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdiplus.h"
#include "platform/gdi/icon_testing.h"
#include "platform/gdi/pixel_testing.h"
#include "platform/mfc/resources.h"
#include "platform/mfc/wnd.h"
#include "platform/win/desktop.h"
#include "platform/win/input.h"
#include "platform/win/monitors.h"
#include "testing/temp_program_folder.h"

namespace {

using namespace mfc;
using win::WS_CAPTION;
using win::WS_POPUP;
using win::WS_SYSMENU;
using win::WS_VISIBLE;

constexpr UINT IDD_ABOUTBOX = 100;
constexpr UINT IDS_ABOUTBOX = 101;
constexpr UINT IDD_MAIN = 102;
constexpr UINT IDR_MAINFRAME = 128;
// The low four bits are zero because OnSysCommand masks them off before comparing.
constexpr UINT IDM_ABOUTBOX = 0x0010;

// The initialiser does the work: the resources are registered before any test starts, and the
// constant only gives the call a place at namespace scope. The main template is visible from the
// start and the about box is not, which the tests rely on.
const bool kResources = AfxRegisterResources({
    StringResource{IDS_ABOUTBOX, L"关于 VeskTray(&A)..."},
    IconResource{IDR_MAINFRAME, L"res\\Main.ico"},
    DialogResource{IDD_MAIN, L"VeskTray", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 0, 320, 200},
    DialogResource{IDD_ABOUTBOX, L"关于 VeskTray", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 300, 120},
});

// Points at the running test's log and is null between tests, when Log drops its lines.
std::vector<std::string>* g_log = nullptr;
void Log(const std::string& line) {
    if (g_log) g_log->push_back(line);
}

// Closes itself as soon as it is shown, as a user pressing OK would.
class AboutDlg : public CDialogEx {
public:
    AboutDlg() : CDialogEx(IDD_ABOUTBOX) {}
    BOOL OnInitDialog() override {
        CDialogEx::OnInitDialog();
        // Posted, not sent, so the command waits in the queue until initialisation is over and the
        // modal loop picks it up.
        PostMessage(win::WM_COMMAND, IDOK, 0);
        return TRUE;
    }
};

// The hidden dialog's shape: system menu item, icon, painting when minimised, a few messages.
class MainDlg : public CDialogEx {
public:
    MainDlg() : CDialogEx(IDD_MAIN) {}
    HICON m_hIcon = nullptr;

protected:
    BOOL OnInitDialog() override {
        CDialogEx::OnInitDialog();
        CString about;
        // When the text is missing or empty, the menu is left as it was, without a stray
        // separator.
        if (about.LoadString(IDS_ABOUTBOX) && !about.IsEmpty()) {
            if (CMenu* menu = GetSystemMenu(FALSE)) {
                menu->AppendMenu(MF_SEPARATOR);
                menu->AppendMenu(MF_STRING, IDM_ABOUTBOX, about);
            }
        }
        m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
        SetIcon(m_hIcon, TRUE);
        SetIcon(m_hIcon, FALSE);
        return TRUE;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        // The low word of wParam holds the command id. Only 101 is taken here; everything else
        // goes to the base class, which is how ID_HELP can still reach the application.
        if (win::LOWORD(wParam) == 101) {
            Log("open");
            return TRUE;
        }
        return CDialogEx::OnCommand(wParam, lParam);
    }
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam) {
        // The system may use the low four bits of the id, so they are cleared first: 0x0012 would
        // still match 0x0010. SC_MINIMIZE does not match and goes to the base class.
        if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
            AboutDlg about;
            // DoModal returns only when the box has closed, so the line is logged afterwards and
            // carries its result.
            Log("about " + std::to_string(about.DoModal()));
        } else {
            CDialogEx::OnSysCommand(nID, lParam);
        }
    }
    afx_msg void OnPaint() {
        if (!IsIconic()) {
            CDialogEx::OnPaint();
            return;
        }
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
        const int cxIcon = win::GetSystemMetrics(win::SM_CXICON);
        const int cyIcon = win::GetSystemMetrics(win::SM_CYICON);
        CRect rect;
        GetClientRect(&rect);
        // Adding 1 rounds an odd remainder up: a client width of 320 with a 32 pixel icon gives
        // 289 / 2 = 144, and a width of 33 gives 2 / 2 = 1.
        dc.DrawIcon((rect.Width() - cxIcon + 1) / 2, (rect.Height() - cyIcon + 1) / 2, m_hIcon);
    }
    afx_msg HCURSOR OnQueryDragIcon() { return m_hIcon; }
    afx_msg LRESULT OnResponse(WPARAM wParam, LPARAM) {
        Log("response " + std::to_string(wParam));
        return 0;
    }
    afx_msg void OnTimer(UINT_PTR id) {
        if (id == 101) {
            // Stopping the timer on its first tick makes it fire once, so the log holds a single
            // timer line.
            KillTimer(101);
            Log("timer");
        } else {
            CDialogEx::OnTimer(id);
        }
    }
    afx_msg void OnClose() {
        Log("close");
        // WM_DESTROY is handled inside this call, which is why destroy directly follows close in
        // the log.
        DestroyWindow();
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
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_MESSAGE(10025, &MainDlg::OnResponse)
    ON_WM_TIMER()
    ON_WM_CLOSE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()
// clang-format on

// A further class changes one handler; everything else comes from its base's map.
class QuietDlg : public MainDlg {
protected:
    afx_msg LRESULT OnQuiet(WPARAM, LPARAM) {
        Log("quiet");
        // Differs from the 0 that MainDlg's handler returns, so the result alone tells which map
        // entry was used.
        return 42;
    }
    // The macro ends with a private section, so members declared after it would be private.
    DECLARE_MESSAGE_MAP()
};

// clang-format off
BEGIN_MESSAGE_MAP(QuietDlg, MainDlg)
    ON_MESSAGE(10025, &QuietDlg::OnQuiet)
END_MESSAGE_MAP()
// clang-format on

class TestApp : public CWinApp {
public:
    // Held as MainDlg but made as QuietDlg, so the cast in the routing test is valid and base
    // handlers are reached through the derived map.
    std::unique_ptr<MainDlg> dialog = std::make_unique<QuietDlg>();
    bool initResult = true;

    BOOL InitInstance() override {
        CWinApp::InitInstance();
        // Matches only if the program name was left out and the argument with a space was quoted
        // again.
        Log(std::string("init ") + (std::wstring(m_lpCmdLine) == L"-frompc \"a b\"" ? "with" : "without") +
            " line");
        if (!initResult) return FALSE;
        m_pMainWnd = dialog.get();
        if (!dialog->Create(IDD_MAIN, nullptr)) return FALSE;
        dialog->ShowWindow(win::SW_HIDE);
        // Posted, so the close waits until Run fetches it. The loop therefore really starts, and
        // then ends without outside help.
        dialog->PostMessage(win::WM_CLOSE);
        return TRUE;
    }
    int ExitInstance() override {
        Log("exit");
        return 3;
    }

protected:
    afx_msg void OnHelpAsked() { Log("help"); }
    DECLARE_MESSAGE_MAP()
};

// clang-format off
BEGIN_MESSAGE_MAP(TestApp, CWinApp)
    ON_COMMAND(ID_HELP, &TestApp::OnHelpAsked)
END_MESSAGE_MAP()
// clang-format on

class MfcTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::desktop::Reset();
        // The icon file has to exist before a dialog initialises, because OnInitDialog loads it.
        // Its plain blue is the colour the painting test looks for.
        folder.Write("res/Main.ico", gdi_testing::Ico({{32, gdi_testing::SolidPng(32, 0, 0, 1)}}));
        g_log = &log;
    }
    // The log is a member of the fixture, so the pointer is cleared before the log is destroyed.
    void TearDown() override { g_log = nullptr; }

    testing_support::TempProgramFolder folder;
    std::vector<std::string> log;
};

TEST_F(MfcTest, MessageMapsRouteMessagesAndCommandsThroughTheClassChain) {
    TestApp app;
    ASSERT_EQ(AfxGetApp(), &app);
    QuietDlg& dlg = static_cast<QuietDlg&>(*app.dialog);
    ASSERT_TRUE(dlg.Create(IDD_MAIN, nullptr));
    app.m_pMainWnd = &dlg;
    EXPECT_EQ(CWnd::FromHandlePermanent(dlg.GetSafeHwnd()), &dlg);

    // QuietDlg and MainDlg both have an entry for 10025. The search starts at the derived map, so
    // OnQuiet answers; the next message has an entry only in MainDlg.
    EXPECT_EQ(dlg.SendMessage(10025, 5, 0), 42);  // the derived class's entry
    EXPECT_EQ(dlg.SendMessage(WM_QUERYDRAGICON), reinterpret_cast<LRESULT>(dlg.m_hIcon));  // the base's
    dlg.SendMessage(win::WM_COMMAND, 101, 0);      // the dialog's OnCommand
    dlg.SendMessage(win::WM_COMMAND, ID_HELP, 0);  // left to the application's map
    dlg.SendMessage(win::WM_COMMAND, 555, 0);      // nobody's
    {
        // A manual clock makes the 1000 ms timer due at once, without real waiting. The pump then
        // delivers it to OnTimer.
        testing_support::ManualClock clock;
        dlg.SetTimer(101, 1000);
        clock.Advance(1000);
        win::MSG msg;
        while (win::PeekMessageW(&msg, win::HWND(), 0, 0, win::PM_REMOVE)) win::DispatchMessageW(&msg);
    }
    // Command 555 leaves no line, as neither the dialog nor the application has a handler for it.
    EXPECT_EQ(log, (std::vector<std::string>{"quiet", "open", "help", "timer"}));

    // Closing the main window destroys it and ends the application's loop.
    log.clear();
    dlg.SendMessage(win::WM_CLOSE);
    EXPECT_EQ(log, (std::vector<std::string>{"close", "destroy"}));
    EXPECT_FALSE(dlg.GetSafeHwnd());
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    win::MSG quit;
    // The filter admits only WM_QUIT, so other messages still queued cannot satisfy the check.
    EXPECT_TRUE(win::PeekMessageW(&quit, win::HWND(), win::WM_QUIT, win::WM_QUIT, win::PM_REMOVE));
}

TEST_F(MfcTest, DialogsComeFromTheirTemplatesWithResourcesAndTheSystemMenu) {
    TestApp app;
    MainDlg& dlg = *app.dialog;
    ASSERT_TRUE(dlg.Create(IDD_MAIN, nullptr));
    CString caption;
    dlg.GetWindowText(caption);
    EXPECT_EQ(caption, L"VeskTray");
    RECT rc;
    dlg.GetWindowRect(&rc);
    EXPECT_EQ(rc.right - rc.left, 320);
    EXPECT_EQ(rc.bottom - rc.top, 200);
    // With a screen 1920 wide and a dialog 320 wide, the left edge is at 800.
    EXPECT_EQ(rc.left, (1920 - 320) / 2);  // centred in the work area
    EXPECT_TRUE(dlg.IsWindowVisible());    // the template says WS_VISIBLE

    // The string, the icon (loaded once) and the system menu with the added item.
    ASSERT_TRUE(dlg.m_hIcon);
    // Asking again must give the same handle, not a second copy of the icon.
    EXPECT_EQ(app.LoadIcon(IDR_MAINFRAME), dlg.m_hIcon);
    EXPECT_EQ(dlg.GetIcon(TRUE), dlg.m_hIcon);
    EXPECT_EQ(dlg.GetIcon(FALSE), dlg.m_hIcon);
    EXPECT_FALSE(app.LoadIcon(999));
    // Starts non-empty so that the check below shows a failed load clears the string.
    CString missing(L"x");
    EXPECT_FALSE(missing.LoadString(999));
    EXPECT_TRUE(missing.IsEmpty());
    CMenu* menu = dlg.GetSystemMenu(FALSE);
    ASSERT_TRUE(menu);
    // Two items come with the menu; OnInitDialog adds the separator at index 2 and the about item
    // at index 3.
    ASSERT_EQ(menu->GetMenuItemCount(), 4);
    EXPECT_EQ(menu->GetMenuItemID(2), 0u);  // the separator
    EXPECT_EQ(menu->GetMenuItemID(3), IDM_ABOUTBOX);
    CString item;
    menu->GetMenuString(IDM_ABOUTBOX, item, MF_BYCOMMAND);
    EXPECT_EQ(item, L"关于 VeskTray(&A)...");

    // The about item shows the box modally; its OK ends it.
    dlg.SendMessage(win::WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    // The 1 is IDOK, posted by the about box to itself.
    EXPECT_EQ(log, (std::vector<std::string>{"about 1"}));
    // A modeless dialog without a close handler goes on WM_CLOSE; a template that does not
    // exist makes no dialog.
    CDialogEx plain(IDD_ABOUTBOX);
    ASSERT_TRUE(plain.Create(IDD_ABOUTBOX));
    EXPECT_FALSE(plain.IsWindowVisible());
    EXPECT_FALSE(plain.GetSystemMenu(FALSE) == nullptr);
    plain.SendMessage(win::WM_CLOSE);
    EXPECT_FALSE(plain.GetSafeHwnd());
    CDialogEx none;
    EXPECT_FALSE(none.Create(999));
    EXPECT_EQ(none.DoModal(), -1);
}

TEST_F(MfcTest, AMinimisedDialogPaintsItsIconCentred) {
    TestApp app;
    MainDlg& dlg = *app.dialog;
    ASSERT_TRUE(dlg.Create(IDD_MAIN, nullptr));
    dlg.SendMessage(win::WM_SYSCOMMAND, win::SC_MINIMIZE, 0);  // left to the default handling
    ASSERT_TRUE(dlg.IsIconic());
    // Paints at once, so the surface saved below already shows the icon.
    win::UpdateWindow(dlg.GetSafeHwnd());
    CRect client;
    dlg.GetClientRect(&client);
    const std::wstring png = gdi_testing::OutputPath("minimised_dialog.png");
    ASSERT_TRUE(win::WriteSurfacePng(dlg.GetSafeHwnd(), png));
    std::unique_ptr<Gdiplus::Bitmap> shown(Gdiplus::Bitmap::FromFile(png.c_str()));
    ASSERT_EQ(shown->GetLastStatus(), Gdiplus::Ok);
    // The same sum as in OnPaint, with the icon size fixed at 32.
    const int x = (client.Width() - 32 + 1) / 2, y = (client.Height() - 32 + 1) / 2;
    // 16 pixels in from the icon's corner is its middle, which must be blue. Two pixels left of
    // the icon the surface must still be fully transparent.
    EXPECT_EQ(gdi_testing::PixelAt(*shown, x + 16, std::max(0, y + 16)), 0xFF0000FFu);  // the blue icon
    EXPECT_EQ(gdi_testing::PixelAt(*shown, x - 2, std::max(0, y + 16)), 0u);
}

// Closed from its own handler, the window goes and its object deletes itself at the end.
class SelfDeletingDlg : public MainDlg {
protected:
    // Nothing may touch the object after this, and it must have been created with new.
    void PostNcDestroy() override {
        Log("deleted");
        delete this;
    }
};

TEST_F(MfcTest, AnObjectMayDeleteItselfWhenItsWindowGoes) {
    TestApp app;
    auto* dlg = new SelfDeletingDlg;
    ASSERT_TRUE(dlg->Create(IDD_MAIN, nullptr));
    // The handle is copied first because the object is gone once the close has been handled. The
    // message is sent by handle, and the later checks use only the handle.
    const HWND hwnd = dlg->GetSafeHwnd();
    win::SendMessageW(hwnd, win::WM_CLOSE, 0, 0);  // OnClose destroys the window inside the message
    EXPECT_EQ(log, (std::vector<std::string>{"close", "destroy", "deleted"}));
    EXPECT_FALSE(win::IsWindow(hwnd));
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
}

TEST_F(MfcTest, AfxWinMainRunsInitInstanceTheLoopAndExitInstance) {
    char program[] = "VeskTray", frompc[] = "-frompc", spaced[] = "a b";
    char* argv[] = {program, frompc, spaced};
    {
        // The inner scope destroys this application before the next one is constructed. Otherwise
        // AfxGetApp would keep returning the first, since a later application does not replace it.
        TestApp app;
        EXPECT_EQ(AfxWinMain(3, argv), 3);  // the main window closed itself; ExitInstance's code
        EXPECT_EQ(log, (std::vector<std::string>{"init with line", "close", "destroy", "exit"}));
    }
    // A failed start skips the loop but still ends the application.
    log.clear();
    TestApp failing;
    failing.initResult = false;
    // With an argument count of 1 only the program name is passed, so the command line is empty.
    // The exit code still comes from ExitInstance.
    EXPECT_EQ(AfxWinMain(1, argv), 3);
    EXPECT_EQ(log, (std::vector<std::string>{"init without line", "exit"}));
}

}  // namespace
