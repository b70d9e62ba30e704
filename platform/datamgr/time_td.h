// A point in time held by value in records: seconds since 1970 in 8 bytes without alignment
// needs, or no time at all.
#pragma once

#include <cstdint>
#include <string>

#include "platform/datamgr/datamgr_api.h"

enum TIMETD_TYPE : int32_t {
    TIMETD_LOCAL = 0,  // the text is local time
    TIMETD_UTC = 1,    // the text is universal time
};

class VESK_DATAMGR_API QZTimeTD {
public:
    QZTimeTD();  // no time: isValid() is false
    explicit QZTimeTD(int64_t seconds);
    QZTimeTD(const QZTimeTD& other);
    QZTimeTD& operator=(const QZTimeTD& other);

    // Now, from the platform's clock.
    static QZTimeTD GetTickCount();

    void Reset(int64_t seconds);
    // Reads `text` with a format made of literal characters and "%d" fields ("%04d-%02d-%02d",
    // "%04d-%02d-%02d %02d:%02d:%02d": year, month, day, hour, minute, second in that order).
    // A text that does not match, or names no real date, leaves no time.
    void Reset(const char* text, const char* format, TIMETD_TYPE type);

    bool isValid() const;
    // Seconds since 1970; 0 for no time.
    int64_t toTimeStamp() const;
    // The local date as yyyymmdd; 0 for no time.
    unsigned toDate() const;
    // The local date and time written with a format of literal characters and "%d" fields
    // (as Reset reads them), followed by `second`; empty for no time.
    std::string toDate(const char* format, const std::string& second) const;

    bool operator==(const QZTimeTD& other) const;

private:
    int64_t Get() const;
    void Set(int64_t seconds);

    unsigned char raw_[8];
};

static_assert(sizeof(QZTimeTD) == 8 && alignof(QZTimeTD) <= 2, "QZTimeTD is embedded in the host's records");
