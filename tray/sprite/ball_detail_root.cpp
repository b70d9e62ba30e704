/*
 * Paints a three-tab card with GDI+ and then lets the DuiLib container paint its child controls
 * over it. The setters store state after checking row numbers and limiting counts, and Change asks
 * for a repaint when a value differs; DoPaint reads that state later. A paint pass draws shadow,
 * card, avatar and tab column, then a single content panel chosen first by the login flag and then
 * by the current tab. Tab pictures are loaded in the constructor and the avatar during painting;
 * where a picture is missing, a drawn substitute appears or the picture is left out.
 */
#include "tray/sprite/ball_detail_root.h"

#include <algorithm>

#include "platform/duilib/base.h"
#include "tray/sprite/sprite_pictures.h"

using namespace Gdiplus;

namespace {

constexpr ARGB kWhite = 0xffffffff;
constexpr ARGB kRed = 0xfffe4043;
constexpr REAL kCardWidth = 496, kCardHeight = 544;
// Content area of the card.
constexpr int kContentX = 88, kContentY = 96, kContentWidth = 392, kContentHeight = 428;
// Tab n starts at 42 + 92 * n, so tab 2 covers 226 to 318. The top must match the 42-pixel header
// that DoPaint draws with literal numbers.
constexpr int kTabTop = 42, kTabHeight = 92;
// Rows are 82 apart and 72 high, leaving gaps of 10. PaintSelf indexes this up to kSelfRows, so
// the two must agree; the last row ends at 496, level with the 400-high empty card that starts at
// 96.
constexpr int kSelfRowTop[] = {96, 178, 260, 342, 424};
// Rows are 108 apart and 98 high, again with gaps of 10. SetCaseCount limits the count to
// kCaseRows, which must not exceed the entries here.
constexpr int kCaseRowTop[] = {100, 208, 316, 424};

void DrawRoundRect(Graphics& g, const Pen& pen, REAL x, REAL y, REAL w, REAL h, REAL r) {
    GraphicsPath path;
    AddRoundRectPath(path, x, y, w, h, r);
    g.DrawPath(&pen, &path);
}

void FillBar(Graphics& g, ARGB colour, REAL x, REAL y, REAL w, REAL h) {
    SolidBrush brush{Color(colour)};
    g.FillRectangle(&brush, x, y, w, h);
}

// The tab's line icon, drawn when its picture is missing.
void DrawLineIcon(Graphics& g, int tab, ARGB colour, REAL y0) {
    Pen pen(Color(colour), 1.5f);
    if (tab == 0) {
        // The two bars cross at (36, y0 + 12), the centre of this 24-pixel box, so moving the box
        // means moving both.
        DrawRoundRect(g, pen, 24, y0, 24, 24, 3);
        FillBar(g, colour, 29, y0 + 11, 14, 2);
        FillBar(g, colour, 35, y0 + 5, 2, 14);
    } else if (tab == 1) {
        DrawRoundRect(g, pen, 24, y0 + 3, 24, 18, 3);
        const PointF play[] = {{33, y0 + 7}, {33, y0 + 17}, {41, y0 + 12}};
        SolidBrush brush{Color(colour)};
        g.FillPolygon(&brush, play, 3);
    } else {
        FillBar(g, colour, 26, y0 + 1, 9, 2);
        DrawRoundRect(g, pen, 26, y0 + 3, 20, 18, 2);
        FillBar(g, colour, 30, y0 + 7, 12, 2);
        FillBar(g, colour, 30, y0 + 11, 12, 2);
        FillBar(g, colour, 30, y0 + 15, 8, 2);
    }
}

}  // namespace

