// Strategy portfolio information: a course's asset distribution (50064), the new-share issues
// from the information centre (50065) and the latest strategy material files (50066).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "datacom/core/business_manager.h"
#include "platform/datamgr/json_parse_utils.h"
#include "platform/datamgr/time_td.h"

// In the tests a request without a record still sends courseNo, as an empty parameter.
struct QZHOTAGetAssetDistributionRequest {
    std::string courseNo;
};
struct QZHOTAFinanceIPORequest {
    // Goes out as a member of a JSON body. The default 1 is what is sent when the caller passes no
    // record, while a given value such as -2 is sent unchanged.
    int32_t Tp = 1;
};
struct QZHOTAStrategyLatestRequest {
    // Sent as a query parameter beside two fixed material parameters; 1 stands in when there is no
    // record.
    int32_t contentType = 1;
};

struct QZHOTAIndustryItem {
    int32_t sortNum = 0;
    std::string plateCode;
    std::wstring plateName;
    // The missing marker keeps an absent ratio apart from a real 0, so test for it before doing
    // arithmetic.
    double ratio = QZJsonParseUtils::kMissingDouble;
};

// The scalar fields come from the "asset" object of the answer and industry from the list beside
// it, so either half can be filled while the other keeps its defaults.
struct QZHOTAGetAssetDistributionInfo {
    std::string planCode;
    double totalHold = QZJsonParseUtils::kMissingDouble;
    double stockRatio = QZJsonParseUtils::kMissingDouble;
    double etfRatio = QZJsonParseUtils::kMissingDouble;
    double ipoRatio = QZJsonParseUtils::kMissingDouble;
    double generalRatio = QZJsonParseUtils::kMissingDouble;
    bool hasAssetConfig = false;
    std::vector<QZHOTAIndustryItem> industry;
};

// One new-share issue; dates are given in seconds.
struct QZHOTAIPOItem {
    std::string CompanyCode;
    std::wstring CompanyName;
    QZTimeTD OnlineStartDate;
    QZTimeTD OnlineEndDate;
    std::wstring Sponsor;
    double IssuePrice = QZJsonParseUtils::kMissingDouble;
    double IssuePriceMax = QZJsonParseUtils::kMissingDouble;
    double IssuePriceMin = QZJsonParseUtils::kMissingDouble;
    double IssuePE = QZJsonParseUtils::kMissingDouble;
    std::wstring Industry;
    double IndustryPE = QZJsonParseUtils::kMissingDouble;
    QZTimeTD LotRatePubDate;
    QZTimeTD ListDate;
    std::wstring Tag;
    int32_t TagNum = 0;
    std::string ProspectusURL;
    std::string Exch;
    int32_t MarketID = 0;
    double LotRateOnline = QZJsonParseUtils::kMissingDouble;
};

struct QZHOTAFinanceIPOInfo {
    std::vector<QZHOTAIPOItem> data;
    // Stays 0 when the answer has no "Expire" member.
    int64_t expire = 0;
};

// The name is converted to wide text but the content keeps its UTF-8 bytes, so the two need
// different handling on display.
struct QZHOTAFileItem {
    std::wstring fileName;
    std::string fileContent;  // UTF-8
};

struct QZHOTAStrategyLatestInfo {
    std::vector<QZHOTAFileItem> files;
};

// A null info means the answer had no usable data; code and message are still set, as with code -3
// and an empty array as data.
struct QZHOTAGetAssetDistributionResponse {
    std::shared_ptr<QZHOTAGetAssetDistributionRequest> request;
    int32_t code = 0;
    std::wstring message;
    std::shared_ptr<QZHOTAGetAssetDistributionInfo> info;
};
struct QZHOTAFinanceIPOResponse {
    std::shared_ptr<QZHOTAFinanceIPORequest> request;
    int32_t code = 0;
    std::wstring message;
    std::shared_ptr<QZHOTAFinanceIPOInfo> info;
};
struct QZHOTAStrategyLatestResponse {
    std::shared_ptr<QZHOTAStrategyLatestRequest> request;
    int32_t code = 0;
    std::wstring message;
    std::shared_ptr<QZHOTAStrategyLatestInfo> info;
};

// Each On method sends one kind of request, and the Parse method of the same name turns its answer
// into the response record. The list parsers at the end fill the nested vectors.
class QZHOTAMgr : public QZBusinessObject {
public:
    void Init() override;
    void UnInit() override {}

    void OnAssetDistributionRequest(QzRequest* request);
    void OnFinanceIPORequest(QzRequest* request);
    void OnStrategyLatestRequest(QzRequest* request);

    void ParseAssetDistribution(std::shared_ptr<QZHOTAGetAssetDistributionRequest>& request,
                                QZHOTAGetAssetDistributionResponse& response, const Json::Value& root);
    // Reads the capitalised members "Code", "Msg", "Data" and "Expire"; lower-case twins in the
    // same answer are ignored.
    void ParseFinanceIPO(std::shared_ptr<QZHOTAFinanceIPORequest>& request,
                         QZHOTAFinanceIPOResponse& response, const Json::Value& root);
    // The answer nests files in groups, and the result is one flat list in the order of the
    // answer.
    void ParseStrategyLatest(std::shared_ptr<QZHOTAStrategyLatestRequest>& request,
                             QZHOTAStrategyLatestResponse& response, const Json::Value& root);

    void ParseIndustryList(const Json::Value& value, std::vector<QZHOTAIndustryItem>& out);
    void ParseIPOList(const Json::Value& value, QZHOTAFinanceIPOInfo& out);
    void ParseFileList(const Json::Value& value, std::vector<QZHOTAFileItem>& out);
};
