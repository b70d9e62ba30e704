// Base of the tray program's business objects.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "tray/runtime/data_core.h"

// The manager owns the objects and calls them in creation order. Notifications other than
// Init, UnInit and OnEvent arrive on pool workers, so an object guards its own state.
class QZBusinessObject {
public:
    virtual ~QZBusinessObject() = default;

    // Start-up, after both channels were started: the object registers its request handlers here.
    virtual void Init() = 0;
    // Shutdown, after the pool and the channels stopped, before the object is deleted.
    virtual void UnInit() = 0;
    virtual void OnHeartbeat() {}
    // A manager timer other than the heartbeat; true claims it and ends the offer.
    virtual bool OnTimer(int /*id*/) { return false; }
    virtual void OnUserChanged() {}
    virtual void OnEvent(int /*event*/, int /*param*/) {}
    virtual void OnStationStateChanged(bool /*running*/) {}
    virtual void OnQuoteConnected() {}
    virtual void OnPushConnected() {}

protected:
    // The registry of user-interface subscribers, one entry per subscriber (workspaceId and
    // subscriberKey) and request type: mode 1 files the request in place of the subscriber's
    // earlier one, any other mode removes the subscriber's entry.
    void UpdateSubscription(std::shared_ptr<DataCoreRequest> request) {
        if (!request) return;
        std::lock_guard<std::mutex> g(subscriptionLock);
        const auto sameSubscriber = [&](const std::shared_ptr<DataCoreRequest>& entry) {
            return entry && entry->workspaceId == request->workspaceId &&
                   entry->subscriberKey == request->subscriberKey;
        };
        if (request->mode == 1) {
            auto& list = subscriptions[request->type];
            list.erase(std::remove_if(list.begin(), list.end(), sameSubscriber), list.end());
            list.push_back(std::move(request));
            return;
        }
        const auto it = subscriptions.find(request->type);
        if (it != subscriptions.end()) {
            it->second.erase(std::remove_if(it->second.begin(), it->second.end(), sameSubscriber),
                             it->second.end());
        }
    }

    std::mutex subscriptionLock;
    std::map<int32_t, std::vector<std::shared_ptr<DataCoreRequest>>> subscriptions;
};
