/*
 * Maps class names to creator functions and makes controls from them. The constructor registers
 * the kit's own classes, RegistControl adds or replaces entries, and CreateControl looks one up; a
 * mutex guards the map in both.
 */
#include "platform/duilib/factory.h"

#include "platform/duilib/container.h"
#include "platform/duilib/label.h"
#include "platform/duilib/scrollbar.h"

namespace DuiLib {

namespace {
template <class T>
CControlUI* Make() {
    return new T;
}
}  // namespace

CControlFactory::CControlFactory() {
    creators_[L"CControlUI"] = &Make<CControlUI>;
    creators_[L"CContainerUI"] = &Make<CContainerUI>;
    creators_[L"CVerticalLayoutUI"] = &Make<CVerticalLayoutUI>;
    creators_[L"CHorizontalLayoutUI"] = &Make<CHorizontalLayoutUI>;
    creators_[L"CLabelUI"] = &Make<CLabelUI>;
    creators_[L"CButtonUI"] = &Make<CButtonUI>;
    creators_[L"CScrollBarUI"] = &Make<CScrollBarUI>;
}

CControlFactory* CControlFactory::GetInstance() {
    static CControlFactory* instance = new CControlFactory;  // used until the process ends
    return instance;
}

CControlUI* CControlFactory::CreateControl(CDuiString className) {
    CreateClass creator = nullptr;
    {
        // The lock covers the lookup alone. The creator runs after it is released, so a control's
        // constructor may call the factory without locking the same mutex twice.
        std::lock_guard<std::mutex> lock(m_);
        auto it = creators_.find(className);
        if (it != creators_.end()) creator = it->second;
    }
    return creator ? creator() : nullptr;
}

void CControlFactory::RegistControl(CDuiString className, CreateClass creator) {
    if (className.IsEmpty() || !creator) return;
    std::lock_guard<std::mutex> lock(m_);
    creators_[className] = creator;
}

}  // namespace DuiLib
