/*
 * Connects C++ window objects to native windows and builds menus, painting, message dispatch and
 * dialogs on top. CreateFrameworkWindow hands the object to the window creation;
 * FrameworkWindowProc ties it to its handle at WM_NCCREATE and from then on finds it through the
 * handle map. A message goes to WindowProc, then to a message map entry or DefWindowProc, while
 * current_ remembers it so that a handler can call Default. WM_NCDESTROY undoes the tie and, for
 * the main window, posts the quit message. CDialog adds creation from a template and a nested
 * message loop for DoModal.
 */
#include "platform/mfc/wnd.h"

#include <map>
#include <mutex>

#include "platform/mfc/app.h"
#include "platform/mfc/resources.h"
#include "platform/mfc/session.h"
#include "platform/win/files.h"
#include "platform/win/input.h"
#include "platform/win/monitors.h"
#include "platform/win/system.h"

namespace mfc {

namespace {

constexpr wchar_t kWindowClass[] = L"VeskMfcWindow";

std::mutex g_handlesMutex;
std::map<uint32_t, CWnd*>& Handles() {
    static auto* handles = new std::map<uint32_t, CWnd*>;  // windows may go at any time of the process
    return *handles;
}

void Attach(HWND hwnd, CWnd* wnd) {
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    Handles()[hwnd.value] = wnd;
}

void Detach(HWND hwnd) {
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    Handles().erase(hwnd.value);
}

}  // namespace

// Here rather than beside the application object, which modules without windows link alone.
win::HICON CWinApp::LoadIcon(UINT id) {
    static std::mutex m;
    static auto* icons = new std::map<UINT, win::HICON>;
    std::lock_guard<std::mutex> lock(m);
    auto it = icons->find(id);
    if (it != icons->end()) return it->second;
    const std::optional<std::wstring> file = AfxFindIconFile(id);
    // Failures are not cached: an id without a resource, or a file that does not load, is tried
    // again at the next call.
    if (!file) return nullptr;
    std::wstring path = *file;
    // res\Main.ico is taken below the program folder; a path that starts with a slash or has a
    // colon second, such as C:\x.ico, stays as it is.
    const bool absolute =
        !path.empty() && (path[0] == L'\\' || path[0] == L'/' || (path.size() > 1 && path[1] == L':'));
    if (!absolute) path = win::ProgramFolder() + L"\\" + path;
    auto icon = static_cast<win::HICON>(win::LoadImageW(nullptr, path.c_str(), win::IMAGE_ICON, 0, 0,
                                                        win::LR_LOADFROMFILE | win::LR_DEFAULTSIZE));
    if (icon) (*icons)[id] = icon;
    return icon;
}

LRESULT FrameworkWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = nullptr;
    // WM_NCCREATE carries the object in lpCreateParams. Setting m_hWnd already here lets handlers
    // of the later creation messages use it before CreateWindowExW has returned.
    if (message == win::WM_NCCREATE) {
        wnd = static_cast<CWnd*>(reinterpret_cast<const win::CREATESTRUCTW*>(lParam)->lpCreateParams);
        if (wnd) {
            wnd->m_hWnd = hwnd;
            Attach(hwnd, wnd);
        }
    } else {
        wnd = CWnd::FromHandlePermanent(hwnd);
    }
    // Messages that come before WM_NCCREATE or after the tie is cut have no object and get default
    // handling.
    if (!wnd) return win::DefWindowProcW(hwnd, message, wParam, lParam);
    // A stack, because a handler can send further messages to the same window; each level keeps
    // its own message for Default.
    wnd->current_.push_back(CWnd::Current{message, wParam, lParam});
    const LRESULT result = wnd->WindowProc(message, wParam, lParam);
    // A handler may have ended the window, and with it the object (PostNcDestroy, a delete).
    if (CWnd::FromHandlePermanent(hwnd) != wnd) return result;
    // Only past the check above is the entry known to exist: a nested WM_NCDESTROY clears the
    // stack and may delete the object.
    wnd->current_.pop_back();
    if (message == win::WM_NCDESTROY) {
        Detach(hwnd);
        wnd->m_hWnd = HWND();
        wnd->current_.clear();
        CWinApp* app = AfxGetApp();
        // The application ends with its main window.
        if (app && app->m_pMainWnd == wnd) {
            app->m_pMainWnd = nullptr;
            win::PostQuitMessage(0);
        }
        // The last use of the object, since PostNcDestroy may delete it; the result is held in a
        // local.
        wnd->PostNcDestroy();
    }
    return result;
}

