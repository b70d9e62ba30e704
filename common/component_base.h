// The reference-counted base of every object a plug-in hands to its host: a count changed
// atomically (the last Release deletes the object) and an owned wide name.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win/unknown.h"

template <class I>
class CUnknownTmp : public I {
public:
    CUnknownTmp() = default;
    // A copy is a new object: it starts without references.
    CUnknownTmp(const CUnknownTmp&) : I() {}
    CUnknownTmp& operator=(const CUnknownTmp&) { return *this; }

    // Only IID_IUnknown is served; any other id gives E_FAIL and leaves `out` alone.
    win::HRESULT QueryInterface(const win::IID& iid, void** out) override {
        if (!out || !win::IsEqualIID(iid, win::IID_IUnknown)) return win::E_FAIL;
        AddRef();
        *out = static_cast<win::IUnknown*>(this);
        return win::S_OK;
    }
    win::ULONG AddRef() override { return static_cast<win::ULONG>(count_.fetch_add(1) + 1); }
    // Exactly one Release sees the count reach 0 and deletes the object.
    win::ULONG Release() override {
        const int32_t now = count_.fetch_sub(1) - 1;
        if (now == 0) delete this;
        return static_cast<win::ULONG>(now);
    }
    virtual ~CUnknownTmp() = default;
    virtual win::HRESULT QuerySelf(I** out) {
        AddRef();
        if (out) *out = this;
        return win::S_OK;
    }

private:
    std::atomic<int32_t> count_{0};
};

class CUnknown : public CUnknownTmp<win::IUnknown> {
public:
    CUnknown() = default;
    // Copies duplicate the name: an object never frees a name it does not own.
    CUnknown(const CUnknown& other);
    CUnknown& operator=(const CUnknown& other);
    ~CUnknown() override;

    // The object keeps ownership; null when no name was set.
    virtual const wchar_t* GetName();
    // Replaces the name with a copy of `name`; null keeps the current one, an equal text
    // changes nothing. Always 1 (also when the copy could not be allocated, which leaves the
    // object without a name).
    virtual int SetName(const wchar_t* name);

private:
    wchar_t* name_ = nullptr;
};
