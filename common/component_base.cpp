/*
 * Manages the object's wide name: one heap copy per object, replaced in SetName, which the copy
 * constructor and assignment also go through, and freed in the destructor.
 */
#include "common/component_base.h"

#include <cwchar>
#include <new>

// name_ is already null from its initializer, so SetName finds no old name to free.
CUnknown::CUnknown(const CUnknown& other) : CUnknownTmp<win::IUnknown>(other) {
    SetName(other.name_);
}

CUnknown& CUnknown::operator=(const CUnknown& other) {
    if (this != &other) SetName(other.name_);
    return *this;
}

CUnknown::~CUnknown() {
    delete[] name_;
    name_ = nullptr;
}

const wchar_t* CUnknown::GetName() {
    return name_;
}

int CUnknown::SetName(const wchar_t* name) {
    if (!name) return 1;
    if (name_ && std::wcscmp(name_, name) == 0) return 1;
    // The copy is made before the old name goes: `name` may point into it.
    const size_t length = std::wcslen(name);
    wchar_t* copy = new (std::nothrow) wchar_t[length + 1];
    if (copy) std::wmemcpy(copy, name, length + 1);
    delete[] name_;
    name_ = copy;
    return 1;
}
