// The library's entry: it answers success for every reason and does nothing else (the start
// lock and signal are static objects of the window module).
#include "platform/win/types.h"

extern "C" __attribute__((visibility("default"))) win::BOOL DllMain(void*, win::DWORD, void*) { return TRUE; }
