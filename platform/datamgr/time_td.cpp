/*
 * Converts between seconds since 1970 and text through a small format language of literals and
 * "%d" fields. Reading and writing share one field parser, so both accept the same formats, and
 * fields are taken by position from year to second. One reserved value marks the absence of a
 * time. Reading sets that value first and overwrites it after the text, the ranges and the
 * calendar conversion have all passed.
 */
#include "platform/datamgr/time_td.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <ctime>

#include "platform/win/clock.h"

namespace {

// The smallest 64-bit value stands for no time, which leaves 0 and negative seconds usable as real
// times.
constexpr int64_t kNoTime = INT64_MIN;
constexpr int kFields = 6;  // year, month, day, hour, minute, second

struct FieldSpec {
    bool zeroPad = false;
    int width = 0;
};

// At `format` (just after a '%'): reads "[0][width]d". Returns the length read, or 0.
size_t ReadSpec(const char* format, FieldSpec* spec) {
    size_t i = 0;
    if (format[i] == '0') {
        spec->zeroPad = true;
        ++i;
    }
    // The limit stops the width after three digits at most, so it cannot overflow. For "04d" the
    // result is zero padding, width 4 and length 3.
    while (std::isdigit(static_cast<unsigned char>(format[i])) && spec->width < 100)
        spec->width = spec->width * 10 + (format[i++] - '0');
    return format[i] == 'd' ? i + 1 : 0;
}

// Reads the text's fields as the format lays them out; false when it does not match.
bool Scan(const char* text, const char* format, int fields[kFields]) {
    int n = 0;
    while (*format) {
        if (*format == '%' && format[1] == '%') {
            if (*text != '%') return false;
            format += 2;
            ++text;
            continue;
        }
        FieldSpec spec;
        size_t specLength = *format == '%' ? ReadSpec(format + 1, &spec) : 0;
        // A '%' that starts no valid field is matched as an ordinary character.
        if (specLength == 0) {
            if (*text != *format) return false;
            ++format;
            ++text;
            continue;
        }
        format += 1 + specLength;
        bool negative = false;
        if (*text == '-' || *text == '+') negative = *text++ == '-';
        int digits = 0;
        int64_t v = 0;
        // The width splits run-together digits: "20240102" with "%04d%02d%02d" gives 2024, 1, 2.
        // The bound on v ends a field after six significant digits, so the value fits an int.
        while (std::isdigit(static_cast<unsigned char>(*text)) && (spec.width == 0 || digits < spec.width) &&
               v < 100000) {
            v = v * 10 + (*text++ - '0');
            ++digits;
        }
        if (digits == 0) return false;
        // Fields beyond the sixth must still match digits, but their values are dropped.
        if (n < kFields) fields[n++] = static_cast<int>(negative ? -v : v);
    }
    // The format is used up; text left over is accepted.
    return true;
}

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysIn(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month indexes the table, so callers must have checked that it is 1 to 12.
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

}  // namespace

QZTimeTD::QZTimeTD() {
    Set(kNoTime);
}
QZTimeTD::QZTimeTD(int64_t seconds) {
    Set(seconds);
}
QZTimeTD::QZTimeTD(const QZTimeTD& other) {
    std::memcpy(raw_, other.raw_, sizeof raw_);
}

QZTimeTD& QZTimeTD::operator=(const QZTimeTD& other) {
    // memmove also allows assigning an object to itself.
    std::memmove(raw_, other.raw_, sizeof raw_);
    return *this;
}

QZTimeTD QZTimeTD::GetTickCount() {
    return QZTimeTD(win::Time());
}

void QZTimeTD::Reset(int64_t seconds) {
    Set(seconds);
}

void QZTimeTD::Reset(const char* text, const char* format, TIMETD_TYPE type) {
    Set(kNoTime);
    if (!text || !format || !*text) return;
    // Fields the format leaves out mean 1 January, midnight. The year has no usable default: 0
    // fails the range check.
    int f[kFields] = {0, 1, 1, 0, 0, 0};
    if (!Scan(text, format, f)) return;
    const int year = f[0], month = f[1], day = f[2], hour = f[3], minute = f[4], second = f[5];
    // The month is tested before DaysIn uses it, so the order of these conditions matters.
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysIn(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Lets mktime decide whether daylight saving time applies to a local text.
    tm.tm_isdst = -1;
    const time_t t = type == TIMETD_UTC ? timegm(&tm) : mktime(&tm);
    // -1 signals failure but is also the last second before 1970, which local time may place in
    // either year.
    if (t == static_cast<time_t>(-1) && !(year == 1969 || year == 1970)) return;
    Set(static_cast<int64_t>(t));
}

bool QZTimeTD::isValid() const {
    return Get() != kNoTime;
}

int64_t QZTimeTD::toTimeStamp() const {
    return isValid() ? Get() : 0;
}

unsigned QZTimeTD::toDate() const {
    std::tm tm{};
    if (!isValid() || !win::LocalTime(Get(), &tm)) return 0;
    return static_cast<unsigned>((tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday);
}

std::string QZTimeTD::toDate(const char* format, const std::string& second) const {
    std::tm tm{};
    if (!isValid() || !format || !win::LocalTime(Get(), &tm)) return std::string();
    // The same order as Scan fills, so one format serves both directions.
    const int f[kFields] = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    std::string out;
    int n = 0;
    while (*format) {
        if (*format == '%' && format[1] == '%') {
            out += '%';
            format += 2;
            continue;
        }
        FieldSpec spec;
        size_t specLength = *format == '%' ? ReadSpec(format + 1, &spec) : 0;
        if (specLength == 0) {
            out += *format++;
            continue;
        }
        format += 1 + specLength;
        std::string digits = std::to_string(n < kFields ? f[n] : 0);
        ++n;
        // With 3, "%02d" writes "03" and "%2d" writes " 3"; longer numbers are not cut.
        if (static_cast<int>(digits.size()) < spec.width)
            digits.insert(0, spec.width - digits.size(), spec.zeroPad ? '0' : ' ');
        out += digits;
    }
    return out + second;
}

bool QZTimeTD::operator==(const QZTimeTD& other) const {
    return Get() == other.Get();
}

int64_t QZTimeTD::Get() const {
    int64_t v;
    // The bytes may sit at an unaligned address, so they are copied instead of read through an
    // int64_t pointer.
    std::memcpy(&v, raw_, sizeof v);
    return v;
}

void QZTimeTD::Set(int64_t seconds) {
    std::memcpy(raw_, &seconds, sizeof seconds);
}