// Replaces whatever the path held. The arcs run clockwise from the top left, and GDI+ joins
// consecutive arcs with straight lines, so the sides need no calls of their own. Keep 2 * radius
// within both width and height; at exactly the height, as with radius 15 on a 30-high pill, the
// ends become half circles.
void AddRoundRectPath(GraphicsPath& path, REAL x, REAL y, REAL width, REAL height, REAL radius) {
    path.Reset();
    const REAL d = 2 * radius;
    path.AddArc(x, y, d, d, 180, 90);
    path.AddArc(x + width - d, y, d, d, 270, 90);
    path.AddArc(x + width - d, y + height - d, d, d, 0, 90);
    path.AddArc(x, y + height - d, d, d, 90, 90);
    path.CloseFigure();
}

void FillRoundRect(Graphics& g, ARGB colour, REAL x, REAL y, REAL w, REAL h, REAL r) {
    GraphicsPath path;
    AddRoundRectPath(path, x, y, w, h, r);
    SolidBrush brush{Color(colour)};
    g.FillPath(&brush, &path);
}

void BeginControlPaint(Graphics& g, const DuiLib::RECT& item) {
    // The clip is set before the origin moves because item is in the coordinates g starts with.
    // After the translation the same rectangle would be shifted by left and top a second time.
    g.IntersectClip(Rect(item.left, item.top, item.right - item.left, item.bottom - item.top));
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    // With antialiasing on, the half-pixel offset keeps rectangles with whole-number edges sharp.
    g.SetPixelOffsetMode(PixelOffsetModeHighQuality);
    g.TranslateTransform(static_cast<REAL>(item.left), static_cast<REAL>(item.top));
}

ARGB TintColor(ARGB colour) {
    // Keeps 8 percent of the channel's distance from white, rounded down before subtracting: 0
    // gives 255 - 20 = 235, 64 gives 255 - 15 = 240, and 255 stays 255. The mask drops the higher
    // channels left by the shifts, and the input's alpha is ignored.
    const auto tint = [](ARGB c) -> BYTE { return static_cast<BYTE>(255 - (255 - (c & 0xff)) * 8 / 100); };
    return Color::MakeARGB(255, tint(colour >> 16), tint(colour >> 8), tint(colour));
}

CBallDetailRootUI::CBallDetailRootUI() {
    // The order is part of the contract: the first six are normal and current pictures in pairs by
    // tab, which PaintTabs finds by arithmetic, and the rest must line up with the named indexes
    // such as kLogin.
    const wchar_t* const files[kPictureCount] = {L"yd.png",   L"yd_c.png", L"zb.png",   L"zb_c.png",
                                                 L"al.png",   L"al_c.png", L"zb_e.png", L"yd_e.png",
                                                 L"al_e.png", L"login_n.png"};
    for (int i = 0; i < kPictureCount; ++i) m_pictures[i].reset(LoadTrayPicture(files[i]));
}

CBallDetailRootUI::~CBallDetailRootUI() = default;

DuiLib::LPCTSTR CBallDetailRootUI::GetClass() const {
    return L"BallDetailRootUI";
}

DuiLib::LPVOID CBallDetailRootUI::GetInterface(DuiLib::LPCTSTR name) {
    // The pointer travels as a void pointer to this class, so a caller must cast it back to
    // CBallDetailRootUI and not to a base.
    if (DuiLib::EqualsNoCase(name, L"BallDetailRoot")) return this;
    return CContainerUI::GetInterface(name);
}

// Setting an equal value returns early, so callers can repeat a setter without causing repaints.
// Limits must be applied before the call, since the value is stored as given.
template <typename T>
void CBallDetailRootUI::Change(T& field, const T& value) {
    if (field == value) return;
    field = value;
    Invalidate();
}

void CBallDetailRootUI::SetCurrentTab(int tab) {
    // A tab outside 0 to 2 is ignored and the current one stays, unlike the counts, which are
    // pulled into range.
    if (tab >= 0 && tab <= 2) Change(m_nCurrentTab, tab);
}

void CBallDetailRootUI::SetSelectedDay(int day) {
    Change(m_nSelectedDay, std::max(day, 0));
}