// --- CMenu ----------------------------------------------------------------------------------

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, LPCWSTR text) {
    Item item;
    item.flags = flags;
    if (!(flags & MF_SEPARATOR)) {
        item.id = id;
        item.text = text ? text : L"";
    }
    items_.push_back(item);
    return TRUE;
}

UINT CMenu::GetMenuItemID(int position) const {
    if (position < 0 || position >= GetMenuItemCount()) return static_cast<UINT>(-1);
    return static_cast<UINT>(items_[static_cast<size_t>(position)].id);
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
    // A return of 0 means either no match or an item with empty text; `text` is empty in both
    // cases.
    text.Empty();
    for (size_t i = 0; i < items_.size(); ++i) {
        const bool match =
            (flags & MF_BYPOSITION) ? i == item : (items_[i].id == item && !(items_[i].flags & MF_SEPARATOR));
        if (match) {
            text = items_[i].text.c_str();
            return text.GetLength();
        }
    }
    return 0;
}

// --- CPaintDC -------------------------------------------------------------------------------

CPaintDC::CPaintDC(CWnd* wnd) : hwnd_(wnd ? wnd->GetSafeHwnd() : HWND()) {
    m_hDC = win::BeginPaint(hwnd_, &m_ps);
}

CPaintDC::~CPaintDC() {
    // EndPaint pairs only with a BeginPaint that gave a device context.
    if (m_hDC) win::EndPaint(hwnd_, &m_ps);
}

// --- CWnd -----------------------------------------------------------------------------------

CWnd::CWnd() = default;

CWnd::~CWnd() {
    // Win32 lets a window be destroyed only by the thread that made it. For a window of another
    // thread only the map entry goes, so later messages to it get default handling.
    if (m_hWnd && win::IsWindow(m_hWnd) &&
        win::GetWindowThreadProcessId(m_hWnd, nullptr) == win::GetCurrentThreadId()) {
        win::DestroyWindow(m_hWnd);
    }
    if (m_hWnd) Detach(m_hWnd);
}

// The lock covers the lookup only; the returned object is not kept alive.
CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    auto it = Handles().find(hwnd.value);
    return it == Handles().end() ? nullptr : it->second;
}

BOOL CWnd::CreateFrameworkWindow(DWORD exStyle, LPCWSTR caption, DWORD style, int x, int y, int cx, int cy,
                                 HWND parent) {
    static const bool registered = [] {
        win::WNDCLASSEXW wc;
        wc.lpfnWndProc = &FrameworkWindowProc;
        wc.lpszClassName = kWindowClass;
        return win::RegisterClassExW(&wc) != 0;
    }();
    if (!registered) return FALSE;
    // The returned handle is not needed, because WM_NCCREATE has stored it in m_hWnd. IsWindow
    // then catches a handler that destroyed the window during its creation.
    win::CreateWindowExW(exStyle, kWindowClass, caption, style, x, y, cx, cy, parent, nullptr,
                         AfxGetInstanceHandle(), this);
    return win::IsWindow(m_hWnd);
}

BOOL CWnd::ShowWindow(int command) {
    return win::ShowWindow(m_hWnd, command);
}

BOOL CWnd::IsWindowVisible() const {
    return win::IsWindowVisible(m_hWnd);
}

BOOL CWnd::IsIconic() const {
    return win::IsIconic(m_hWnd);
}

BOOL CWnd::DestroyWindow() {
    return m_hWnd ? win::DestroyWindow(m_hWnd) : FALSE;
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return win::PostMessageW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return win::SendMessageW(m_hWnd, message, wParam, lParam);
}

void CWnd::GetClientRect(RECT* rect) const {
    if (!win::GetClientRect(m_hWnd, rect) && rect) *rect = RECT{};
}

void CWnd::GetWindowRect(RECT* rect) const {
    if (!win::GetWindowRect(m_hWnd, rect) && rect) *rect = RECT{};
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, win::TIMERPROC proc) {
    return win::SetTimer(m_hWnd, id, elapse, proc);
}

