// The tray program's application: takes the single-instance lock, prepares the process, starts
// the business manager and creates the hidden dialog, whose life is the program's; at the end
// it stops the manager.
#pragma once

#include <functional>
#include <memory>

#include "platform/mfc/app.h"
#include "tray/runtime/business_factory.h"
#include "tray/shell/app/vesk_tray_dlg.h"

// How long the exit gives the statistics reporter's queued events before the pool stops.
constexpr unsigned kExitEventWaitMs = 2000;

class CVeskTrayApp : public mfc::CWinApp {
public:
    // The composition root chooses the manager's services and objects.
    using FactoryMaker = std::function<std::unique_ptr<IBusinessFactory>()>;
    explicit CVeskTrayApp(FactoryMaker makeFactory);

    mfc::BOOL InitInstance() override;
    int ExitInstance() override;

    CVeskTrayDlg& Dialog() { return m_dlg; }

private:
    static void SetDpiAwareness();

    FactoryMaker m_makeFactory;
    CVeskTrayDlg m_dlg;
    bool m_bManagerStarted = false;

    DECLARE_MESSAGE_MAP()
};
