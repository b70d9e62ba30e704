/*
 * Looks handlers up from the most derived class's map towards the root, so a derived entry hides
 * its base's.
 */
#include "platform/mfc/cmdtarget.h"

namespace mfc {

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    // The root has only the terminator and no base, which ends every search.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, UINT id) const {
    for (const AFX_MSGMAP* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->pfn; ++e) {
            // The id matters only for WM_COMMAND.
            if (e->nMessage == message && (message != win::WM_COMMAND || e->nID == id)) return e;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int) {
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(win::WM_COMMAND, nID);
    if (!e) return FALSE;
    e->pfn(this, 0, 0);
    return TRUE;
}

}  // namespace mfc
