// Message maps: a class lists the messages and commands it handles, and the handlers it names
// are called with the message's parameters unpacked; a class without an entry for a message
// leaves it to its base class's map, and in the end to the default handling.
//
//   class CMyDlg : public CDialogEx { ... DECLARE_MESSAGE_MAP() };
//   BEGIN_MESSAGE_MAP(CMyDlg, CDialogEx)
//       ON_WM_PAINT()
//       ON_MESSAGE(10025, &CMyDlg::OnResponseNotify)
//       ON_COMMAND(101, &CMyDlg::OnOpen)
//   END_MESSAGE_MAP()
#pragma once

#include "platform/win/messages.h"

namespace mfc {

using win::BOOL;
using win::LPARAM;
using win::LRESULT;
using win::UINT;
using win::UINT_PTR;
using win::WPARAM;

// Messages of the framework's windows beside those of platform/win.
constexpr UINT WM_ICONERASEBKGND = 0x0027;
constexpr UINT WM_QUERYDRAGICON = 0x0037;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_INITDIALOG = 0x0110;
// The end of the session is a logoff (WM_QUERYENDSESSION / WM_ENDSESSION lParam).
constexpr LPARAM ENDSESSION_LOGOFF = static_cast<LPARAM>(0x80000000u);

class CCmdTarget;

// One entry: a window message, or WM_COMMAND with a command id.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage = 0;
    UINT nID = 0;
    LRESULT (*pfn)(CCmdTarget* target, WPARAM wParam, LPARAM lParam) = nullptr;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)() = nullptr;
    const AFX_MSGMAP_ENTRY* lpEntries = nullptr;
};

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;

    // Runs the ON_COMMAND handler for the id from this class's map or a base's; FALSE when
    // none handles it.
    virtual BOOL OnCmdMsg(UINT nID, int nCode = 0);

    // The first entry for the message in the map chain (WM_COMMAND entries by id), or null.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message, UINT id) const;

    virtual const AFX_MSGMAP* GetMessageMap() const { return GetThisMessageMap(); }
    static const AFX_MSGMAP* GetThisMessageMap();
};

}  // namespace mfc

// Handlers are marked as such in class declarations; the mark means nothing to the compiler.
#define afx_msg

#define DECLARE_MESSAGE_MAP()                                \
public:                                                      \
    const ::mfc::AFX_MSGMAP* GetMessageMap() const override; \
    static const ::mfc::AFX_MSGMAP* GetThisMessageMap();     \
                                                             \
private:

// The entries are made inside a member function of the class, so its handlers may be
// protected or private.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                 \
    const ::mfc::AFX_MSGMAP* theClass::GetMessageMap() const { \
        return GetThisMessageMap();                            \
    }                                                          \
    const ::mfc::AFX_MSGMAP* theClass::GetThisMessageMap() {   \
        using ThisClass = theClass;                            \
        using TheBaseClass = baseClass;                        \
        static const ::mfc::AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                             \
    { 0, 0, nullptr }                                                                 \
    }                                                                                 \
    ;                                                                                 \
    static const ::mfc::AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries}; \
    return &map;                                                                      \
    }

#define MFC_MAP_ENTRY_(message, id, body)                                                             \
    {message, id,                                                                                     \
     [](::mfc::CCmdTarget* target_, ::mfc::WPARAM wParam_, ::mfc::LPARAM lParam_) -> ::mfc::LRESULT { \
         [[maybe_unused]] ThisClass* self_ = static_cast<ThisClass*>(target_);                        \
         (void)wParam_;                                                                               \
         (void)lParam_;                                                                               \
         body                                                                                         \
     }},

// void handler()
#define ON_COMMAND(id, memberFxn) MFC_MAP_ENTRY_(::win::WM_COMMAND, id, (self_->*(memberFxn))(); return 0;)
// LRESULT handler(WPARAM, LPARAM)
#define ON_MESSAGE(message, memberFxn) \
    MFC_MAP_ENTRY_(message, 0, return (self_->*(memberFxn))(wParam_, lParam_);)
// void OnSysCommand(UINT nID, LPARAM lParam)
#define ON_WM_SYSCOMMAND()                                                                                   \
    MFC_MAP_ENTRY_(::win::WM_SYSCOMMAND, 0, self_->OnSysCommand(static_cast<::mfc::UINT>(wParam_), lParam_); \
                   return 0;)
// void OnPaint()
#define ON_WM_PAINT() MFC_MAP_ENTRY_(::win::WM_PAINT, 0, self_->OnPaint(); return 0;)
// HCURSOR OnQueryDragIcon()
#define ON_WM_QUERYDRAGICON()                  \
    MFC_MAP_ENTRY_(::mfc::WM_QUERYDRAGICON, 0, \
                   return reinterpret_cast<::mfc::LRESULT>(self_->OnQueryDragIcon());)
// void OnClose()
#define ON_WM_CLOSE() MFC_MAP_ENTRY_(::win::WM_CLOSE, 0, self_->OnClose(); return 0;)
// void OnDestroy()
#define ON_WM_DESTROY() MFC_MAP_ENTRY_(::win::WM_DESTROY, 0, self_->OnDestroy(); return 0;)
// BOOL OnQueryEndSession()
#define ON_WM_QUERYENDSESSION() \
    MFC_MAP_ENTRY_(::win::WM_QUERYENDSESSION, 0, return self_->OnQueryEndSession();)
// void OnEndSession(BOOL bEnding)
#define ON_WM_ENDSESSION() \
    MFC_MAP_ENTRY_(::win::WM_ENDSESSION, 0, self_->OnEndSession(static_cast<::mfc::BOOL>(wParam_)); return 0;)
// void OnTimer(UINT_PTR nIDEvent)
#define ON_WM_TIMER() \
    MFC_MAP_ENTRY_(::win::WM_TIMER, 0, self_->OnTimer(static_cast<::mfc::UINT_PTR>(wParam_)); return 0;)
