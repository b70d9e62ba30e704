// Monitors and work areas of the desktop model. Tests change them with desktop::SetMonitors;
// the start state is one 1920 x 1080 monitor with a 40-pixel taskbar at the bottom.
#pragma once

#include "platform/win/types.h"

namespace win {

struct HMONITOR__;
using HMONITOR = HMONITOR__*;

constexpr DWORD MONITOR_DEFAULTTONULL = 0x00000000;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 0x00000001;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 0x00000002;
constexpr DWORD MONITORINFOF_PRIMARY = 0x00000001;

struct MONITORINFO {
    DWORD cbSize = sizeof(MONITORINFO);
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags = 0;
};

// A point on no monitor (or a rectangle meeting none) gives the monitor at the shortest
// distance under MONITOR_DEFAULTTONEAREST, the primary under MONITOR_DEFAULTTOPRIMARY, else null.
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
// The monitor with the largest part of the rectangle.
HMONITOR MonitorFromRect(const RECT* rect, DWORD flags);
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
// False for a handle that names no current monitor or a record of the wrong size.
BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);

struct HDC__;
using HDC = HDC__*;
using MONITORENUMPROC = BOOL (*)(HMONITOR monitor, HDC hdc, RECT* rect, LPARAM data);
// Calls `proc` with each monitor (the primary first) and its rectangle, those meeting `clip` only
// when it is given, until it returns FALSE. Every caller passes no device context: `hdc` is
// handed back as it came.
BOOL EnumDisplayMonitors(HDC hdc, const RECT* clip, MONITORENUMPROC proc, LPARAM data);

constexpr UINT SPI_SETWORKAREA = 0x002F;
constexpr UINT SPI_GETWORKAREA = 0x0030;
// SPI_GETWORKAREA only: the primary monitor's work area.
BOOL SystemParametersInfoW(UINT action, UINT uiParam, void* pvParam, UINT winIni);

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXICON = 11;  // the system's large icon: 32 x 32
constexpr int SM_CYICON = 12;
constexpr int SM_CMONITORS = 80;
int GetSystemMetrics(int index);

inline BOOL GetMonitorInfo(HMONITOR m, MONITORINFO* i) { return GetMonitorInfoW(m, i); }
inline BOOL SystemParametersInfo(UINT a, UINT u, void* p, UINT w) { return SystemParametersInfoW(a, u, p, w); }

}  // namespace win
