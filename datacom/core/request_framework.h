// The road of every request of the data component.
//
// Asynchronous: a family's handler builds a DataComRequest<Req,Resp> from the host's
// QzRequest, fills URL and parameters or a body and submits it through the data manager; the
// answer is parsed into a Resp inside a CPackager<Resp>, whose handle is posted to the asking
// window (or, for plain responses, a number). Synchronous: a named request answered in place
// in a QZPostStruct<Req,Resp>.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include <json/reader.h>
#include <json/value.h>

#include "common/component_base.h"
#include "datacom/core/business_manager.h"
#include "platform/datamgr/base_data.h"
#include "platform/datamgr/req_info.h"

// Names of ParamReqInfo::signKind values.
enum ReqContentKind : int32_t {
    ReqContent_JsonBody = 3,
    ReqContent_Params = 4,
    ReqContent_InfoCenter = 6,
};

enum DataComCacheMode : int32_t {
    CacheMode_None = 0,
    CacheMode_InternalData = 1,
    CacheMode_UserData = 2,
};

// The parameter record of requests that carry none.
struct QZDataComRequest {
    virtual ~QZDataComRequest() = default;
};

// The response of requests whose answer is only a code.
struct QZDataComResponse {
    virtual ~QZDataComResponse() = default;
    int32_t code = 0;
};

// The packaged result a window receives: one Resp, freed with the last reference.
template <class Resp>
class CPackager : public CUnknown {
public:
    Resp data{};
};

// The message of a synchronous named request.
template <class Req, class Resp>
struct QZPostStruct : public QZAsyncMessage {
    Req* request = nullptr;  // the asker's record; null means no request
    std::shared_ptr<Resp> response;
    bool result = false;
};

// Hand the description to the data manager's transfers; nothing happens without one.
void SendGetRequest(std::shared_ptr<ParamReqInfo> request);
void SendGetRequestSync(std::shared_ptr<ParamReqInfo> request);
void SendPostRequest(std::shared_ptr<ParamReqInfo> request);
void SendPostInfoCenter(std::shared_ptr<ParamReqInfo> request);

// Posts (message id, request id, value) to the description's window; false when nothing was
// posted (no description, no data manager, the window gone).
bool NotifyRequester(std::shared_ptr<ReqInfo> description, win::LPARAM value);
// Makes a handle of the packaged result and posts it; the handle is released again when it
// cannot be delivered, so the packager then lives only through its creator's reference.
bool NotifyPackagedResult(std::shared_ptr<ReqInfo> description, CUnknown* packaged);

namespace datacom_detail {

// The answer's text: up to its first NUL, never past its length.
bool ParseBody(const char* body, unsigned length, Json::Value& root);
void CacheBody(DataComCacheMode mode, const std::wstring& key, const char* body, unsigned length);
bool RegistryActive();

template <class Object>
struct ReleaseOnExit {
    Object* object;
    ~ReleaseOnExit() {
        if (object) object->Release();
    }
};

}  // namespace datacom_detail

template <class Req, class Resp>
class DataComRequest : public ParamReqInfo {
public:
    using ParseFunction = std::function<void(std::shared_ptr<Req>&, Resp&, const Json::Value&)>;

    // Kind 0: the window gets a packaged result; 1 and 2: a plain value; others: no answer.
    DataComRequest(ParseFunction parse, QzRequest* request, int kind) : parse_(std::move(parse)) {
        if (!request) return;
        hostData0 = request->hostData0;
        hostData1 = request->hostData1;
        window = request->window;
        hostData2 = request->hostData2;
        hostData3 = request->hostData3;
        requestId = static_cast<uint32_t>(request->requestId);
        messageId = request->messageId;
        request_ = request->params ? std::make_shared<Req>(*static_cast<const Req*>(request->params))
                                   : std::make_shared<Req>();
        if (kind == 0) {
            callback = [this](std::shared_ptr<ReqInfo> d, const char* body, unsigned length) {
                OnPackagedResponse(std::move(d), body, length);
            };
        } else if (kind == 1 || kind == 2) {
            callback = [this](std::shared_ptr<ReqInfo> d, const char* body, unsigned length) {
                OnPlainResponse(std::move(d), body, length);
            };
        }
    }

    void SetCache(DataComCacheMode mode, std::wstring key) {
        cacheMode_ = mode;
        cacheKey_ = std::move(key);
    }
    const std::shared_ptr<Req>& RequestRecord() const { return request_; }

