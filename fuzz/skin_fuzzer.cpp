// The kit's skin XML as the sprite windows load it: a skin folder of style_global.xml and the
// templates containers\a.xml and containers\b.xml (the three parts of an input), read, applied
// to a window's workspace, built into containers and painted.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tray/uicore/workspace_testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto& folder = fuzz_support::Folder();
    static const std::wstring skinFolder = (folder.bin() / "themes" / "fuzz").wstring();
    static const char* const kFiles[] = {"themes/fuzz/style_global.xml", "themes/fuzz/containers/a.xml",
                                         "themes/fuzz/containers/b.xml"};
    auto parts = fuzz_support::SplitParts(data, size, 3);
    parts.resize(3);
    for (size_t i = 0; i < 3; ++i) folder.Write(kFiles[i], parts[i]);
    auto window = std::make_unique<uicore_testing::TestSpriteWindow>(std::vector<std::wstring>{L"a", L"b"},
                                                                     skinFolder);
    window->Open(win::RECT{100, 100, 300, 300});
    window.reset();
    return 0;
}
