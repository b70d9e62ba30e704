// Column menus: 50030 and 50040 carry no parameters; the menu tree also synchronously.
#include <string>

#include "common/text.h"
#include "datacom/services/column.h"
#include "station/host/family_requests.h"

namespace {

// The jump address is already a narrow string and is appended as it is, while the two wide fields
// go through WideToUtf8.
std::string DescribeBars(const RspLiveStreamBarData& data) {
    std::string out = "items=" + std::to_string(data.items.size());
    for (const RspLiveStreamBarItem& item : data.items)
        out += " [" + WideToUtf8(item.relName) + " " + item.jumpUrl + " " + WideToUtf8(item.loginParam) + "]";
    return out;
}

// code:showName, the children in braces.
std::string DescribeNodes(const std::vector<std::shared_ptr<QZColumnDyna>>& nodes) {
    std::string out;
    for (const auto& node : nodes) {
        out += " " + WideToUtf8(node->menuCode) + ":" + WideToUtf8(node->showName);
        // Recursion prints the subtree right after its parent, and a leaf gets no braces. A node
        // a:A with one child b:B gives " a:A { b:B }". Entries must be non-null, as they are
        // dereferenced directly.
        if (!node->children.empty()) out += " {" + DescribeNodes(node->children) + " }";
    }
    return out;
}

// The count covers top-level menus only, not their descendants.
std::string DescribeTree(const QZColumnDynaResponse& data) {
    return "menus=" + std::to_string(data.menus.size()) + DescribeNodes(data.menus);
}

}  // namespace

std::vector<FamilyRequest> ColumnRequests() {
    return {
        {REQ_COLUMN_COLUMNINFO, "column/columnInfo", nullptr, DescribePackaged(&DescribeBars)},
        {REQ_COLUMN_COLUMNDYNA, "column/columndyna", nullptr, DescribePackaged(&DescribeTree)},
    };
}

// Uses the same printer as the packaged menu request, so both routes give the same text for the
// same tree.
std::vector<FamilySync> ColumnSyncRequests() {
    return {MakeFamilySync<QZColumnDynaRequest, QZColumnDynaResponse>("QZColumnDynaRequest", &DescribeTree)};
}