// The row is a visible slot, not a position in the programme list: PaintLive reads these arrays
// from slot 0 whatever the first row is. After scrolling, the slots have to be filled again.
void CBallDetailRootUI::SetLiveButton(int row, bool highlighted, const std::wstring& text) {
    if (row < 0 || row >= kLiveRows) return;
    Change(m_bLiveHighlight[row], highlighted);
    Change(m_sLiveText[row], text);
}

void CBallDetailRootUI::SetLiveNow(int row, bool liveNow) {
    if (row >= 0 && row < kLiveRows) Change(m_bLiveNow[row], liveNow);
}

void CBallDetailRootUI::SetLiveScroll(int firstRow, int programmeCount) {
    Change(m_nLiveFirstRow, std::max(firstRow, 0));
    Change(m_nLiveCount, std::max(programmeCount, 0));
}

void CBallDetailRootUI::SetLiveListReady(bool ready) {
    Change(m_bLiveListReady, ready);
}

void CBallDetailRootUI::SetHeadImagePath(const std::wstring& path) {
    if (path == m_sHeadImagePath) return;
    // PaintAvatar loads a picture only while this pointer is null, so without the reset the old
    // avatar would stay after a path change.
    m_pHeadImage.reset();
    Change(m_sHeadImagePath, path);
}

void CBallDetailRootUI::SetSelfTag(int row, int kind, int textWidth) {
    if (row < 0 || row >= kSelfRows) return;
    // Unknown kinds become 0, meaning no tag, which also keeps the index into PaintSelf's
    // four-entry colour table in range.
    Change(m_nSelfTagKind[row], kind >= 1 && kind <= 3 ? kind : 0);
    Change(m_nSelfTagWidth[row], textWidth);
}

void CBallDetailRootUI::SetSelfListReceived(bool received) {
    Change(m_bSelfListReceived, received);
}

void CBallDetailRootUI::SetSelfCount(int count) {
    // PaintSelf uses the count just to tell an empty list from a filled one; it does not limit how
    // many row cards are drawn.
    Change(m_nSelfCount, std::clamp(count, 0, kSelfRows));
}

void CBallDetailRootUI::SetCaseTag(int row, bool hasTag, ARGB colour) {
    if (row < 0 || row >= kCaseRows) return;
    Change(m_bCaseTag[row], hasTag);
    Change(m_dwCaseTagColour[row], colour);
}

void CBallDetailRootUI::SetLoginRequired(bool required) {
    Change(m_bLoginRequired, required);
}

void CBallDetailRootUI::SetCaseAnswerArrived(bool arrived) {
    Change(m_bCaseAnswerArrived, arrived);
}

void CBallDetailRootUI::SetCaseCount(int count) {
    Change(m_nCaseCount, std::clamp(count, 0, kCaseRows));
}

// The result is in card coordinates, before the control's position and kCardOffset are added.
// Without a picture the size falls back to 180 by 238, giving x = (392 - 180) / 2 + 88 = 194 and y
// = (428 - 238) / 2 + 96 = 191.
DuiLib::RECT CBallDetailRootUI::GetLoginPictureRect() const {
    const Image* picture = m_pictures[kLogin].get();
    const int width = picture ? static_cast<int>(picture->GetWidth()) : 180;
    const int height = picture ? static_cast<int>(picture->GetHeight()) : 238;
    const int x = (kContentWidth - width) / 2 + kContentX;
    const int y = (kContentHeight - height) / 2 + kContentY;
    return DuiLib::RECT{x, y, x + width, y + height};
}

void CBallDetailRootUI::DrawCentred(Graphics& g, Image* image, int x, int y, int width, int height) {
    const int w = static_cast<int>(image->GetWidth()), h = static_cast<int>(image->GetHeight());
    // Passing w and h draws the picture at its pixel size; without them GDI+ would scale it by its
    // stored resolution. A picture larger than the area spills over equally on opposite sides. The
    // image must not be null.
    g.DrawImage(image, x + (width - w) / 2, y + (height - h) / 2, w, h);
}

