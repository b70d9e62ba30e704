// The plug-in module: its core and families are linked in whole; this is the module's own
// application object, which lives beside the host's.
#include "platform/mfc/app.h"

namespace {

class DataComApp : public mfc::CWinApp {
public:
    DataComApp() : mfc::CWinApp(nullptr) {}
    mfc::BOOL InitInstance() override {
        mfc::CWinApp::InitInstance();
        return TRUE;
    }
};

DataComApp theApp;

}  // namespace
