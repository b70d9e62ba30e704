#include "platform/d2d/gif_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/gif_writer_testing.h"

namespace {

// A GIF of `frames` frames of `side` x `side` pixels (index 1 throughout) on a screen of that size.
std::string Frames(int frames, int side) {
    std::string out;
    int error = 0;
    GifFileType* gif = gdi_testing::OpenGifWriter(&out);
    const GifColorType colors[2] = {{0, 0, 0}, {255, 0, 0}};
    ColorMapObject* map = GifMakeMapObject(2, colors);
    EGifPutScreenDesc(gif, side, side, 1, 0, map);
    std::vector<GifPixelType> row(side, 1);
    for (int f = 0; f < frames; ++f) {
        EGifPutImageDesc(gif, 0, 0, side, side, false, nullptr);
        for (int y = 0; y < side; ++y) EGifPutLine(gif, row.data(), side);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// Frames that compress well can make a small file hold far more than its size: what the frames
// of one file may hold in all is bounded, their pixels and colour tables counted.
TEST(GifFile, FramesHoldNoMoreThanTheFilesBudget) {
    const std::string file = Frames(3, 100);
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    const size_t frame = sizeof(d2d::detail::GifFrame) + 100 * 100 + 2 * 4;
    const auto whole = d2d::detail::ParseGif(bytes, file.size(), 3 * frame);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->frames.size(), 3u);
    EXPECT_FALSE(d2d::detail::ParseGif(bytes, file.size(), 3 * frame - 1));
    EXPECT_TRUE(d2d::detail::ParseGif(bytes, file.size()));  // well within the usual budget
}

}  // namespace
