// Records the host's data manager exchanges with the data component: the request record it
// hands to observers, the observer interface, the HTTP request descriptions and the base of
// the synchronous messages.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/datamgr/datamgr_api.h"
#include "platform/win/types.h"

// One request of a window; valid only during the observer call.
struct QzRequest {
    uint32_t hostData0 = 0;
    uint32_t hostData1 = 0;
    win::HWND window;
    uint32_t hostData2 = 0;
    uint32_t hostData3 = 0;
    int32_t requestId = 0;
    // The request's parameter record, of the type its request id fixes; may be null.
    void* params = nullptr;
    uint32_t reserved = 0;
    // The window message that announces the answer.
    uint32_t messageId = 0;
};

static_assert(offsetof(QzRequest, hostData1) == 4 && offsetof(QzRequest, window) == 8 &&
                  offsetof(QzRequest, hostData2) == 12 && offsetof(QzRequest, hostData3) == 16 &&
                  offsetof(QzRequest, requestId) == 20 && offsetof(QzRequest, params) >= 24 &&
                  offsetof(QzRequest, reserved) == offsetof(QzRequest, params) + sizeof(void*) &&
                  offsetof(QzRequest, messageId) == offsetof(QzRequest, reserved) + 4,
              "QzRequest keeps the host's member order");

// Kinds of observers the data manager keeps.
enum QZManagerType : int32_t {
    QZManagerType_DataCom = 10,
};

// An observer of the data manager. The data manager calls OnRequest for every window request;
// the other notifications have empty bodies unless an observer overrides them.
class VESK_DATAMGR_API QZDataMgrObject {
public:
    virtual ~QZDataMgrObject();
    virtual void Initialize() = 0;
    virtual void UnInitialize() = 0;
    virtual bool OnRequest(QzRequest* request);
    // Host notifications, in the host's order; the data component keeps their empty bodies.
    virtual void OnHostEvent05() {}
    virtual void OnHostEvent06() {}
    virtual void OnHostEvent07(uint32_t, uint32_t, uint32_t) {}
    virtual void OnHostEvent08(uint32_t, uint32_t, uint32_t) {}
    virtual void OnHostEvent09(uint32_t, uint32_t, uint32_t) {}
    virtual void OnHostEvent10() {}
    virtual void OnHostEvent11(uint32_t, uint32_t, uint32_t) {}
    virtual bool OnHostEvent12() { return false; }
    virtual void OnHostEvent13() {}
    virtual void OnHostEvent14(uint32_t) {}
    virtual void OnHostEvent15(uint32_t) {}
    virtual void OnHostEvent16(uint32_t) {}
    virtual void OnHostEvent17(uint32_t) {}
    virtual void OnHostEvent18(uint32_t, uint32_t, uint32_t, uint32_t) {}
    virtual void OnHostEvent19(uint32_t) {}
    virtual void OnHostEvent20(uint32_t) {}
    virtual void OnHostEvent21(uint32_t) {}
    virtual void OnHostEvent22(uint32_t) {}
    virtual void OnHostEvent23(uint32_t) {}
    virtual void OnHostEvent24(uint32_t) {}
};

// What the data manager keeps of every request: where its answer goes and its own values.
class VESK_DATAMGR_API ReqInfo {
public:
    ReqInfo() = default;
    ReqInfo(const ReqInfo&) = default;
    ReqInfo& operator=(const ReqInfo&) = default;
    // Copy the routing fields from another description.
    virtual void Clone(std::shared_ptr<ReqInfo> from);
    virtual void Clone(const ReqInfo& from);
    virtual ~ReqInfo();

    uint32_t hostData0 = 0;
    uint32_t hostData1 = 0;
    win::HWND window;
    uint32_t hostData2 = 0;
    uint32_t hostData3 = 0;
    uint32_t requestId = 0;
    uint32_t messageId = 0;
};

// Called once per submitted request: the description, the answer's body (NUL-terminated; null
// when there is none) and the body's length in bytes.
using ReqCallback = std::function<void(std::shared_ptr<ReqInfo>, const char*, unsigned)>;

// One HTTP request.
class VESK_DATAMGR_API ParamReqInfo : public ReqInfo {
public:
    ParamReqInfo() = default;
    ~ParamReqInfo() override;

    // Pairs are stored value first, name second.
    void AddParam(const char* name, const std::string& value) {
        params.emplace_back(value, name ? name : "");
    }
    void AddInt64Param(const char* name, int64_t value) { AddParam(name, std::to_string(value)); }

    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // name, value
    std::vector<std::pair<std::string, std::string>> params;   // value, name
    ReqCallback callback;
    // Parameters are form-encoded; false sends them as given.
    bool encodeFlag = true;
    // 3: the body is JSON; 4: the parameters make the request; 6: information-centre body.
    int32_t signKind = 4;
    // Passed through for the service; the data manager does not read it.
    int32_t contentKind = 0;
    std::string referer;
    std::string userAgent;
    std::string body;
    std::shared_ptr<void> userContext;
};

// Base of the messages of synchronous named requests.
class VESK_DATAMGR_API QZAsyncMessage {
public:
    virtual ~QZAsyncMessage();
};
