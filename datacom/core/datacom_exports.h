// What the plug-in shows its host: four functions with undecorated names and the component
// object DataComManager. Creating the component object initialises the request registry.
#pragma once

#include "common/component_base.h"
#include "datacom/core/datacom_api.h"
#include "platform/win/types.h"

// The one class id the plug-in serves.
inline constexpr const wchar_t* kDataComClassId = L"{3F8A2C71-5B0E-4D9A-A6C3-71E0B5D294FE}";

class DATACOM_API DataComManager : public CUnknown {
public:
    DataComManager();
    // Copies own a copy of the name.
    DataComManager(const DataComManager& other);
    DataComManager& operator=(const DataComManager& other);
    ~DataComManager() override;

    // Runs the registry's initialisation (again) and its uninitialisation.
    void Initialize();
    void UnInitialize();
};

extern "C" {
DATACOM_API int Init();
DATACOM_API int Release();
// Hands out a new component object with one reference; E_FAIL for a null `out`, an `out` that
// already holds an object, or any other class id.
DATACOM_API win::HRESULT GetClassObject(win::IUnknown** out, const wchar_t* classId);
// The text of a result code 0 to 3; "" for any other. Static: never freed.
DATACOM_API const wchar_t* GetErrorDesc(int code);
}
