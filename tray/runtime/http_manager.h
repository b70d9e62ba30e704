// The HTTP dispatcher: turns one request description into one signed transfer on the calling
// thread and hands the answer to the description's callback.
//
// Sign kinds: 1 and 2 sign the sorted parameter values (secrets "sign" and "signv1" of
// [urldata]), 3 signs a POST's body ("signv1"), 4 is kind 1 with the user name and channel,
// 6 sends "charset" and "Content-Md5"; any other kind adds no signature headers.
// Content kinds: 0 JSON of string members, 1 JSON of typed members (POST without a
// Content-Type), 2 a form; any other kind sends no body.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ParamReqInfo;
class QZDataCenter;
class WeHttpRequest;
struct WeHttpPublic;
struct WeHttpResponse;

// Pairs stored (value, name), as a request description holds them.
using QZParamList = std::vector<std::pair<std::string, std::string>>;

class QZHttpManager {
public:
    // The hub is not owned and may be null (no URLs, identity or proxy then).
    QZHttpManager(QZDataCenter* dataCenter, std::wstring downloadFolder);
    virtual ~QZHttpManager() = default;
    QZHttpManager(const QZHttpManager&) = delete;
    QZHttpManager& operator=(const QZHttpManager&) = delete;

    // False for a null description, without a call-back. Otherwise the transfer runs, its
    // result and status are recorded in the description, the callback gets the body (also of
    // an error page) or (null, 0) when there was no transfer at all, and the result is true.
    virtual bool Get(std::shared_ptr<ParamReqInfo> info);
    // As Get; the body is built from the parameters when it is empty and kept in the
    // description. The description's extra headers are not sent.
    virtual bool Post(std::shared_ptr<ParamReqInfo> info);
    // The description's body is the target path (UTF-8). The file is replaced only by a
    // complete answer with status 200 (the result); the callback is not called.
    virtual bool Download(std::shared_ptr<ParamReqInfo> info);

    // Nothing for an empty value.
    static void AddHeader(const char* name, const std::string& value,
                          const std::shared_ptr<WeHttpRequest>& request);
    void AddSignHeaders(ParamReqInfo& info, const std::shared_ptr<WeHttpRequest>& request);        // kind 1
    void AddSignV1Headers(ParamReqInfo& info, const std::shared_ptr<WeHttpRequest>& request);      // kind 2
    void AddBodySignHeaders(ParamReqInfo& info, const std::shared_ptr<WeHttpRequest>& request);    // kind 3
    void AddUserSignHeaders(ParamReqInfo& info, const std::shared_ptr<WeHttpRequest>& request);    // kind 4
    void AddContentMd5Headers(ParamReqInfo& info, const std::shared_ptr<WeHttpRequest>& request);  // kind 6
    // The client headers every GET and POST ends with; turns on redirect following.
    void AddCommonHeaders(const std::shared_ptr<WeHttpRequest>& request);
    // The business time limit and the proxy record of the hub.
    std::shared_ptr<WeHttpPublic> MakeHttpPublic() const;
    std::shared_ptr<WeHttpResponse> Perform(std::shared_ptr<WeHttpRequest> request);

private:
    std::string Config(const std::string& section, const std::string& key) const;
    std::string HubText(std::string (QZDataCenter::*getter)() const) const;
    void ResolveUrl(ParamReqInfo& info) const;
    // The header set of the description's sign kind.
    void AddSignatureHeaders(ParamReqInfo& info, const std::shared_ptr<WeHttpRequest>& request);
    void AddSignatureSet(const std::shared_ptr<WeHttpRequest>& request, const std::string& signature,
                         int64_t timestamp, bool withUser);
    // Signs the sorted parameter values with the [urldata] secret of that key.
    void AddParamSignatureSet(ParamReqInfo& info, const std::shared_ptr<WeHttpRequest>& request,
                              const char* secretKey, bool withUser);
    void Finish(const std::shared_ptr<ParamReqInfo>& info, std::shared_ptr<WeHttpRequest> request);

    QZDataCenter* dataCenter = nullptr;
    // Made by the business manager; downloads keep their temporary files beside their target
    // instead, so that the final rename never crosses file systems.
    std::wstring downloadFolder;
};

// Sorts `params` by name in place (byte-wise; equal names keep their order) and digests the
// secret, the values in that order and the decimal timestamp: 32 lower-case hex characters.
std::string MakeParamSignature(QZParamList& params, const std::string& secret, int64_t timestamp);
std::string MakeBodySignature(const std::string& body, const std::string& secret, int64_t timestamp);
// A JSON object of string members (a later name replaces an earlier one), keys ascending,
// compact, with one closing newline.
std::string JsonBodyCompact(const QZParamList& params);
// The same object with each value that parses as JSON stored as what it parses to, compact,
// without a closing newline.
std::string JsonBodyTyped(const QZParamList& params);
// name=value pairs joined by "&", each side form-encoded.
std::string FormBody(const QZParamList& params);
