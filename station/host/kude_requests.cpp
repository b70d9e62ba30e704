// Multi-signal screener: 50015 (none) and 50016 (sortField, sortType, pageNo, pageSize,
// onlyOptional 0 or 1, plateHotMin, plateHotMax, and each signal group as a comma list of codes).
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "common/text.h"
#include "datacom/market/kude.h"
#include "station/host/family_requests.h"

namespace {

// A bound given as a decimal number; left NaN when absent.
bool ArgBound(const RequestArgs& args, const char* name, double& out) {
    const std::string text = ArgText(args, name);
    // An absent argument succeeds and leaves out untouched, while one that is present but empty is
    // refused.
    if (text.empty()) return args.find(name) == args.end();
    char* end = nullptr;
    // strtod sets errno on a range error but doesn't clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // The end pointer must reach the terminator, so "1.5x" fails because parsing stops at the x.
    if (*end != '\0' || errno == ERANGE) return false;
    out = v;
    return true;
}

// Reads the numbers into 64-bit locals first and copies them to the record after the whole chain
// has passed. The two bounds are written straight into the record, which is dropped if a later
// check fails.
std::shared_ptr<void> StockPool(const RequestArgs& args) {
    auto r = std::make_shared<QZKUDEStockPoolRequest>();
    int64_t sortField = 0, sortType = 0, pageNo = 0, pageSize = 0, only = 0;
    // The page limits must be tested before the casts below: 4294967295 passes, but 4294967296
    // would become 0 as a uint32_t.
    if (!ArgInt64(args, "sortField", 0, sortField) || !ArgInt64(args, "sortType", 0, sortType) ||
        !ArgInt64(args, "pageNo", 0, pageNo) || !ArgInt64(args, "pageSize", 0, pageSize) ||
        !ArgInt64(args, "onlyOptional", 0, only) || !ArgBound(args, "plateHotMin", r->plateHotMin) ||
        !ArgBound(args, "plateHotMax", r->plateHotMax) || pageNo < 0 || pageNo > UINT32_MAX || pageSize < 0 ||
        pageSize > UINT32_MAX)
        return nullptr;
    r->sortField = static_cast<int32_t>(sortField);
    r->sortType = static_cast<int32_t>(sortType);
    r->pageNo = static_cast<uint32_t>(pageNo);
    r->pageSize = static_cast<uint32_t>(pageSize);
    r->onlyOptional = only != 0;
    // Pairs an argument name with the vector it fills, so a new signal group needs just one more
    // row here. The pointers refer into the record, which r keeps alive through the loop.
    const std::pair<const char*, std::vector<std::wstring>*> groups[] = {
        {"hongSignal", &r->hongSignal},
        {"kalMir", &r->kalMir},
        {"zhuLiDongXiang", &r->zhuLiDongXiang},
        {"duoKongShort", &r->duoKongShort},
        {"duoKongMiddle", &r->duoKongMiddle}};
    for (const auto& [name, codes] : groups) {
        // The list is converted to wide text before splitting because the record stores wide
        // codes. An absent argument gives an empty list and leaves its vector empty.
        const std::wstring list = Utf8ToUnicode(ArgText(args, name));
        for (size_t start = 0; start < list.size();) {
            // Without min, a last piece with no comma after it would leave npos here, and comma +
            // 1 would wrap to 0 and restart the loop.
            const size_t comma = std::min(list.find(L',', start), list.size());
            if (comma > start) codes->push_back(list.substr(start, comma - start));
            start = comma + 1;
        }
    }
    return r;
}

// Prints the bounds as min..max, where a NaN side shows as none, for example "none..5". The count
// after a group name covers all its options, and the chosen ones are marked in the brackets.
std::string DescribeOptions(const QZKUDEFilterOptionsResponse& data) {
    if (!data.info) return "info=none";
    const QZKUDEFilterOptionsInfo& info = *data.info;
    std::string out = "plateHot=" + NumberText(info.plateHotMin) + ".." + NumberText(info.plateHotMax);
    const std::pair<const char*, const std::vector<QZKUDEFilterOption>*> groups[] = {
        {"hongSignal", &info.hongSignal},
        {"kalMir", &info.kalMir},
        {"zhuLiDongXiang", &info.zhuLiDongXiang},
        {"duoKongShort", &info.duoKongShort},
        {"duoKongMiddle", &info.duoKongMiddle}};
    for (const auto& [name, options] : groups) {
        out += std::string(" ") + name + "=" + std::to_string(options->size());
        for (const QZKUDEFilterOption& o : *options) {
            out += " [" + UnicodeToUtf8(o.code) + " " + UnicodeToUtf8(o.name) + (o.choose ? " chosen" : "") +
                   "]";
        }
    }
    return out;
}

std::string DescribePool(const QZKUDEStockPoolResponse& data) {
    // A null info is reported by itself, since total and stockList both live behind that pointer.
    if (!data.info) return "info=none";
    std::string out = "total=" + std::to_string(data.info->total) +
                      " stocks=" + std::to_string(data.info->stockList.size());
    for (const QZKUDEStockPoolItem& s : data.info->stockList) {
        out += " [" + StockText(s.stock) + " " + UnicodeToUtf8(s.name) + " px=" + NumberText(s.lastPx) +
               " signals=" + std::to_string(s.hongSignalCount) + "]";
    }
    return out;
}

}  // namespace

std::vector<FamilyRequest> KudeRequests() {
    return {
        {REQ_KUDE_FILTEROPTIONS, "kude/filterOptions", nullptr, DescribePackaged(&DescribeOptions)},
        {REQ_KUDE_STOCKPOOL, "kude/stockPool", StockPool, DescribePackaged(&DescribePool)},
    };
}
