// The application object and the module-state switch.
//
// Each module that links this layer (the host, every plug-in) keeps its own application: a
// plug-in's application object lives beside the host's and neither replaces the other. The
// module state has nothing to switch here; AFX_MANAGE_STATE keeps the programs' form.
#pragma once

#include "platform/win/types.h"

namespace mfc {

using win::BOOL;

class CWinApp {
public:
    explicit CWinApp(const wchar_t* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    virtual int ExitInstance();

    const wchar_t* m_pszAppName = nullptr;
};

// The application of the calling module (the first one constructed in it), or null.
CWinApp* AfxGetApp();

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

}  // namespace mfc

#define AFX_MANAGE_STATE(p) ::mfc::AFX_MAINTAIN_STATE2 afxManageState_(p)
