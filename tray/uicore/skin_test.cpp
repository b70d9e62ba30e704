/*
 * Checks the skin loader against real files written into a temporary program folder. The cases
 * cover the conversion of UTF-8 text, the naming of templates, the failures that must leave a skin
 * empty, and the place of the ball's skin folder. Each test makes its own TempProgramFolder, so no
 * files are shared between them.
 */
#include "tray/uicore/skin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "testing/temp_program_folder.h"

namespace {

using testing_support::TempProgramFolder;
using VeskUICore::CSkin;
using VeskUICore::ReadUtf8FileW;

constexpr char kStyle[] = "<Global><Font id=\"0\" name=\"Microsoft YaHei\"/></Global>";

// Widens the relative name one char at a time, which is right for ASCII names only.
std::wstring Folder(const TempProgramFolder& prog, const char* relative) {
    return prog.binW() + L"\\" + std::wstring(relative, relative + std::strlen(relative));
}

TEST(ReadUtf8FileW, ReadsUtf8WithOrWithoutMarkAndRefusesWhatHoldsNoText) {
    TempProgramFolder prog;
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        std::wstring text;
    } cases[] = {
        {"plain.xml", "<a>精灵</a>", true, L"<a>精灵</a>"},
        {"marked.xml", "\xEF\xBB\xBF<a/>", true, L"<a/>"},
        {"only_mark.xml", "\xEF\xBB\xBF", false, L""},
        {"empty.xml", "", false, L""},
        // Ill-formed bytes become replacement characters rather than ending the text.
        {"broken.xml",
         "a\xFF"
         "b",
         true,
         L"a\uFFFD"
         "b"},
    };
    for (const Case& c : cases) {
        prog.Write(c.name, c.bytes);
        // The old content must be gone even when the read fails, so `out` starts non-empty and is
        // compared with the expected text in failing cases too.
        std::wstring out = L"left over";
        EXPECT_EQ(ReadUtf8FileW(Folder(prog, c.name).c_str(), out), c.ok) << c.name;
        EXPECT_EQ(out, c.text) << c.name;
    }
    std::wstring out = L"left over";
    EXPECT_FALSE(ReadUtf8FileW(Folder(prog, "missing.xml").c_str(), out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(ReadUtf8FileW(nullptr, out));
}

TEST(CSkinLoad, ReadsTheStyleAndNamesEachTemplateByItsFileNameUpToTheLastPoint) {
    TempProgramFolder prog;
    // The mark in front of the style must not reach GetGlobalStyle(), which is compared with the
    // bare text below.
    prog.Write("skin/style_global.xml", std::string("\xEF\xBB\xBF") + kStyle);
    prog.Write("skin/containers/template_ball.xml", "<Container/>");
    prog.Write("skin/containers/template_ball.old.xml", "<Label/>");
    prog.Write("skin/containers/notes.txt", "<Container/>");
    prog.Write("skin/containers/empty.xml", "");  // unreadable as text: skipped
    // A directory whose name matches "*.xml" is found by the search as well and must not become a
    // template.
    std::filesystem::create_directories(prog.bin() / "skin/containers/folder.xml");

    CSkin skin;
    ASSERT_TRUE(skin.Load(Folder(prog, "skin").c_str()));
    EXPECT_TRUE(skin.IsLoaded());
    EXPECT_EQ(skin.GetGlobalStyle(), L"<Global><Font id=\"0\" name=\"Microsoft YaHei\"/></Global>");
    // Five entries lie in the folder, but the text file misses the pattern, the directory is
    // passed over and the empty file yields no text, which leaves two.
    ASSERT_EQ(skin.GetTemplates().size(), 2u);
    EXPECT_EQ(skin.FindTemplate(L"template_ball"), L"<Container/>");
    EXPECT_EQ(skin.FindTemplate(L"template_ball.old"), L"<Label/>");
    // Names match exactly, letter case included.
    EXPECT_EQ(skin.FindTemplate(L"Template_Ball"), L"");
    EXPECT_EQ(skin.FindTemplate(L"empty"), L"");
    EXPECT_EQ(skin.FindTemplate(nullptr), L"");

    // A folder given with its trailing separator loads the same.
    CSkin again;
    EXPECT_TRUE(again.Load((Folder(prog, "skin") + L"\\").c_str()));
    // Comparing the whole maps covers names and contents alike, so a doubled separator in the path
    // would be noticed if it changed what is found.
    EXPECT_EQ(again.GetTemplates(), skin.GetTemplates());
}

TEST(CSkinLoad, FailsWithoutItsStyleOrWithoutAnyTemplateAndForgetsAnEarlierLoad) {
    TempProgramFolder prog;
    prog.Write("good/style_global.xml", kStyle);
    prog.Write("good/containers/a.xml", "<Container/>");
    prog.Write("no_style/containers/a.xml", "<Container/>");
    prog.Write("no_templates/style_global.xml", kStyle);
    prog.Write("no_templates/containers/a.txt", "<Container/>");
    prog.Write("empty_style/style_global.xml", "");
    prog.Write("empty_style/containers/a.xml", "<Container/>");

    for (const char* folder : {"no_style", "no_templates", "empty_style", "missing"}) {
        CSkin skin;
        // A good load comes first in each round; otherwise the empty results below would prove
        // nothing about forgetting the earlier skin.
        ASSERT_TRUE(skin.Load(Folder(prog, "good").c_str()));
        EXPECT_FALSE(skin.Load(Folder(prog, folder).c_str())) << folder;
        EXPECT_FALSE(skin.IsLoaded()) << folder;
        EXPECT_EQ(skin.FindTemplate(L"a"), L"") << folder;
        EXPECT_TRUE(skin.GetGlobalStyle().empty()) << folder;
    }
    CSkin skin;
    EXPECT_FALSE(skin.Load(L""));
    EXPECT_FALSE(skin.Load(nullptr));
}

// BallSkinFolder works from the path of the running module, so this test relies on
// TempProgramFolder making that path lie in its own folder.
TEST(BallSkinFolder, IsBelowTheProgramFolder) {
    TempProgramFolder prog;
    EXPECT_EQ(VeskUICore::BallSkinFolder(), prog.binW() + L"\\themes\\style_ball");
}

}  // namespace
