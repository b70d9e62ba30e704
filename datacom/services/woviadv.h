// Course advert: the course the pop-up advertises (50019, for a logged-in user) and the report
// that the user closed the pop-up (50020), answered with the server's result code as a plain
// value.
#pragma once

#include <memory>
#include <string>

#include <json/value.h>

#include "datacom/core/business_manager.h"
#include "datacom/core/request_framework.h"

struct QZWOVIAdvCloseRequest {
    std::string courseNo;  // empty when the host gave no record
};

struct QZWOVIAdvHome {
    std::string courseNo;
    std::wstring introductionImage;
    std::wstring refId;
    bool type = false;
};

struct QQZWOVIAdvResponse {
    std::shared_ptr<QZWOVIAdvHome> home;  // null until an object answer was read
};

class QZWOVIAdvMgr : public QZBusinessObject {
public:
    void Init() override;
    void UnInit() override {}

    void RequestHome(QzRequest* request);
    void RequestClose(QzRequest* request);
    void ParseHome(std::shared_ptr<QZDataComRequest>& request, QQZWOVIAdvResponse& response,
                   const Json::Value& root);
    void ParseClose(std::shared_ptr<QZWOVIAdvCloseRequest>& request, QZDataComResponse& response,
                    const Json::Value& root);
};
