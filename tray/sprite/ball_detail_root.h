// The detail panel's root control: draws the panel card beneath the labels of its layout (shadow,
// card, header, tab column with avatar and icons, row cards, tags, pills, live-row buttons and the
// empty and login pictures). The panel window sets its state; a setter invalidates the control
// only when the value changes. All of it runs on the user-interface thread.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/duilib/container.h"
#include "platform/gdi/gdiplus.h"

// Resets `path` to a rounded rectangle: four quarter arcs of diameter 2 x radius joined by lines.
void AddRoundRectPath(Gdiplus::GraphicsPath& path, Gdiplus::REAL x, Gdiplus::REAL y, Gdiplus::REAL width,
                      Gdiplus::REAL height, Gdiplus::REAL radius);
// Fills that rounded rectangle with one colour.
void FillRoundRect(Gdiplus::Graphics& g, Gdiplus::ARGB colour, Gdiplus::REAL x, Gdiplus::REAL y, Gdiplus::REAL width,
                   Gdiplus::REAL height, Gdiplus::REAL radius);
// Sets the graphics up as the sprite's painted controls draw: clipped to the control's
// rectangle, anti-aliased with high-quality pixel offset, its origin at the control's top left.
void BeginControlPaint(Gdiplus::Graphics& g, const DuiLib::RECT& item);
// A very light opaque tint of the colour (8 % of its distance from white).
Gdiplus::ARGB TintColor(Gdiplus::ARGB colour);

class CBallDetailRootUI : public DuiLib::CContainerUI {
public:
    static constexpr int kLiveRows = 4;
    static constexpr int kSelfRows = 5;
    static constexpr int kCaseRows = 4;
    // Where the card lies in the window (the margin holds the shadow).
    static constexpr int kCardOffset = 48;

    // Loads the pictures of "res\tray\" in the program's folder; a missing one is skipped.
    CBallDetailRootUI();
    ~CBallDetailRootUI() override;

    DuiLib::LPCTSTR GetClass() const override;
    DuiLib::LPVOID GetInterface(DuiLib::LPCTSTR name) override;
    bool DoPaint(DuiLib::HDC hDC, const DuiLib::RECT& rcPaint) override;

    // In card coordinates: the login picture's size (180 x 238 without it), centred in the
    // content area.
    DuiLib::RECT GetLoginPictureRect() const;

    // Tabs above 2 (or below 0) are ignored.
    void SetCurrentTab(int tab);
    int GetCurrentTab() const { return m_nCurrentTab; }
    void SetSelectedDay(int day);
    // Rows outside 0-3 are ignored.
    void SetLiveButton(int row, bool highlighted, const std::wstring& text);
    bool IsLiveButtonHighlighted(int row) const { return m_bLiveHighlight.at(static_cast<size_t>(row)); }
    const std::wstring& GetLiveButtonText(int row) const { return m_sLiveText.at(static_cast<size_t>(row)); }
    void SetLiveNow(int row, bool liveNow);
    bool IsLiveNow(int row) const { return m_bLiveNow.at(static_cast<size_t>(row)); }
    void SetLiveScroll(int firstRow, int programmeCount);
    int GetLiveFirstRow() const { return m_nLiveFirstRow; }
    int GetLiveCount() const { return m_nLiveCount; }
    void SetLiveListReady(bool ready);
    bool IsLiveListReady() const { return m_bLiveListReady; }
    int GetSelectedDay() const { return m_nSelectedDay; }
    void SetHeadImagePath(const std::wstring& path);
    const std::wstring& GetHeadImagePath() const { return m_sHeadImagePath; }
    // Kind 1 red, 2 green, 3 grey, anything else none; rows outside 0-4 are ignored.
    void SetSelfTag(int row, int kind, int textWidth);
    int GetSelfTagKind(int row) const { return m_nSelfTagKind.at(static_cast<size_t>(row)); }
    int GetSelfTagWidth(int row) const { return m_nSelfTagWidth.at(static_cast<size_t>(row)); }
    void SetSelfListReceived(bool received);
    bool IsSelfListReceived() const { return m_bSelfListReceived; }
    // At most 5.
    void SetSelfCount(int count);
    int GetSelfCount() const { return m_nSelfCount; }
    // Rows outside 0-3 are ignored.
    void SetCaseTag(int row, bool hasTag, Gdiplus::ARGB colour);
    bool HasCaseTag(int row) const { return m_bCaseTag.at(static_cast<size_t>(row)); }
    Gdiplus::ARGB GetCaseTagColour(int row) const { return m_dwCaseTagColour.at(static_cast<size_t>(row)); }
    void SetLoginRequired(bool required);
    bool IsLoginRequired() const { return m_bLoginRequired; }
    void SetCaseAnswerArrived(bool arrived);
    bool IsCaseAnswerArrived() const { return m_bCaseAnswerArrived; }
    // At most 4.
    void SetCaseCount(int count);
    int GetCaseCount() const { return m_nCaseCount; }

private:
    template <typename T>
    void Change(T& field, const T& value);
    void PaintLoginPicture(Gdiplus::Graphics& g);
    void PaintTabs(Gdiplus::Graphics& g);
    void PaintAvatar(Gdiplus::Graphics& g);
    void PaintLive(Gdiplus::Graphics& g);
    void PaintCase(Gdiplus::Graphics& g);
    void PaintSelf(Gdiplus::Graphics& g);
    // The picture at its own size, centred in the rectangle.
    static void DrawCentred(Gdiplus::Graphics& g, Gdiplus::Image* image, int x, int y, int width, int height);

    int m_nCurrentTab = 0;
    int m_nSelectedDay = 0;
    std::array<bool, kLiveRows> m_bLiveHighlight{false, true, true, true};
    std::array<std::wstring, kLiveRows> m_sLiveText{L"未开始", L"进入", L"进入", L"进入"};
    std::array<bool, kLiveRows> m_bLiveNow{};
    int m_nLiveFirstRow = 0;
    int m_nLiveCount = 0;
    bool m_bLiveListReady = false;
    std::wstring m_sHeadImagePath;
    std::unique_ptr<Gdiplus::Bitmap> m_pHeadImage;  // scaled to the avatar; tried again at each paint until it loads
    std::array<int, kSelfRows> m_nSelfTagKind{};
    std::array<int, kSelfRows> m_nSelfTagWidth{};
    bool m_bSelfListReceived = false;
    int m_nSelfCount = 0;
    std::array<bool, kCaseRows> m_bCaseTag{};
    std::array<Gdiplus::ARGB, kCaseRows> m_dwCaseTagColour{0xfffdf0f0, 0xfffdf0f0, 0xfffdf0f0, 0xfffdf0f0};
    bool m_bLoginRequired = false;
    bool m_bCaseAnswerArrived = false;
    int m_nCaseCount = 0;

    enum Picture { kYd, kYdC, kZb, kZbC, kAl, kAlC, kZbE, kYdE, kAlE, kLogin, kPictureCount };
    std::array<std::unique_ptr<Gdiplus::Image>, kPictureCount> m_pictures;
};
