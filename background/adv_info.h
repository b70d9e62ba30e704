// One advertising picture as the main client fills it; the plug-in copies it and hands the copy
// back with every event.
#pragma once

#include <functional>
#include <string>

struct AdvInfoParas {
    std::wstring imagePath;
    std::wstring extra1;
    std::wstring displayKey;  // the displayed event is reported once per key in the process
    std::wstring extra2;
    std::function<void(AdvInfoParas, int)> eventCallback;  // on the window's thread; may be empty
};

enum AdvEventCode { AdvEvent_Clicked = 0, AdvEvent_Closed = 2, AdvEvent_Displayed = 3 };
