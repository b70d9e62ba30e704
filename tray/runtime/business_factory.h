// How the business manager gets its services and business objects: the program's composition
// root installs a factory (tests install their own). A null result leaves that piece out.
#pragma once

#include <memory>
#include <string>

#include "tray/runtime/business_object.h"
#include "tray/runtime/channel_cores.h"
#include "tray/runtime/data_center.h"
#include "tray/runtime/http_manager.h"
#include "tray/runtime/track_reporter.h"

// The manager calls these once each, in this order, during Initialize.
class IBusinessFactory {
public:
    virtual ~IBusinessFactory() = default;

    // The websocket library's process-wide set-up (it has no counterpart at shutdown).
    virtual void InitializeWebSocketClient() = 0;

    virtual std::unique_ptr<QZBusinessObject> CreateQuotePriceMgr() = 0;
    virtual std::unique_ptr<QZBusinessObject> CreateStockAbnormalMgr() = 0;
    virtual std::unique_ptr<QZBusinessObject> CreateInfomationMgr() = 0;
    virtual std::unique_ptr<QZBusinessObject> CreateCommonMgr() = 0;
    virtual std::unique_ptr<QZBusinessObject> CreateUserInfoMgr() = 0;
    virtual std::unique_ptr<QZBusinessObject> CreateLiveScheduleMgr() = 0;

    virtual std::unique_ptr<QZDataCenter> CreateDataCenter() = 0;
    virtual std::unique_ptr<QZHttpManager> CreateHttpManager(QZDataCenter* hub,
                                                             const std::wstring& downloadFolder) = 0;
    virtual std::unique_ptr<IPushCore> CreatePushCore(QZDataCenter* hub) = 0;
    virtual std::unique_ptr<IQuoteCore> CreateQuoteCore(QZDataCenter* hub) = 0;
    virtual std::unique_ptr<QZTrackReporter> CreateTrackReporter(QZDataCenter* hub) = 0;
};
