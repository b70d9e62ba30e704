// Education navigation: 50031 carries no parameters.
#include <string>

#include "common/text.h"
#include "datacom/services/edu_nav.h"
#include "station/host/family_requests.h"

namespace {

// Code and message lead the line, so an answer without groups still reads "code=0 message=
// groups=0". A group with one item adds " [code:groupName name=url]", and a group without items
// keeps its brackets.
std::string DescribeNavList(const QZEDUNavigationListResponse& data) {
    std::string out = "code=" + std::to_string(data.code) + " message=" + WideToUtf8(data.message) +
                      " groups=" + std::to_string(data.data.size());
    for (const QZEDUNavigationGroup& group : data.data) {
        out += " [" + WideToUtf8(group.code) + ":" + WideToUtf8(group.groupName);
        for (const QZEDUNavigationItem& item : group.items)
            out += " " + WideToUtf8(item.name) + "=" + WideToUtf8(item.url);
        out += "]";
    }
    return out;
}

}  // namespace

// The null maker marks a request without parameters.
std::vector<FamilyRequest> EduNavRequests() {
    return {{REQ_EDUCATION_NAVLIST, "education/navlist", nullptr, DescribePackaged(&DescribeNavList)}};
}
