// Debugger output. Lines go to stderr when VESK_DEBUG_OUTPUT is set, and to every listener
// (tests read them there).
#pragma once

#include <functional>
#include <string>

#include "platform/win/types.h"

namespace win {

void OutputDebugStringW(LPCWSTR text);
void OutputDebugStringA(LPCSTR text);
inline void OutputDebugString(LPCWSTR text) { OutputDebugStringW(text); }

namespace debug {
using Listener = std::function<void(const std::wstring&)>;
int AddListener(Listener listener);
void RemoveListener(int id);
}  // namespace debug

}  // namespace win