bool CBallDetailRootUI::DoPaint(DuiLib::HDC hDC, const DuiLib::RECT& rcPaint) {
    if (!hDC) return false;
    {
        // The enclosing block destroys g before the base class draws on the same HDC, so the two
        // do not overlap in their use of it.
        Graphics g(hDC);
        BeginControlPaint(g, m_rcItem);

        static constexpr BYTE kShadowAlpha[] = {2, 2, 2, 3, 4, 4, 3, 3, 2, 2, 2};
        // Eleven faint layers grow by 4 pixels a side and pile up: near the card their alphas, 29
        // in sum, overlap, while at the outer edge just the last one shows. The radius grows with
        // h so the corners stay concentric.
        for (int step = 0; step <= 10; ++step) {
            const REAL h = static_cast<REAL>(4 * step);
            FillRoundRect(g, Color::MakeARGB(kShadowAlpha[step], 0, 0, 0), 48 - h, 56 - h, kCardWidth + 2 * h,
                          kCardHeight + 2 * h, h + 8);
        }
        // From here on the origin is the card's top left corner, which the Paint methods rely on.
        g.TranslateTransform(static_cast<REAL>(kCardOffset), static_cast<REAL>(kCardOffset));

        FillRoundRect(g, 0xfff5f5f9, 0, 0, kCardWidth, kCardHeight, 8);
        SolidBrush white{Color(kWhite)};
        GraphicsPath header;
        header.AddArc(0.0f, 0.0f, 16.0f, 16.0f, 180, 90);
        header.AddArc(kCardWidth - 16, 0.0f, 16.0f, 16.0f, 270, 90);
        header.AddLine(kCardWidth, 42.0f, 0.0f, 42.0f);
        header.CloseFigure();
        g.FillPath(&white, &header);
        // Starts where the header ends and rounds the bottom left corner alone, so the white
        // column follows the card's outline there and stays square beside the content.
        GraphicsPath column;
        column.AddLine(0.0f, 42.0f, 72.0f, 42.0f);
        column.AddLine(72.0f, kCardHeight, 8.0f, kCardHeight);
        column.AddArc(0.0f, kCardHeight - 16, 16.0f, 16.0f, 90, 90);
        column.CloseFigure();
        g.FillPath(&white, &column);

        PaintAvatar(g);
        PaintTabs(g);
        // The login picture takes precedence over the tab's content, though the tab column above
        // still shows the current tab.
        if (m_bLoginRequired) {
            PaintLoginPicture(g);
        } else if (m_nCurrentTab == 1) {
            PaintLive(g);
        } else if (m_nCurrentTab == 2) {
            PaintCase(g);
        } else {
            PaintSelf(g);
        }
    }
    // The layout's labels go on top.
    return CContainerUI::DoPaint(hDC, rcPaint);
}

void CBallDetailRootUI::PaintAvatar(Graphics& g) {
    // The scaled copy is kept, so the file is not read again on later paints. If loading gives
    // null, the gradient circle is drawn and the next paint tries again.
    if (!m_pHeadImage && !m_sHeadImagePath.empty()) {
        if (std::unique_ptr<Image> picture{LoadPictureFile(m_sHeadImagePath)}) {
            auto scaled = std::make_unique<Bitmap>(24, 24, PixelFormat32bppARGB);
            Graphics sg(scaled.get());
            sg.SetInterpolationMode(InterpolationModeHighQualityBicubic);
            sg.DrawImage(picture.get(), 0, 0, 24, 24);
            m_pHeadImage = std::move(scaled);
        }
    }
    if (m_pHeadImage) {
        TextureBrush texture(m_pHeadImage.get());
        // A texture brush tiles from the origin, so the 24-pixel tile is moved to the circle's
        // corner; otherwise the circle would show parts of several tiles.
        texture.TranslateTransform(14, 9);
        g.FillEllipse(&texture, 14, 9, 24, 24);
    } else {
        LinearGradientBrush gradient(PointF(14, 33), PointF(38, 9), Color(0xff9e54ff), Color(0xff99befd));
        g.FillEllipse(&gradient, 14, 9, 24, 24);
    }
}

