// The request registry: the data component's one observer of the host's data manager. It owns
// the family managers, dispatches every window request to the handler bound to its request id
// and holds the URL table.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "datacom/core/singleton.h"
#include "platform/datamgr/data_mgr.h"
#include "platform/datamgr/req_info.h"

// Base of the family managers.
class QZBusinessObject {
public:
    virtual ~QZBusinessObject() = default;
    // Binds the family's request handlers and registers its synchronous requests.
    virtual void Init() = 0;
    virtual void UnInit() = 0;
};

enum QzRequestId : int32_t {
    REQ_FEMO_TOP = 50001,
    REQ_FEMO_INDEX = 50002,
    REQ_FEMO_CLUEPOOL = 50003,
    REQ_FEMO_STOCKDETAIL = 50004,
    REQ_FEMO_STOCKPOOL = 50005,
    REQ_KUF_TOP = 50006,
    REQ_KUF_INCOMESTAT = 50007,
    REQ_KUF_STOCKALL = 50008,
    REQ_KUF_STOCKLIST = 50009,
    REQ_KUF_STOCKDETAIL = 50010,
    REQ_KUF_REVIEW = 50011,
    REQ_KUF_STOCKCHANGEHISTORY = 50012,
    REQ_KUF_ESTIMATIONCHANNEL = 50013,
    REQ_NARP_HOTDETAIL = 50014,
    REQ_KUDE_FILTEROPTIONS = 50015,
    REQ_KUDE_STOCKPOOL = 50016,
    REQ_ZIR_POOLQUERY = 50017,
    REQ_ZIR_POOLLIST = 50018,
    REQ_WOVIADV_HOME = 50019,
    REQ_WOVIADV_CLOSE = 50020,
    REQ_PIXU_LIST = 50021,
    REQ_PIXU_DETAIL = 50022,
    REQ_PIXU_CONSTITUENT = 50023,
    REQ_VELK_HOME = 50024,
    REQ_VELK_HOLDER = 50025,
    REQ_VELK_RANK = 50026,
    REQ_VELK_INOUT = 50027,
    REQ_VELK_HISINOUT = 50028,
    REQ_SELFNOTE_HIS = 50029,
    REQ_COLUMN_COLUMNINFO = 50030,
    REQ_EDUCATION_NAVLIST = 50031,
    REQ_PIXU_PEAKSCOUT = 50032,
    REQ_PUNO_STRATEGYLIST = 50033,
    REQ_PUNO_STRATEGYHOME = 50034,
    REQ_PUNO_STRATEGYHOLD = 50035,
    REQ_PUNO_STRATEGYRANK = 50036,
    REQ_PUNO_STRATEGYTRADE = 50037,
    REQ_PUNO_STRATEGYLINE = 50038,
    REQ_PUNO_STRATEGYVERSION = 50039,
    REQ_COLUMN_COLUMNDYNA = 50040,
    REQ_GAVVIP_POWERME = 50042,
    REQ_GAVVIP_UNREADCOUNT = 50043,
    REQ_GAVVIP_REDDOT = 50044,
    REQ_MOLA_GETSTOCKPOOL = 50045,
    REQ_MOLA_GETLATESTSTOCKPOOLTIME = 50046,
    REQ_BEXO_LIST = 50047,
    REQ_BEXO_LATESTTRADEDATE = 50048,
    REQ_BEXO_GETDETAIL = 50049,
    REQ_BEXO_ACTIVESTOCKLIST = 50050,
    REQ_TUKA_CALENDAR = 50051,
    REQ_TUKA_MONITOR = 50052,
    REQ_TUKA_MAINPLATE = 50053,
    REQ_TUKA_RANK = 50054,
    REQ_TUKA_STATGROUP = 50055,
    REQ_TUKA_STATLIST = 50056,
    REQ_TUKA_COMPARE = 50057,
    REQ_JOKU_RENEWQUERY = 50058,
    REQ_MEFU_ETFMEMBERLIST = 50059,
    REQ_PCADV_GETDISPLAY = 50060,
    REQ_PCADV_TOPMARKETENTRYLIST = 50061,
    REQ_ROMU_ENTRY = 50062,
    REQ_ROMU_SCANNED = 50063,
    REQ_HOTA_ASSETDISTRIBUTION = 50064,
    REQ_HOTA_FINANCEIPO = 50065,
    REQ_HOTA_STRATEGYLATEST = 50066,
};