    // Always answers the window (unless the registry has ended): with the Resp as far as the
    // body allowed. Nothing thrown leaves it.
    void OnPackagedResponse(std::shared_ptr<ReqInfo> description, const char* body, unsigned length) {
        if (!description) return;
        try {
            if (!datacom_detail::RegistryActive()) return;
            auto* packager = new (std::nothrow) CPackager<Resp>;
            if (!packager) return;
            packager->AddRef();
            datacom_detail::ReleaseOnExit<CPackager<Resp>> release{packager};
            Fill(packager->data, body, length);
            NotifyPackagedResult(description, packager);
        } catch (...) {
        }
    }

    // The value posted is the result code when Resp is QZDataComResponse, else 0.
    void OnPlainResponse(std::shared_ptr<ReqInfo> description, const char* body, unsigned length) {
        if (!description) return;
        try {
            if (!datacom_detail::RegistryActive()) return;
            Resp resp{};
            Fill(resp, body, length);
            win::LPARAM value = 0;
            if constexpr (std::is_same_v<Resp, QZDataComResponse>) value = resp.code;
            NotifyRequester(description, value);
        } catch (...) {
        }
    }

private:
    // Caches the raw body, parses it and runs the parse function; a failure anywhere leaves
    // what was filled so far.
    void Fill(Resp& resp, const char* body, unsigned length) {
        if (!body || length == 0) return;
        try {
            datacom_detail::CacheBody(cacheMode_, cacheKey_, body, length);
            Json::Value root;
            if (!datacom_detail::ParseBody(body, length, root)) return;
            if (!parse_) throw std::bad_function_call();
            std::shared_ptr<Req> record = request_;
            parse_(record, resp, root);
        } catch (...) {
        }
    }

    std::shared_ptr<Req> request_;
    ParseFunction parse_;
    DataComCacheMode cacheMode_ = CacheMode_None;
    std::wstring cacheKey_;
};

// The function the data manager calls for a synchronous named request: it refuses a null
// message, a message of another record type and a null request (changing nothing), else puts
// a new Resp into the message, lets `fill` answer and stores the answer in the message.
template <class Req, class Resp>
SyncNotification MakeSyncHandler(std::function<bool(Req&, Resp&)> fill) {
    return [fill = std::move(fill)](std::shared_ptr<QZAsyncMessage> message) -> bool {
        auto* post = dynamic_cast<QZPostStruct<Req, Resp>*>(message.get());
        if (!post || !post->request) return false;
        try {
            post->response = std::make_shared<Resp>();
            post->result = fill && fill(*post->request, *post->response);
        } catch (...) {
            post->result = false;
        }
        return post->result;
    };
}

// A family manager's parse member for the records of one request.
template <class Mgr, class Req, class Resp>
using ParseMember = void (Mgr::*)(std::shared_ptr<Req>&, Resp&, const Json::Value&);

// The request of every family handler: the host's QzRequest answered through the manager's
// parse member, addressed by the URL table's `group` and `key`.
template <class Req, class Resp, class Mgr>
std::shared_ptr<DataComRequest<Req, Resp>> NewFamilyRequest(Mgr* manager, ParseMember<Mgr, Req, Resp> parse,
                                                            QzRequest* request, const char* group,
                                                            const char* key, int kind = 0) {
    auto req = std::make_shared<DataComRequest<Req, Resp>>(
        [manager, parse](std::shared_ptr<Req>& record, Resp& response, const Json::Value& root) {
            (manager->*parse)(record, response, root);
        },
        request, kind);
    req->url = QZSingleton<QZBusinessManager>::GetInstance()->GetUrl(group, key);
    return req;
}

// The first steps of a parse member whose response holds `info` (and maybe `request`): the
// response keeps the request record and, when the root is an object, a new info record; null
// when the root is not an object.
template <class Req, class Resp>
auto StartInfo(std::shared_ptr<Req>& request, Resp& response, const Json::Value& root) {
    if constexpr (requires { response.request; }) response.request = request;
    using Info = typename decltype(response.info)::element_type;
    if (!root.isObject()) return static_cast<Info*>(nullptr);
    response.info = std::make_shared<Info>();
    return response.info.get();
}
// The same for an answer that carries its record in the object under `member`: the info record
// is made only when the root is an object whose `member` is an object; that member, or null.
template <class Req, class Resp>
const Json::Value* StartInfo(std::shared_ptr<Req>& request, Resp& response, const Json::Value& root,
                             const char* member) {
    if constexpr (requires { response.request; }) response.request = request;
    if (!root.isObject()) return nullptr;
    const Json::Value& data = root[member];
    if (!data.isObject()) return nullptr;
    response.info = std::make_shared<typename decltype(response.info)::element_type>();
    return &data;
}

// Handlers of requests that only a logged-in user may send.
inline bool UserLoggedIn() {
    return !QZBaseData::GetUserID().empty();
}