void CBallDetailRootUI::PaintTabs(Graphics& g) {
    FillBar(g, 0xffffeded, 0, static_cast<REAL>(kTabTop + kTabHeight * m_nCurrentTab), 72, kTabHeight);
    for (int tab = 0; tab < 3; ++tab) {
        const int top = kTabTop + kTabHeight * tab;
        const bool current = tab == m_nCurrentTab;
        // Tab 1 gives index 2 when idle and 3 when current, matching the pairs loaded in the
        // constructor.
        if (Image* icon = m_pictures[2 * tab + (current ? 1 : 0)].get()) {
            g.DrawImage(icon, 16, top + 20, 40, 52);
        } else {
            DrawLineIcon(g, tab, current ? kRed : 0xff666666, static_cast<REAL>(top + 16));
        }
    }
}

void CBallDetailRootUI::PaintLoginPicture(Graphics& g) {
    const DuiLib::RECT r = GetLoginPictureRect();
    FillRoundRect(g, kWhite, static_cast<REAL>(r.left), static_cast<REAL>(r.top),
                  static_cast<REAL>(r.right - r.left), static_cast<REAL>(r.bottom - r.top), 8);
    if (Image* picture = m_pictures[kLogin].get()) {
        g.DrawImage(picture, r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
}

void CBallDetailRootUI::PaintLive(Graphics& g) {
    FillRoundRect(g, kWhite, kContentX, kContentY, kContentWidth, kContentHeight, 8);
    FillRoundRect(g, 0xfffff0f2, 394, 58, 86, 30, 15);
    FillRoundRect(g, kRed, static_cast<REAL>(102 + 53 * m_nSelectedDay), 122, 41, 22, 11);

    // A first row past the list's end would put the rows and the thumb off the track.
    const int first = std::clamp(m_nLiveFirstRow, 0, std::max(m_nLiveCount - kLiveRows, 0));
    const int rows = std::clamp(m_nLiveCount - first, 0, kLiveRows);
    if (rows > 0) {
        Pen dashed(Color(0x33000000), 0.5f);
        const REAL dashes[] = {2, 2};
        dashed.SetDashPattern(dashes, 2);
        // Joins the centres of the first and last dots, which sit 26 pixels below their cards'
        // tops. It is drawn first so the dots cover it.
        g.DrawLine(&dashed, 96.0f, 174.0f, 96.0f, static_cast<REAL>(174 + 92 * (rows - 1)));

        FontFamily family(L"Microsoft YaHei");
        if (!family.IsAvailable()) family = FontFamily(L"SimHei");
        if (!family.IsAvailable()) family = FontFamily(L"SimSun");
        Font font(&family, 14, FontStyleBold, UnitPixel);
        StringFormat centred;
        centred.SetAlignment(StringAlignmentCenter);
        centred.SetLineAlignment(StringAlignmentCenter);
        Pen border(Color(0xffe0e0e0), 1);
        for (int i = 0; i < rows; ++i) {
            const REAL cy = static_cast<REAL>(174 + 92 * i);
            if (m_bLiveNow[i]) {
                SolidBrush halo{Color(0x66fe4043)}, dot{Color(kRed)};
                g.FillEllipse(&halo, 96 - 4.0f, cy - 4, 8.0f, 8.0f);
                g.FillEllipse(&dot, 96 - 2.665f, cy - 2.665f, 5.33f, 5.33f);
            } else {
                SolidBrush dot{Color(0xffcccccc)};
                g.FillEllipse(&dot, 96 - 3.0f, cy - 3, 6.0f, 6.0f);
            }
            const REAL top = static_cast<REAL>(148 + 92 * i);
            FillRoundRect(g, kWhite, 147, top, 320, 80, 8);
            DrawRoundRect(g, border, 147, top, 320, 80, 8);
            FillRoundRect(g, m_bLiveHighlight[i] ? kRed : 0xffffe4e5, 394, top + 40, 66, 30, 4);
            SolidBrush caption{Color(m_bLiveHighlight[i] ? kWhite : kRed)};
            g.DrawString(m_sLiveText[i].c_str(), -1, &font, RectF(394, top + 40, 66, 30), &centred, &caption);
        }
    }
    if (m_nLiveCount > kLiveRows) {
        FillRoundRect(g, 0x14000000, 472, 148, 4, 356, 2);
        // 1424 is four times the 356-pixel track, so 8 programmes give a thumb of 178 and 100
        // would give 14, raised to 24 to stay visible.
        const int height = std::max(24, 1424 / m_nLiveCount);
        // Spreads the free track over the possible first rows: 0 puts the thumb at 148, and the
        // last possible one puts its bottom at 504, the track's end. The check above keeps the
        // divisor positive.
        const int y = 148 + (356 - height) * first / (m_nLiveCount - kLiveRows);
        FillRoundRect(g, 0x33000000, 472, static_cast<REAL>(y), 4, static_cast<REAL>(height), 2);
    }
    // The ready flag keeps the empty-list picture away while the list is still awaited.
    if (m_bLiveListReady && rows == 0 && m_pictures[kZbE]) {
        DrawCentred(g, m_pictures[kZbE].get(), kContentX, kContentY, kContentWidth, kContentHeight);
    }
}

void CBallDetailRootUI::PaintCase(Graphics& g) {
    if (m_bCaseAnswerArrived && m_nCaseCount == 0 && m_pictures[kAlE]) {
        FillRoundRect(g, kWhite, kContentX, 100, kContentWidth, 422, 8);
        DrawCentred(g, m_pictures[kAlE].get(), kContentX, 100, kContentWidth, 422);
        return;
    }
    for (int i = 0; i < m_nCaseCount; ++i) {
        const REAL top = static_cast<REAL>(kCaseRowTop[i]);
        FillRoundRect(g, kWhite, kContentX, top, kContentWidth, 98, 8);
        if (m_bCaseTag[i]) FillRoundRect(g, m_dwCaseTagColour[i], 100, top + 8, 64, 24, 4);
    }
}

void CBallDetailRootUI::PaintSelf(Graphics& g) {
    // Until the list has been received, the plain row cards are drawn instead of the empty
    // picture; they also stand in when that picture is missing.
    if (m_bSelfListReceived && m_nSelfCount == 0 && m_pictures[kYdE]) {
        FillRoundRect(g, kWhite, kContentX, kContentY, kContentWidth, 400, 8);
        DrawCentred(g, m_pictures[kYdE].get(), kContentX, kContentY, kContentWidth, 400);
        return;
    }
    // Entry 0 is a filler, as kind 0 is skipped before the lookup.
    static constexpr ARGB kTagColour[] = {0, 0xffffeded, 0xffebf8f2, 0xfff2f2f2};
    for (int i = 0; i < kSelfRows; ++i) {
        const REAL top = static_cast<REAL>(kSelfRowTop[i]);
        FillRoundRect(g, kWhite, kContentX, top, kContentWidth, 72, 8);
        const int kind = m_nSelfTagKind[i];
        if (kind == 0) continue;
        // A text width of 40 gives a tag of 56; a width below 1 counts as unknown and gives 64.
        const int width = m_nSelfTagWidth[i] < 1 ? 64 : m_nSelfTagWidth[i] + 16;
        FillRoundRect(g, kTagColour[kind], 100, top + 40, static_cast<REAL>(width), 24, 4);
    }
}
