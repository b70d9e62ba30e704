/*
 * Keeps the module's strings, icon files and dialog templates in three maps by id. Registration
 * fills them and the lookups return copies through Find, both under the table's one mutex.
 */
#include "platform/mfc/resources.h"

#include <map>
#include <mutex>

#include "platform/mfc/text.h"

namespace mfc {

namespace {

// One table per module: this library is linked statically into each.
struct Table {
    std::mutex m;
    std::map<UINT, std::wstring> strings;
    std::map<UINT, std::wstring> icons;
    std::map<UINT, DialogResource> dialogs;
};

Table& Resources() {
    static Table* table = new Table;  // registered from static initialisers, read until the end
    return *table;
}

// The value is copied while the lock is held, so a later registration that replaces it cannot
// affect the caller.
template <class T>
std::optional<T> Find(const std::map<UINT, T>& map, UINT id) {
    std::lock_guard<std::mutex> lock(Resources().m);
    auto it = map.find(id);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

}  // namespace

bool AfxRegisterResources(std::initializer_list<Resource> resources) {
    Table& t = Resources();
    std::lock_guard<std::mutex> lock(t.m);
    for (const Resource& r : resources) {
        // Each kind has its own map, so a string and a dialog with the id 100 can coexist.
        if (const auto* s = std::get_if<StringResource>(&r)) t.strings[s->id] = s->text;
        if (const auto* i = std::get_if<IconResource>(&r)) t.icons[i->id] = i->file;
        if (const auto* d = std::get_if<DialogResource>(&r)) t.dialogs[d->id] = *d;
    }
    return true;
}

std::optional<std::wstring> AfxFindString(UINT id) {
    return Find(Resources().strings, id);
}

std::optional<std::wstring> AfxFindIconFile(UINT id) {
    return Find(Resources().icons, id);
}

std::optional<DialogResource> AfxFindDialog(UINT id) {
    return Find(Resources().dialogs, id);
}

BOOL CString::LoadString(UINT id) {
    const std::optional<std::wstring> text = AfxFindString(id);
    // A missing id clears the old text; the return value tells it from a registered empty string.
    s_ = text.value_or(std::wstring());
    return text ? TRUE : FALSE;
}

}  // namespace mfc
