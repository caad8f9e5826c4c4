// The shipped pictures the menus lay over other pictures meet them without a seam: the light
// mask is as dark at its edge as the black around it, and a dialog's shadow fades out before
// the edge of its picture.
#include <gtest/gtest.h>

#include <string>

#include "core/render/imagedecoder.h"

namespace {

int Alpha(const TDecodedImage& image, int x, int y) { return int(image.pixels[size_t(y) * size_t(image.side) + size_t(x)] >> 24); }

TDecodedImage Load(const char* file) {
  TDecodedImage image;
  EXPECT_TRUE(LoadPngImage((std::string("::" MG_SOURCE_DIR "/assets/") + file).c_str(), image)) << file;
  return image;
}

TEST(MenuPictures, TheLightMaskIsFullyDarkAtItsEdgeAndClearInItsMiddle) {
  const TDecodedImage mask = Load("interface/mask2.png");
  ASSERT_GT(mask.width, 0);
  for (int i = 0; i < mask.width; ++i) {
    EXPECT_EQ(Alpha(mask, i, 0), 255) << i;
    EXPECT_EQ(Alpha(mask, i, mask.height - 1), 255) << i;
  }
  for (int i = 0; i < mask.height; ++i) {
    EXPECT_EQ(Alpha(mask, 0, i), 255) << i;
    EXPECT_EQ(Alpha(mask, mask.width - 1, i), 255) << i;
  }
  EXPECT_EQ(Alpha(mask, mask.width / 2, mask.height / 2), 0);
}

TEST(MenuPictures, DialogBoardsLeaveTheirPicturesEdgeClear) {
  for (const char* file : {"menu/question_bg.png", "menu/pause_bg.png"}) {
    const TDecodedImage board = Load(file);
    ASSERT_GT(board.width, 0) << file;
    for (int x = 0; x < board.width; ++x) EXPECT_LE(Alpha(board, x, 0), 1) << file << " top, x " << x;
    for (int y = 0; y < board.height; ++y) EXPECT_LE(Alpha(board, 0, y), 1) << file << " left, y " << y;
  }
}

}  // namespace
