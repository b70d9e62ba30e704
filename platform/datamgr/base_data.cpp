/*
 * Holds one process-wide record of user and product facts plus two keyed byte stores, and offers
 * market-name conversion and decimal rounding. The public getters and setters reach the record
 * through small helpers that take a pointer to the member wanted, and one mutex covers all of it.
 * The conversions and the rounding share no state and take no lock.
 */
#include "platform/datamgr/base_data.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <mutex>

namespace {

struct BaseFacts {
    // Guards every other member. It is not recursive, so code holding it must not call Read,
    // Write, Store or Load.
    std::mutex m;
    std::string userId;
    std::string token;
    std::string version;
    std::string productId;
    bool mevo = false;
    std::map<std::wstring, std::string> internalData;
    std::map<std::wstring, std::string> userData;
};

// Created on first use and never deleted, so calls made during process shutdown still find a live
// object.
BaseFacts& Facts() {
    static BaseFacts* facts = new BaseFacts;  // read by plug-ins until the process ends
    return *facts;
}

// Returns a copy made under the lock, so later writes do not affect it. Each call locks
// separately: a user id and token read one after the other are not a single snapshot.
std::string Read(std::string BaseFacts::*field) {
    std::lock_guard<std::mutex> lock(Facts().m);
    return Facts().*field;
}

void Write(std::string BaseFacts::*field, const std::string& value) {
    std::lock_guard<std::mutex> lock(Facts().m);
    Facts().*field = value;
}

// The explicit length keeps embedded zero bytes. Null `bytes` stores an empty entry whatever the
// length says.
void Store(std::map<std::wstring, std::string> BaseFacts::*store, const std::wstring& key, const char* bytes,
           unsigned length) {
    std::lock_guard<std::mutex> lock(Facts().m);
    (Facts().*store)[key] = bytes ? std::string(bytes, length) : std::string();
}

// Replaces `out` in either case, so a missing key and an empty entry look the same to the caller.
void Load(std::map<std::wstring, std::string> BaseFacts::*store, const std::wstring& key, std::string& out) {
    std::lock_guard<std::mutex> lock(Facts().m);
    auto& map = Facts().*store;
    auto it = map.find(key);
    out = it == map.end() ? std::string() : it->second;
}

}  // namespace

std::string QZBaseData::GetUserID() {
    return Read(&BaseFacts::userId);
}
std::string QZBaseData::GetUserToken() {
    return Read(&BaseFacts::token);
}
std::string QZBaseData::GetVersion() {
    return Read(&BaseFacts::version);
}
std::string QZBaseData::GetSysProductID() {
    return Read(&BaseFacts::productId);
}
bool QZBaseData::IsMEVO() {
    std::lock_guard<std::mutex> lock(Facts().m);
    return Facts().mevo;
}
void QZBaseData::SetUserID(const std::string& id) {
    Write(&BaseFacts::userId, id);
}
void QZBaseData::SetUserToken(const std::string& token) {
    Write(&BaseFacts::token, token);
}
void QZBaseData::SetVersion(const std::string& version) {
    Write(&BaseFacts::version, version);
}
void QZBaseData::SetSysProductID(const std::string& id) {
    Write(&BaseFacts::productId, id);
}
void QZBaseData::SetMEVO(bool on) {
    std::lock_guard<std::mutex> lock(Facts().m);
    Facts().mevo = on;
}

unsigned QZBaseDataConvert::ConvertMarketNameToCode(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (lower == "sz") return 0;
    if (lower == "sh") return 1;
    if (lower == "bj") return 3;
    // 255 is no market's code, and ConvertCodeToMarketName turns it back into an empty name.
    return 255;
}

std::string QZBaseDataConvert::ConvertCodeToMarketName(unsigned market) {
    switch (market) {
        case 0:
            return "sz";
        case 1:
            return "sh";
        case 3:
            return "bj";
        default:
            return std::string();
    }
}

std::string QZBaseDataConvert::LocalToHttpMarket(unsigned market, const std::string&) {
    std::string name = ConvertCodeToMarketName(market);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    return name;
}

void CDataComFun::SetInternalData(const std::wstring& key, const char* bytes, unsigned length) {
    Store(&BaseFacts::internalData, key, bytes, length);
}

void CDataComFun::SetUserData(const std::wstring& key, const char* bytes, unsigned length) {
    Store(&BaseFacts::userData, key, bytes, length);
}

void CDataComFun::GetInternalData(const std::wstring& key, std::string& out) {
    Load(&BaseFacts::internalData, key, out);
}

void CDataComFun::GetUserData(const std::wstring& key, std::string& out) {
    Load(&BaseFacts::userData, key, out);
}

// Works in double and nudges the scaled value away from zero by one ten-millionth of itself before
// rounding. For 2.675f and 2 digits, 267.499995 becomes about 267.50002, rounds to 268 and returns
// 2.68. Negative values mirror this.
float CDataComFun::SiSheWuRuFloatValue(float value, int digits) {
    digits = std::clamp(digits, 0, 9);
    const double scale = std::pow(10.0, digits);
    double x = static_cast<double>(value) * scale;
    // A float holds about seven digits: 2.675f is 2.67499995..., which is meant as 2.675.
    x += std::copysign(std::abs(x) * 1e-7, x);
    return static_cast<float>(std::round(x) / scale);
}
