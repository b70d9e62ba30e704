// What the station knows of the families' requests: how to build a parameter record from
// "name=value" arguments and how to print a packaged result. A family adds a file
// <family>_requests.cpp with a function returning its entries, listed in family_requests.cpp.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/unknown.h"

using RequestArgs = std::map<std::string, std::string>;

struct FamilyRequest {
    int requestId = 0;
    const char* name = "";
    // The parameter record for the request (null: the request carries none).
    std::function<std::shared_ptr<void>(const RequestArgs&)> makeParams;
    // One line describing the packaged result; empty when it is not this request's type.
    std::function<std::string(win::IUnknown*)> describe;
};

// Null for a request id the station does not know.
const FamilyRequest* FindFamilyRequest(int requestId);

// Arguments of the form name=value; false with the offending argument otherwise.
bool ParseRequestArgs(const std::vector<std::string>& args, RequestArgs& out, std::string* bad);
// The number under `name`, or `fallback` when absent; false when it is not a whole number.
bool ArgInt64(const RequestArgs& args, const std::string& name, int64_t fallback, int64_t& out);

// One line for a notification: message id, request id and the packaged result or the value.
std::string DescribeNotification(uint32_t messageId, uint32_t requestId, long long value,
                                 win::IUnknown* packaged);

// The families' entries.
std::vector<FamilyRequest> RomuRequests();