BOOL CWnd::KillTimer(UINT_PTR id) {
    return win::KillTimer(m_hWnd, id);
}

HICON CWnd::SetIcon(HICON icon, BOOL big) {
    // The icons are only stored in the object; the old one goes back to the caller and is not
    // destroyed.
    HICON& slot = big ? bigIcon_ : smallIcon_;
    HICON old = slot;
    slot = icon;
    return old;
}

HICON CWnd::GetIcon(BOOL big) const {
    return big ? bigIcon_ : smallIcon_;
}

void CWnd::GetWindowText(CString& text) const {
    // One more than the length, for the terminating null: "about" needs 6, GetWindowTextW returns
    // 5, and the resize cuts the buffer to that.
    std::wstring buffer(static_cast<size_t>(win::GetWindowTextLengthW(m_hWnd)) + 1, L'\0');
    const int n = win::GetWindowTextW(m_hWnd, buffer.data(), static_cast<int>(buffer.size()));
    buffer.resize(static_cast<size_t>(n > 0 ? n : 0));
    text = CString(buffer);
}

CMenu* CWnd::GetSystemMenu(BOOL revert) {
    if (!(static_cast<DWORD>(win::GetWindowLongPtrW(m_hWnd, win::GWL_STYLE)) & win::WS_SYSMENU))
        return nullptr;
    // A revert discards appended items together with the CMenu object, so a pointer obtained
    // earlier must not be used afterwards.
    if (!systemMenu_ || revert) {
        systemMenu_ = std::make_unique<CMenu>();
        systemMenu_->AppendMenu(MF_STRING, win::SC_MOVE, L"&Move");
        systemMenu_->AppendMenu(MF_STRING, win::SC_CLOSE, L"&Close");
    }
    return systemMenu_.get();
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == win::WM_COMMAND) {
        if (OnCommand(wParam, lParam)) return 0;
        return DefWindowProc(message, wParam, lParam);
    }
    if (const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message, 0)) return entry->pfn(this, wParam, lParam);
    return DefWindowProc(message, wParam, lParam);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) {
    // The low word is the command id and the high word the notification code: 0x00010064 is id 100
    // with code 1.
    const UINT id = win::LOWORD(wParam);
    if (OnCmdMsg(id, win::HIWORD(wParam))) return TRUE;
    // Commands the main window does not handle are the application's.
    CWinApp* app = AfxGetApp();
    return app && app->m_pMainWnd == this && app->OnCmdMsg(id, win::HIWORD(wParam));
}

