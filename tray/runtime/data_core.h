// The records by which the user interface asks the business objects for data and gets answers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/win/types.h"

struct DataCoreResponse;

// Window message that carries a heap NotifyEnvelope to the receiver window; the receiver frees it.
constexpr win::UINT kResponseNotifyMessage = 10025;

// One request of the user interface. Always created with std::make_shared.
struct DataCoreRequest {
    virtual ~DataCoreRequest() = default;

    int32_t workspaceId = 0;     // the workspace that asked; the answer is routed back to it
    int32_t workspaceValue = 0;  // second routing value of that workspace
    int64_t subscriberKey = 0;   // the subscriber inside the workspace
    int32_t type = 60000;        // selects the handler; 60000 has none
    int32_t mode = 2;            // 1 subscribe, 2 one-shot, 3 unsubscribe
    // Immediate answer on the thread that runs the handler; other answers are posted.
    std::function<void(std::shared_ptr<DataCoreResponse>)> callback;
};

// Base of every answer. Created with std::make_shared and never changed once handed out.
struct DataCoreResponse {
    virtual ~DataCoreResponse() = default;

    bool isSnapshot = false;  // the initial state of a subscription rather than a change
    std::shared_ptr<DataCoreRequest> request;
};

// Heap record posted with kResponseNotifyMessage: the window that receives it deletes it; when
// posting fails the poster does.
struct NotifyEnvelope {
    uint32_t tick = 0;  // GetTickCount at posting
    std::shared_ptr<DataCoreRequest> request;
    std::shared_ptr<DataCoreResponse> response;
};