using RequestHandler = std::function<void(QzRequest*)>;
using UrlTable = std::map<std::string, std::map<std::string, std::string>>;

class QZBusinessManager : public QZDataMgrObject {
public:
    // The family slots, in the order of initialisation.
    enum Slot {
        Slot_FEMO,
        Slot_KUF,
        Slot_NARP,
        Slot_KUDE,
        Slot_ZIR,
        Slot_WOVIAdv,
        Slot_PIXU,
        Slot_VELK,
        Slot_PUNO,
        Slot_SelfNote,
        Slot_Column,
        Slot_EDUNav,
        Slot_GAVVip,
        Slot_MOLA,
        Slot_BEXO,
        Slot_TUKA,
        Slot_JOKU,
        Slot_MEFU,
        Slot_PcAdv,
        Slot_ROMU,
        Slot_HOTA,
        SlotCount,
    };

    QZBusinessManager();
    // Still registered, it unregisters from the data manager first; the family managers (they
    // live until the library unloads) go with it.
    ~QZBusinessManager() override;
    QZBusinessManager(const QZBusinessManager&) = delete;
    QZBusinessManager& operator=(const QZBusinessManager&) = delete;

    // Registers the registry as observer with the host's data manager (once while it stays
    // registered), runs every family's Init in slot order and registers the synchronous
    // requests the families asked for that are not registered yet. A later call registers what
    // an earlier one could not because there was no data manager.
    void Initialize() override;
    // Turns the registry off (OnRequest answers false, late answers are dropped), unregisters
    // the observer and the synchronous requests, and runs every family's UnInit. The managers
    // stay, so callbacks of requests still in flight never reach freed memory.
    void UnInitialize() override;
    // Calls the handler bound to the request id, on the calling thread; false when the
    // registry is off or no handler is bound.
    bool OnRequest(QzRequest* request) override;

    // Replaces a handler already bound to the id.
    void RegisterRequestHandler(int requestId, RequestHandler handler);
    // A family's table of (request id, handler member), bound to the manager.
    template <class Mgr>
    struct Binding {
        int requestId;
        void (Mgr::*handler)(QzRequest*);
    };
    template <class Mgr, size_t N>
    void BindRequestHandlers(Mgr* manager, const Binding<Mgr> (&table)[N]) {
        for (const Binding<Mgr>& binding : table) {
            RegisterRequestHandler(
                binding.requestId,
                [manager, handler = binding.handler](QzRequest* request) { (manager->*handler)(request); });
        }
    }
    // A synchronous named request of a family: registered with the data manager by Initialize
    // (once), unregistered by UnInitialize.
    void RegisterSyncRequest(const std::string& name, SyncNotification handler);

    // The URL-table text, or the empty text; the reference stays valid while the library is
    // loaded. The first call loads the table.
    const std::string& GetUrl(const std::string& group, const std::string& key);

    // Between Initialize and UnInitialize.
    bool IsActive() const { return active_.load(); }

    // Stores a family manager in its slot at library load; the registry owns it from then on.
    static bool InstallManager(Slot slot, std::unique_ptr<QZBusinessObject> manager);
    template <class Mgr>
    static bool InstallManager(Slot slot) {
        return InstallManager(slot, std::make_unique<Mgr>());
    }
    QZBusinessObject* Manager(Slot slot) const;

private:
    std::recursive_mutex loadLock_;
    std::atomic<bool> loaded_{false};
    UrlTable urls_;

    std::mutex handlersLock_;
    std::map<int32_t, RequestHandler> handlers_;
    std::array<std::unique_ptr<QZBusinessObject>, SlotCount> managers_;

    std::mutex stateLock_;
    std::atomic<bool> active_{false};
    CDataMgr* observedBy_ = nullptr;  // holds a reference while registered
    struct SyncEntry {
        SyncNotification handler;
        bool registered = false;
    };
    std::map<std::string, SyncEntry> syncRequests_;
};

// RegisterRequestHandler on the registry.
void AddRequestHandler(int requestId, RequestHandler handler);