LRESULT CWnd::Default() {
    if (current_.empty()) return 0;
    // Copied, because the default handling can bring new messages or the window's end, which
    // change current_ meanwhile. Default uses the original parameters, whatever arguments a
    // handler was called with.
    const Current c = current_.back();
    return DefWindowProc(c.message, c.wParam, c.lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return win::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

void CWnd::OnSysCommand(UINT, LPARAM) {
    Default();
}

void CWnd::OnPaint() {
    Default();
}

HCURSOR CWnd::OnQueryDragIcon() {
    return reinterpret_cast<HCURSOR>(Default());
}

void CWnd::OnClose() {
    Default();
}

void CWnd::OnDestroy() {
    Default();
}

BOOL CWnd::OnQueryEndSession() {
    return static_cast<BOOL>(Default());
}

void CWnd::OnEndSession(BOOL) {
    Default();
}

void CWnd::OnTimer(UINT_PTR) {
    Default();
}

// --- CDialog --------------------------------------------------------------------------------

// clang-format off
BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()
// clang-format on

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDHelp(templateId), m_pParentWnd(parent) {}

BOOL CDialog::Make(UINT templateId, HWND owner) {
    const std::optional<DialogResource> t = AfxFindDialog(templateId);
    if (!t || m_hWnd) return FALSE;
    m_nIDHelp = templateId;
    // Centred in the work area of the owner's monitor (the primary one without an owner).
    RECT work{0, 0, t->width, t->height};
    win::MONITORINFO mi;
    const win::HMONITOR monitor = owner ? win::MonitorFromWindow(owner, win::MONITOR_DEFAULTTOPRIMARY)
                                        : win::MonitorFromPoint(POINT{0, 0}, win::MONITOR_DEFAULTTOPRIMARY);
    if (win::GetMonitorInfoW(monitor, &mi)) work = mi.rcWork;
    // With a work area of 1920 by 1040 at 0,0, a 320 by 200 dialog is placed at 800,420. Without
    // monitor data `work` has the dialog's own size and the position is 0,0.
    const int x = work.left + (work.right - work.left - t->width) / 2;
    const int y = work.top + (work.bottom - work.top - t->height) / 2;
    // WS_VISIBLE is held back until WM_INITDIALOG has been handled, so the dialog does not appear
    // half set up.
    if (!CreateFrameworkWindow(t->exStyle, t->caption.c_str(), t->style & ~win::WS_VISIBLE, x, y, t->width,
                               t->height, owner)) {
        return FALSE;
    }
    SendMessage(WM_INITDIALOG, 0, 0);
    if (!win::IsWindow(m_hWnd)) return FALSE;
    if (t->style & win::WS_VISIBLE) ShowWindow(win::SW_SHOW);
    return TRUE;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    m_pParentWnd = parent;
    modal_ = false;
    return Make(templateId, parent ? parent->GetSafeHwnd() : HWND());
}

INT_PTR CDialog::DoModal() {
    CWinApp* app = AfxGetApp();
    const HWND owner = m_pParentWnd             ? m_pParentWnd->GetSafeHwnd()
                       : app && app->m_pMainWnd ? app->m_pMainWnd->GetSafeHwnd()
                                                : HWND();
    modal_ = true;
    // Reset before Make, because OnInitDialog may already call EndDialog; the loop is then skipped
    // and that result returned.
    ended_ = false;
    result_ = -1;
    if (!Make(m_nIDHelp, owner)) {
        modal_ = false;
        return -1;
    }
    if (!ended_ && !IsWindowVisible()) ShowWindow(win::SW_SHOW);
    win::MSG msg;
    while (!ended_ && win::IsWindow(m_hWnd)) {
        // The empty handle fetches messages for every window of the thread, so the main window
        // keeps working while the dialog is open.
        const BOOL got = win::GetMessageW(&msg, HWND(), 0, 0);
        if (got == 0) {
            win::PostQuitMessage(static_cast<int>(msg.wParam));  // for the outer loop
            break;
        }
        if (got == -1) break;
        if (!msg.hwnd && msg.message == detail::SessionEndMessage()) {
            // The outer loop ends the session; the dialog gives way.
            win::PostThreadMessageW(win::GetCurrentThreadId(), msg.message, msg.wParam, msg.lParam);
            break;
        }
        win::TranslateMessage(&msg);
        win::DispatchMessageW(&msg);
    }
    if (win::IsWindow(m_hWnd)) DestroyWindow();
    modal_ = false;
    // Left without EndDialog, as on WM_QUIT or a session end, the dialog counts as cancelled.
    return ended_ ? result_ : IDCANCEL;
}

void CDialog::EndDialog(int result) {
    result_ = result;
    // The window is only hidden; DoModal destroys it once its loop sees ended_, so the calling
    // handler still has a valid window.
    ended_ = true;
    if (win::IsWindow(m_hWnd)) ShowWindow(win::SW_HIDE);
}

BOOL CDialog::OnInitDialog() {
    return TRUE;
}

void CDialog::OnOK() {
    // Only a modal dialog has a loop waiting for a result; a modeless one is simply destroyed.
    if (modal_) {
        EndDialog(IDOK);
    } else {
        DestroyWindow();
    }
}

void CDialog::OnCancel() {
    if (modal_) {
        EndDialog(IDCANCEL);
    } else {
        DestroyWindow();
    }
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return OnInitDialog();
    return CWnd::WindowProc(message, wParam, lParam);
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // Reached when no handler took WM_CLOSE or when OnClose called Default, so a close and the
        // IDCANCEL command end the dialog the same way.
        case win::WM_CLOSE:
            // A dialog's close is its cancel.
            OnCancel();
            return 0;
        case WM_ICONERASEBKGND:
            return 0;
        default:
            return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

}  // namespace mfc
