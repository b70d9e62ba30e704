// The ball's last-price label: a kit label that draws a small up or down arrow after its text
// while the shown quote rises or falls. It lives in the kit's namespace so that the kit's
// builder makes one for a template element "BallPriceLabel".
#pragma once

#include "platform/duilib/label.h"

namespace Gdiplus {
class Image;
}

namespace DuiLib {

class CBallPriceLabelUI : public CLabelUI {
public:
    enum Trend { kTrendNone = 0, kTrendUp = 1, kTrendDown = 2 };

    CBallPriceLabelUI();
    ~CBallPriceLabelUI() override;

    LPCTSTR GetClass() const override;
    // Itself for "BallPriceLabel", "Label" and "Control" (any letter case); null otherwise.
    LPVOID GetInterface(LPCTSTR name) override;
    bool DoPaint(HDC hDC, const RECT& rcPaint) override;

    int GetTrend() const { return m_nTrend; }

private:
    friend void SetPriceTrend(CControlUI* control, int trend);
    // Loaded on first use from "res\tray\" of the program folder; null while it does not load.
    Gdiplus::Image* Picture(int trend);

    Gdiplus::Image* m_pUpImage = nullptr;
    Gdiplus::Image* m_pDownImage = nullptr;
    int m_nTrend = kTrendNone;
};

// The factory's creator: a label without pictures, trend none.
CControlUI* CreateBallPriceLabel();
// Registers the creator as "CBallPriceLabelUI" with the control factory, once per process.
void RegisterBallPriceLabel();
// Trend 0 none, 1 up, 2 down (clamped) of a price label; other controls are left alone.
void SetPriceTrend(CControlUI* control, int trend);

}  // namespace DuiLib
