/*
 * Locates the URL table from the running program's own path and reads it into a map of groups,
 * each a map of keys.
 */
#include "datacom/core/url_table.h"

#include "common/markup.h"
#include "common/text.h"
#include "platform/win/files.h"

std::wstring UrlConfigPath() {
    wchar_t module[win::MAX_PATH] = {};
    std::wstring folder(module, win::GetModuleFileNameW(nullptr, module, win::MAX_PATH));
    const size_t cut = folder.find_last_of(L"\\/");
    // A failed name query yields length 0 and so an empty folder, which ends here with an empty
    // path.
    if (cut == std::wstring::npos || cut == 0) return std::wstring();
    return folder.substr(0, cut) + L"\\Config//urlcom.xml";
}

bool LoadUrlConfig(UrlTable& table) {
    CMarkup xml;
    if (!xml.Load(UrlConfigPath())) return false;
    if (!xml.FindElem(L"root")) return false;
    xml.IntoElem();
    while (xml.FindElem()) {
        auto& group = table[Utf8FromWide(xml.GetTagName())];
        xml.IntoElem();
        while (xml.FindElem()) group[Utf8FromWide(xml.GetTagName())] = Utf8FromWide(xml.GetData());
        xml.OutOfElem();
    }
    return !table.empty();
}
