/*
 * Gives the keyboard item its copy, move and destroy behaviour around one counted object pointer,
 * and adds small value helpers. Each item that holds a non-null object owns one reference: copying
 * adds one, moving hands it over, and the destructor gives it back. The text and number fields are
 * left to the base record's own copy and move.
 */
#include "datacom/core/exported_records.h"

#include <utility>

KeyboardItemInfo::KeyboardItemInfo() = default;

KeyboardItemInfo::KeyboardItemInfo(const wchar_t* code, const wchar_t* name, const wchar_t* spell,
                                   const int& market, const int& kind, win::IUnknown* object,
                                   const win::DWORD& itemId) {
    if (code) this->code = code;
    if (name) this->name = name;
    if (spell) this->spell = spell;
    // Keeps the low 16 bits as a signed value: 65537 becomes 1, and 40000 becomes -25536.
    this->market = static_cast<int16_t>(market & 0xFFFF);
    this->kind = kind;
    this->itemId = itemId;
    state = 255;
    sortIndex = 0;
    this->object = object;
    if (object) object->AddRef();
}

// The base record has no object, so sortIndex stays 0 and object stays null.
KeyboardItemInfo::KeyboardItemInfo(const KeyboardItemInfoBase& base) : KeyboardItemInfoBase(base) {}

KeyboardItemInfo::KeyboardItemInfo(const KeyboardItemInfo& other)
    : KeyboardItemInfoBase(other), sortIndex(other.sortIndex), object(other.object) {
    if (object) object->AddRef();
}

KeyboardItemInfo::KeyboardItemInfo(KeyboardItemInfo&& other) noexcept
    : KeyboardItemInfoBase(std::move(other)), sortIndex(other.sortIndex), object(other.object) {
    // Without this, both destructors would release the one reference that moved.
    other.object = nullptr;
}

KeyboardItemInfo& KeyboardItemInfo::operator=(const KeyboardItemInfo& other) {
    KeyboardItemInfoBase::operator=(other);
    sortIndex = other.sortIndex;
    if (object != other.object) {
        // Takes the new reference before dropping the old one, since that release could otherwise
        // free an object that only the old one kept alive.
        if (other.object) other.object->AddRef();
        if (object) object->Release();
        object = other.object;
    }
    return *this;
}

KeyboardItemInfo& KeyboardItemInfo::operator=(KeyboardItemInfo&& other) noexcept {
    if (this == &other) return *this;
    KeyboardItemInfoBase::operator=(std::move(other));
    sortIndex = other.sortIndex;
    // When both items already hold the same object, each keeps its own reference and the source is
    // not cleared.
    if (object != other.object) {
        if (object) object->Release();
        object = other.object;
        other.object = nullptr;
    }
    return *this;
}

KeyboardItemInfo::~KeyboardItemInfo() {
    if (object) object->Release();
}

QZLYXGConditionAttrList& QZLYXGConditionAttrList::operator=(const QZLYXGConditionAttrList& other) {
    attrId = other.attrId;
    attrValue = other.attrValue;
    return *this;
}

CBuridPoint& CBuridPoint::operator=(const CBuridPoint&) {
    return *this;
}

CDataComFun& CDataComFun::operator=(const CDataComFun&) {
    return *this;
}

bool CDataComFun::IsQiQuan(uint8_t type) {
    return type == 11 || type == 203 || type == 204;
}

// The bounds are open here and closed in IsPositive and IsNegative, so a number passes exactly one
// of the three: 0.00001 is positive, not zero. NaN passes none.
bool CDataComFun::IsZeroValue(double x) {
    return -0.00001 < x && x < 0.00001;
}

bool CDataComFun::IsPositive(double x) {
    return x >= 0.00001;
}

bool CDataComFun::IsNegative(double x) {
    return x <= -0.00001;
}

float CDataComFun::CalcZhangDie(float a, float b, int digits) {
    return SiSheWuRuFloatValue(a, digits) - SiSheWuRuFloatValue(b, digits);
}
