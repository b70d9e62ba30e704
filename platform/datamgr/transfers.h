// Internal to the data manager: HTTP transfers over libcurl. Asynchronous transfers run on
// one thread of the engine (started with the first transfer), many at once; a synchronous one
// runs on its caller's thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/datamgr/data_mgr.h"

namespace datamgr_detail {

enum class Method { Get, Post, PostInfoCenter };

// The URL without its query, fragment or credentials: what a log line may show.
std::string RedactUrl(const std::string& url);

// Runs the description's callback with the body of a 2xx answer, or with none (body null) for a
// failed transfer; an exception of the callback is caught and reported.
void DeliverAnswer(const std::shared_ptr<ParamReqInfo>& request, const std::string* body);

class TransferEngine {
public:
    TransferEngine();
    ~TransferEngine();
    TransferEngine(const TransferEngine&) = delete;
    TransferEngine& operator=(const TransferEngine&) = delete;

    // False after Shutdown (the request is dropped without a callback).
    bool Submit(std::shared_ptr<ParamReqInfo> request, Method method,
                const DataMgrTransferSettings& settings);
    static void Perform(std::shared_ptr<ParamReqInfo> request, Method method,
                        const DataMgrTransferSettings& settings);
    size_t Pending() const;
    // Ends every transfer without calling back and joins the thread. Final.
    void Shutdown();

private:
    struct Job;
    struct Shared;
    void Run();

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace datamgr_detail
