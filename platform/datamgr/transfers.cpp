/*
 * Runs HTTP requests with libcurl, either queued on one worker thread or directly on the caller's
 * thread. Both ways build a job, prepare its easy handle and finish it by passing the answer to
 * the request's callback. Submit queues jobs under a mutex and wakes the worker, which drives them
 * together through one multi handle. Shutdown stops the worker and drops unfinished jobs without
 * calling them back. An atomic count tracks queued and running jobs.
 */
#include "platform/datamgr/transfers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <map>

#include <curl/curl.h>

#include "platform/win/debug.h"
#include "platform/win/trust.h"

namespace datamgr_detail {

std::string RedactUrl(const std::string& url) {
    std::string out = url.substr(0, url.find_first_of("?#"));
    const size_t scheme = out.find("://");
    const size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t pathStart = out.find('/', hostStart);
    // The search for '@' starts at the path and goes backwards, so one inside the path is left
    // alone.
    const size_t at = out.rfind('@', pathStart == std::string::npos ? std::string::npos : pathStart);
    if (at != std::string::npos && at >= hostStart) out.erase(hostStart, at + 1 - hostStart);
    return out;
}

namespace {

const char* MethodName(Method method) {
    switch (method) {
        case Method::Get:
            return "GET";
        case Method::Post:
            return "POST";
        case Method::PostInfoCenter:
            return "POST (information centre)";
    }
    return "?";
}

void GlobalInit() {
    // Shared by the constructor and Perform, so libcurl is set up once per process, whichever
    // comes first.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Returning fewer bytes than were offered makes libcurl end the transfer with a write error. The
// stored size stays below the limit, so the subtraction in the check cannot wrap.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const size_t n = size * count;
    // The answer's length travels as an unsigned 32-bit value: a longer body fails the transfer.
    if (n > std::numeric_limits<uint32_t>::max() - 1 - body->size()) return 0;
    body->append(data, n);
    return n;
}

// A line break inside a name or value would start another header line, so Prepare skips such
// headers.
bool HasLineBreak(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

// Owns the easy handle, the header list and the buffers libcurl writes to or reads from. Prepare
// hands libcurl pointers to members and to the job itself, so a job must stay at one address until
// its handle is cleaned up.
struct TransferEngine::Job {
    std::shared_ptr<ParamReqInfo> request;
    Method method = Method::Get;
    DataMgrTransferSettings settings;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string url;
    std::string postData;
    std::string body;
    char error[CURL_ERROR_SIZE] = {};
    curl_off_t moved = 0;
    std::chrono::steady_clock::time_point lastMove;

    // Ends the transfer when no byte went either way for the stall limit. libcurl calls this
    // about once a second while nothing moves.
    static int Progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
        auto* job = static_cast<Job*>(user);
        const auto now = std::chrono::steady_clock::now();
        // The sum of both directions is compared, so an upload also counts as movement. A non-zero
        // result makes libcurl abort the transfer.
        if (down + up != job->moved) {
            job->moved = down + up;
            job->lastMove = now;
            return 0;
        }
        return now - job->lastMove > std::chrono::milliseconds(job->settings.stallMs) ? 1 : 0;
    }

    ~Job() {
        // The handle goes before the list, because it still points to it.
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }

    std::string Encode(const std::string& s) const {
        if (!request->encodeFlag) return s;
        // libcurl allocates the escaped text, so it is copied and then freed with curl_free. "a
        // b&c" becomes "a%20b%26c".
        char* e = curl_easy_escape(easy, s.data(), static_cast<int>(s.size()));
        std::string out = e ? e : "";
        curl_free(e);
        return out;
    }

    std::string Params() const {
        std::string out;
        // Pairs hold the value first, so the binding order matters: ("1", "a") and ("x y", "b")
        // give a=1&b=x%20y when encoding is on.
        for (const auto& [value, name] : request->params) {
            if (!out.empty()) out += '&';
            out += Encode(name) + "=" + Encode(value);
        }
        return out;
    }

    void AddHeader(const std::string& line) { headers = curl_slist_append(headers, line.c_str()); }

    bool Prepare() {
        // Must come before Params, whose escaping uses this handle.
        easy = curl_easy_init();
        if (!easy) return false;
        url = request->url;
        const std::string params = Params();
        if (method == Method::Get) {
            // A query already in the address is extended: /q?a=1 with b=2 becomes /q?a=1&b=2.
            if (!params.empty()) url += (url.find('?') == std::string::npos ? "?" : "&") + params;
        } else {
            // A body takes precedence: when there is one, the parameters are not sent.
            if (!request->body.empty()) {
                postData = request->body;
                AddHeader("Content-Type: application/json");
            } else {
                postData = params;
                AddHeader("Content-Type: application/x-www-form-urlencoded");
            }
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            // libcurl keeps the pointer without copying, so postData must not change until the
            // transfer ends. The explicit size lets the data contain NUL bytes.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, postData.data());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postData.size()));
        }
        for (const auto& [name, value] : request->headers) {
            if (name.empty() || HasLineBreak(name) || HasLineBreak(value)) continue;
            AddHeader(name + ": " + value);
        }
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        // Other schemes are refused. Redirects are not followed by default, so a 3xx answer
        // reaches Finish and counts as a failure.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // Keeps libcurl from using signals for timeouts, which would affect the whole
        // multi-threaded process.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeoutMs));
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeoutMs));
        // The stall limit counts from here, so waiting for the connection is included.
        lastMove = std::chrono::steady_clock::now();
        // Progress callbacks are off by default; 0 turns them on, and without it Progress would
        // not run.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Job::Progress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        // 2 requires the certificate to name the host; the option above checks its chain.
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        const std::string caFile = win::TrustedCaFile();
        // With no file given, libcurl keeps its default certificate store.
        if (!caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
        // libcurl also unpacks the answer, so the body and its size limit are in unpacked bytes.
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");
        if (!request->referer.empty()) curl_easy_setopt(easy, CURLOPT_REFERER, request->referer.c_str());
        if (!request->userAgent.empty())
            curl_easy_setopt(easy, CURLOPT_USERAGENT, request->userAgent.c_str());
        if (headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
        return true;
    }

    // Calls the description back: with the body of a 2xx answer, else without a body.
    void Finish(CURLcode rc) {
        // Stays 0 when no answer arrived or no handle could be made.
        long status = 0;
        if (easy) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        const bool ok = rc == CURLE_OK && status >= 200 && status < 300;
        if (!ok) {
            std::string line =
                std::string("[VeskDataMgr] ") + MethodName(method) + " " + RedactUrl(request->url);
            if (rc != CURLE_OK) {
                line += " failed: ";
                line += curl_easy_strerror(rc);
            } else {
                line += " answered " + std::to_string(status);
            }
            win::OutputDebugStringA(line.c_str());
        }
        // Bytes received before a failure are not passed on. A 2xx answer with an empty body still
        // gives a non-null pointer, with length 0.
        DeliverAnswer(request, ok ? &body : nullptr);
    }
};

// The mutex guards the queue and the stop flag, and the engine's thread member too. The count is
// atomic, so Pending reads it without the lock.
struct TransferEngine::Shared {
    std::mutex m;
    std::deque<std::unique_ptr<Job>> incoming;
    bool stopping = false;
    CURLM* multi = nullptr;
    std::atomic<size_t> pending{0};
};

// The text belongs to the caller and is meant for the duration of the callback. Exceptions end
// here, because one leaving the worker's thread function would terminate the process.
void DeliverAnswer(const std::shared_ptr<ParamReqInfo>& request, const std::string* body) {
    if (!request || !request->callback) return;
    try {
        if (body) {
            request->callback(request, body->c_str(), static_cast<unsigned>(body->size()));
        } else {
            request->callback(request, nullptr, 0);
        }
    } catch (...) {
        win::OutputDebugStringA("[VeskDataMgr] a result callback threw");
    }
}

TransferEngine::TransferEngine() : shared_(std::make_shared<Shared>()) {
    GlobalInit();
    shared_->multi = curl_multi_init();
}

TransferEngine::~TransferEngine() {
    Shutdown();
    // Comes after Shutdown, since the worker's loop uses this handle until it is joined.
    if (shared_->multi) curl_multi_cleanup(shared_->multi);
}

bool TransferEngine::Submit(std::shared_ptr<ParamReqInfo> request, Method method,
                            const DataMgrTransferSettings& settings) {
    if (!request || !shared_->multi) return false;
    auto job = std::make_unique<Job>();
    job->request = std::move(request);
    job->method = method;
    job->settings = settings;
    {
        std::lock_guard<std::mutex> lock(shared_->m);
        // A refused request is not called back; false is the caller's notice.
        if (shared_->stopping) return false;
        shared_->incoming.push_back(std::move(job));
        // Counted before the lock is released, so the worker cannot finish the job and count it
        // off first.
        ++shared_->pending;
        // The first accepted job starts the worker; an engine without jobs has no thread.
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    // The worker may be waiting for up to a minute. A wakeup sent before it waits still makes its
    // next poll return at once.
    curl_multi_wakeup(shared_->multi);
    return true;
}

void TransferEngine::Perform(std::shared_ptr<ParamReqInfo> request, Method method,
                             const DataMgrTransferSettings& settings) {
    if (!request) return;
    GlobalInit();
    // The job lives on this stack and bypasses the queue, the count and Shutdown. The callback has
    // run by the time Perform returns.
    Job job;
    job.request = std::move(request);
    job.method = method;
    job.settings = settings;
    if (!job.Prepare()) {
        job.Finish(CURLE_FAILED_INIT);
        return;
    }
    job.Finish(curl_easy_perform(job.easy));
}

size_t TransferEngine::Pending() const {
    return shared_->pending.load();
}

void TransferEngine::Shutdown() {
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(shared_->m);
        shared_->stopping = true;
        // Called from a callback on the engine's own thread: the loop ends after it returns.
        if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) return;
        // Moved out under the lock, so a repeated call finds no thread to join. Joining waits
        // until the lock is free, because the loop takes it too.
        worker = std::move(thread_);
    }
    if (shared_->multi) curl_multi_wakeup(shared_->multi);
    if (worker.joinable()) worker.join();
    std::deque<std::unique_ptr<Job>> dropped;
    {
        std::lock_guard<std::mutex> lock(shared_->m);
        // Jobs the worker never picked up are taken off the queue and destroyed without a
        // callback.
        dropped.swap(shared_->incoming);
    }
    shared_->pending -= dropped.size();
}

void TransferEngine::Run() {
    CURLM* multi = shared_->multi;
    std::map<CURL*, std::unique_ptr<Job>> active;
    for (;;) {
        std::deque<std::unique_ptr<Job>> fresh;
        {
            std::lock_guard<std::mutex> lock(shared_->m);
            // Checked on every round, so stopping does not wait for running transfers to finish.
            if (shared_->stopping) break;
            // Taking the whole queue at once keeps preparation and callbacks outside the lock.
            fresh.swap(shared_->incoming);
        }
        for (auto& job : fresh) {
            if (!job->Prepare()) {
                // Counted off after the answer is delivered: once the count is 0, every answer
                // has reached its callback.
                job->Finish(CURLE_FAILED_INIT);
                --shared_->pending;
                continue;
            }
            curl_multi_add_handle(multi, job->easy);
            CURL* easy = job->easy;
            // The map keeps the job alive and finds it again by handle when libcurl reports
            // completion.
            active[easy] = std::move(job);
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            // Copied now, because the message becomes invalid once the handle is removed.
            const CURLcode rc = msg->data.result;
            auto it = active.find(easy);
            if (it == active.end()) continue;
            std::unique_ptr<Job> job = std::move(it->second);
            active.erase(it);
            curl_multi_remove_handle(multi, easy);
            // The callback runs on this thread, so a slow one delays the other transfers.
            job->Finish(rc);
            job.reset();
            --shared_->pending;
        }
        long wait = 60000;
        if (!active.empty()) {
            long suggested = -1;
            curl_multi_timeout(multi, &suggested);
            // -1 means libcurl has no timer set. The wait is capped at a second: 20 stays 20, and
            // 5000 becomes 1000.
            wait = suggested < 0 ? 1000 : std::min(suggested, 1000L);
        }
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait), nullptr);
    }
    // Handles leave the multi handle before their jobs clean them up. These requests get no
    // callback, and they are counted off while the map still knows its size.
    for (auto& [easy, job] : active) curl_multi_remove_handle(multi, easy);
    shared_->pending -= active.size();
    active.clear();
}

}  // namespace datamgr_detail
