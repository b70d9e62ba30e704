// Facts of the logged-in user and the product, market names and the data manager's stores,
// as the host's data-manager library provides them. The setters are the host's (and tests').
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/datamgr/datamgr_api.h"

class VESK_DATAMGR_API QZBaseData {
public:
    // An empty user id means no user is logged in.
    static std::string GetUserID();
    static std::string GetUserToken();
    static std::string GetVersion();
    static std::string GetSysProductID();
    // The edition flag.
    static bool IsMEVO();

    static void SetUserID(const std::string& id);
    static void SetUserToken(const std::string& token);
    static void SetVersion(const std::string& version);
    static void SetSysProductID(const std::string& id);
    static void SetMEVO(bool on);
};

class VESK_DATAMGR_API QZBaseDataConvert {
public:
    // "sz" 0, "sh" 1, "bj" 3 (either letter case); any other text 255.
    static unsigned ConvertMarketNameToCode(const std::string& name);
    // The lower-case name of a market code; empty for other codes.
    static std::string ConvertCodeToMarketName(unsigned market);
    // The market as the service's HTTP interfaces name it ("SZ", "SH", "BJ"); empty for other
    // codes. The code does not change it.
    static std::string LocalToHttpMarket(unsigned market, const std::string& code);
};

// Static helpers. The data manager's library holds the data stores and the rounding; the
// classification helpers are the data component's own exports.
class VESK_DATAMGR_API CDataComFun {
public:
    CDataComFun& operator=(const CDataComFun& other);

    // Raw bytes under a wide key; a later store replaces the earlier one.
    static void SetInternalData(const std::wstring& key, const char* bytes, unsigned length);
    static void SetUserData(const std::wstring& key, const char* bytes, unsigned length);
    // A missing entry leaves `out` empty.
    static void GetInternalData(const std::wstring& key, std::string& out);
    static void GetUserData(const std::wstring& key, std::string& out);
    // Rounded half away from zero to `digits` decimals (0 to 9; others are clamped).
    static float SiSheWuRuFloatValue(float value, int digits);

    static bool IsQiQuan(uint8_t type);
    static bool IsZeroValue(double x);
    static bool IsPositive(double x);
    static bool IsNegative(double x);
    static float CalcZhangDie(float a, float b, int digits);
};

// A right of the user. Only `powerTime` is read by the data component.
struct QZUserPowerV2 {
    char key[64] = {};
    char name[64] = {};
    int32_t type = 0;
    int32_t state = 0;
    uint32_t powerTime = 0;  // the right's time, in seconds
    uint32_t reserved = 0;
};
static_assert(offsetof(QZUserPowerV2, powerTime) == 136, "QZUserPowerV2 keeps the host's layout");

enum SELF_GROUP_TYPE : int32_t {
    SELF_GROUP_USER = 0,    // groups the user made
    SELF_GROUP_SYSTEM = 1,  // the default group
};

// One stock of a self-selected group.
struct QZSelfStockEntry {
    uint8_t market = 0;
    uint8_t pad[3] = {};
    char code[32] = {};  // NUL-terminated
    uint32_t addTime = 0;
    double addPrice = 0;
    uint32_t flags = 0;
    uint32_t reserved = 0;
};
static_assert(sizeof(QZSelfStockEntry) == 56 && offsetof(QZSelfStockEntry, market) == 0 &&
                  offsetof(QZSelfStockEntry, code) == 4,
              "self-selected entries keep the host's layout");

// The stocks of one group: `entries` points to `count` entries held by `storage`.
struct QZSelfSSInfo {
    QZSelfStockEntry* entries = nullptr;
    uint32_t count = 0;
    std::vector<QZSelfStockEntry> storage;
};
