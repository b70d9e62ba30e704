/*
 * Reads an XML file into a map from tag name to element text and answers lookups from it. Load
 * empties the map and the flag first, so a failed reload leaves nothing of the earlier scripts
 * behind.
 */
#include "tray/business/promote_script_table.h"

#include <utility>

#include "common/markup.h"
#include "common/text.h"
#include "tray/runtime/paths.h"

PromoteScriptTable::PromoteScriptTable(std::wstring path) : path_(std::move(path)) {}

bool PromoteScriptTable::Load() {
    scripts_.clear();
    loaded_ = false;
    CMarkup xml;
    if (!xml.Load(GetAppDir() + L"\\" + path_) || !xml.FindElem(L"root") || !xml.IntoElem()) return false;
    while (xml.FindElem()) {
        const std::string name = Utf8FromWide(xml.GetTagName());
        if (!name.empty()) scripts_[name] = Utf8FromWide(xml.GetData());
    }
    loaded_ = true;
    return true;
}

// On a miss source keeps what the caller had in it.
bool PromoteScriptTable::FindScript(const std::string& name, std::string& source) const {
    const auto it = scripts_.find(name);
    if (it == scripts_.end()) return false;
    source = it->second;
    return true;
}
