/*
 * Maps Windows font family names to installed faces and builds the Pango layouts that measure and
 * draw text. A name is folded to lower case, looked up among the CJK aliases and then confirmed by
 * a fontconfig listing; GdiFace adds the fallback for names that resolve to nothing. TextToUtf8
 * prepares wide text, and NewLayout joins it with a TextStyle. The caller owns the returned
 * layouts and contexts and releases them with g_object_unref and cairo_destroy.
 */
#include "platform/gdi/fonts.h"

#include <fontconfig/fontconfig.h>

#include <cwctype>
#include <map>
#include <mutex>

#include "platform/gdi/text_layout.h"
#include "platform/win/codepage.h"

namespace win {

namespace {

// Windows families that stand for the CJK face (compared without case).
constexpr const wchar_t* kCjkAliases[] = {
    L"microsoft yahei",
    L"microsoft yahei ui",
    L"微软雅黑",
    L"simhei",
    L"黑体",
    L"simsun",
    L"nsimsun",
    L"宋体",
    L"新宋体",
};

std::wstring Fold(const std::wstring& s) {
    std::wstring r(s);
    for (auto& c : r) c = static_cast<wchar_t>(std::towlower(c));
    return r;
}

bool FamilyInstalled(const std::string& family) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    // A null configuration means fontconfig's current one. Only the number of matches matters, so
    // the family is the only property requested.
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    bool found = set && set->nfont > 0;
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

}  // namespace

std::string InstalledFontFace(const std::wstring& family) {
    if (family.empty()) return std::string();
    // The folded name is the cache key, so "SimSun" and "SIMSUN" share one entry.
    const std::wstring folded = Fold(family);
    static std::mutex m;
    static std::map<std::wstring, std::string> known;  // fontconfig listings are slow
    {
        // The lock is not held during the slow listing. Two threads may look up the same name at
        // once; both reach the same answer and emplace keeps the first.
        std::lock_guard<std::mutex> lock(m);
        auto it = known.find(folded);
        if (it != known.end()) return it->second;
    }
    std::string face;
    for (const wchar_t* alias : kCjkAliases) {
        if (folded == alias) face = kCjkFontFace;
    }
    if (face.empty()) face = gdi_detail::TextToUtf8(family.c_str(), static_cast<int>(family.size()));
    // Aliases are checked too: without the CJK face they resolve to nothing. Empty results are
    // cached like the others.
    if (!FamilyInstalled(face)) face.clear();
    std::lock_guard<std::mutex> lock(m);
    known.emplace(folded, face);
    return face;
}

}  // namespace win

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig links its patterns by offsets, not pointers, so every pattern still cached at exit
// (pango's font caches, the parsed configuration) looks unreachable to the leak checker.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif

namespace win::gdi_detail {

std::string GdiFace(const std::wstring& family) {
    std::string face = InstalledFontFace(family);
    return face.empty() ? std::string(kCjkFontFace) : face;
}

std::string TextToUtf8(const wchar_t* text, int length) {
    if (!text) return std::string();
    // A negative length reads up to the NUL; otherwise exactly `length` units are taken.
    std::wstring clean = length < 0 ? std::wstring(text) : std::wstring(text, static_cast<size_t>(length));
    for (auto& c : clean) {
        auto u = static_cast<uint32_t>(c);
        // Surrogates and values above 0x10FFFF have no UTF-8 form, so each becomes the replacement
        // character.
        if ((u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) c = 0xFFFD;
    }
    return WideToUtf8Strict(clean);
}

PangoLayout* NewLayout(cairo_t* cr, const TextStyle& style, const std::string& utf8, bool antialias) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
    cairo_font_options_destroy(options);
    // The layout already exists when its context's font options change, so Pango must be told to
    // drop what it computed from the old ones.
    pango_layout_context_changed(layout);

    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, style.face.c_str());
    // An absolute size is in device units, so no resolution scaling applies: 16 pixels become 16 *
    // 1024 = 16384 Pango units.
    pango_font_description_set_absolute_size(desc, style.pixelSize * PANGO_SCALE);
    pango_font_description_set_weight(desc, static_cast<PangoWeight>(style.weight));
    pango_font_description_set_style(desc, style.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);

    if (style.underline || style.strikeout) {
        PangoAttrList* attrs = pango_attr_list_new();
        if (style.underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (style.strikeout) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
        pango_layout_set_attributes(layout, attrs);
        // The layout holds its own reference to the list, and the list owns the attributes
        // inserted into it.
        pango_attr_list_unref(attrs);
    }
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    return layout;
}

cairo_t* NewMeasureContext() {
    // Measuring draws nothing, so one pixel is enough.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(s);
    cairo_surface_destroy(s);  // the context keeps it
    return cr;
}

// Measures ascent plus descent at 100 pixels and scales linearly. If they add up to 120 pixels
// (122880 Pango units), a cell height of 24 gives 24 * 100 * 1024 / 122880 = 20 pixels.
double EmForCellHeight(const std::string& face, double cellHeight) {
    cairo_t* cr = NewMeasureContext();
    TextStyle probe;
    probe.face = face;
    probe.pixelSize = 100;
    PangoLayout* layout = NewLayout(cr, probe, std::string(), true);
    PangoFontMetrics* metrics = pango_context_get_metrics(pango_layout_get_context(layout),
                                                          pango_layout_get_font_description(layout), nullptr);
    double cell = pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics);
    pango_font_metrics_unref(metrics);
    g_object_unref(layout);
    cairo_destroy(cr);
    // Without usable metrics the cell height itself serves as the size.
    return cell > 0 ? cellHeight * 100.0 * PANGO_SCALE / cell : cellHeight;
}

}  // namespace win::gdi_detail
