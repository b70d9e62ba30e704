#include "station/host/family_requests.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

const std::vector<FamilyRequest>& All() {
    static const std::vector<FamilyRequest> all = [] {
        std::vector<FamilyRequest> list;
        for (auto family :
             {&RomuRequests, &ColumnRequests, &EduNavRequests, &WoviAdvRequests, &GavVipRequests,
              &PcAdvRequests, &SelfNoteRequests, &JokuRequests, &KufRequests, &VelkRequests, &HotaRequests,
              &ZirRequests, &FemoRequests, &MolaRequests, &PunoRequests, &BexoRequests, &TukaRequests,
              &NarpRequests, &PixuRequests, &KudeRequests, &MefuRequests}) {
            for (FamilyRequest& r : family()) list.push_back(std::move(r));
        }
        return list;
    }();
    return all;
}

const std::vector<FamilySync>& AllSync() {
    static const std::vector<FamilySync> all = [] {
        std::vector<FamilySync> list;
        for (auto family : {&ColumnSyncRequests, &PcAdvSyncRequests, &VelkSyncRequests, &PunoSyncRequests}) {
            for (FamilySync& s : family()) list.push_back(std::move(s));
        }
        return list;
    }();
    return all;
}

}  // namespace

const FamilySync* FindFamilySync(const std::string& name) {
    for (const FamilySync& s : AllSync()) {
        if (name == s.name) return &s;
    }
    return nullptr;
}

const FamilyRequest* FindFamilyRequest(int requestId) {
    for (const FamilyRequest& r : All()) {
        if (r.requestId == requestId) return &r;
    }
    return nullptr;
}

bool ParseRequestArgs(const std::vector<std::string>& args, RequestArgs& out, std::string* bad) {
    for (const std::string& arg : args) {
        const size_t eq = arg.find('=');
        if (eq == std::string::npos || eq == 0) {
            if (bad) *bad = arg;
            return false;
        }
        out[arg.substr(0, eq)] = arg.substr(eq + 1);
    }
    return true;
}

bool ArgInt64(const RequestArgs& args, const std::string& name, int64_t fallback, int64_t& out) {
    auto it = args.find(name);
    if (it == args.end()) {
        out = fallback;
        return true;
    }
    const char* text = it->second.c_str();
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE) return false;
    out = v;
    return true;
}

std::string ArgText(const RequestArgs& args, const std::string& name) {
    auto it = args.find(name);
    return it == args.end() ? std::string() : it->second;
}

std::string DescribeNotification(uint32_t messageId, uint32_t requestId, long long value,
                                 win::IUnknown* packaged) {
    char head[96];
    std::snprintf(head, sizeof head, "message=0x%X request=%u ", messageId, requestId);
    if (!packaged) return std::string(head) + "value=" + std::to_string(value);
    std::string body;
    if (const FamilyRequest* r = FindFamilyRequest(static_cast<int>(requestId)); r && r->describe)
        body = r->describe(packaged);
    return std::string(head) + "packaged" + (body.empty() ? "" : " " + body);
}
