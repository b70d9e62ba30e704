/*
 * Supplies the work behind two kinds of queued task: calling one stored function, or offering a
 * timer to business objects.
 */
#include "tray/runtime/business_task.h"

#include "tray/runtime/business_manager.h"

void QZBusinessCommonTask::Execute() {
    if (requestFunction) {
        requestFunction();
    } else if (plainFunction) {
        plainFunction();
    }
}

void QZBusinessTimerTask::Execute() {
    for (auto& [key, object] : QZBusinessManager::GetInstance().objects) {
        if (object->OnTimer(timerId)) return;
    }
}
