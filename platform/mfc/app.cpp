#include "platform/mfc/app.h"

namespace mfc {

namespace {
// One per module: this library is linked statically and its symbols stay inside the module.
AFX_MODULE_STATE g_moduleState;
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

CWinApp* AfxGetApp() {
    return g_moduleState.app;
}

AFX_MODULE_STATE* AfxGetStaticModuleState() {
    return &g_moduleState;
}

}  // namespace mfc
