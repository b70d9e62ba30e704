// The control factory: class names ("CLabelUI") to creator functions, for the kit's own
// controls and those a program registers. Class names match without regard to case.
#pragma once

#include <map>
#include <mutex>

#include "platform/duilib/control.h"

namespace DuiLib {

using CreateClass = CControlUI* (*)();

class CControlFactory {
public:
    static CControlFactory* GetInstance();

    // A new control of that class, or null for a class nobody registered.
    CControlUI* CreateControl(CDuiString className);
    // Registers (or replaces) the creator of a class.
    void RegistControl(CDuiString className, CreateClass creator);

private:
    CControlFactory();
    struct NoCase {
        bool operator()(const CDuiString& a, const CDuiString& b) const { return CompareNoCase(a, b) < 0; }
    };
    std::mutex m_;
    std::map<CDuiString, CreateClass, NoCase> creators_;
};

}  // namespace DuiLib
