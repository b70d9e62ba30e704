// PC advert: 50060 and 50061 carry no parameters; the display flag also synchronously.
#include <string>

#include "common/text.h"
#include "datacom/services/pcadv.h"
#include "station/host/family_requests.h"

namespace {

// Describes two advert replies, both requested without parameters, so their table rows have no
// builder. The display reply is offered twice, in the packaged table and in the synchronous one,
// and this function prints it for both. A change to its text therefore shows in both paths.
std::string DescribeDisplay(const QZPcAdvDisplayResponse& data) {
    if (!data.info) return "info=none";
    return "displayFlag=" + std::to_string(data.info->displayFlag) +
           " displayUrl=" + WideToUtf8(data.info->displayUrl);
}

// Shared by adverts and icons, which both have id, title and jumpUrl. An empty list gives an empty
// string.
template <class Entry>
std::string DescribeEntries(const std::vector<Entry>& entries) {
    std::string out;
    for (const Entry& e : entries)
        out += " [" + std::to_string(e.id) + " " + WideToUtf8(e.title) + " " + WideToUtf8(e.jumpUrl) + "]";
    return out;
}

// Each count comes before its own entries, so the two lists can be told apart in one line.
std::string DescribeTop(const QZPcTopAdvResponse& data) {
    if (!data.info) return "info=none";
    return "ads=" + std::to_string(data.info->adList.size()) + DescribeEntries(data.info->adList) +
           " icons=" + std::to_string(data.info->iconList.size()) + DescribeEntries(data.info->iconList);
}

}  // namespace

std::vector<FamilyRequest> PcAdvRequests() {
    return {
        {REQ_PCADV_GETDISPLAY, "pcadv/getDisplay", nullptr, DescribePackaged(&DescribeDisplay)},
        {REQ_PCADV_TOPMARKETENTRYLIST, "pcadv/topMarketEntryList", nullptr, DescribePackaged(&DescribeTop)},
    };
}

std::vector<FamilySync> PcAdvSyncRequests() {
    return {MakeFamilySync<QZPcAdvDisplayRequest, QZPcAdvDisplayResponse>("QZPcAdvDisplayRequest",
                                                                          &DescribeDisplay)};
}
