// The shipped pictures the menus lay over other pictures meet them without a seam: the light
// mask is as dark at its edge as the black around it, and a dialog's shadow fades out before
// the edge of its picture. The intro's Skip and Next stand level where the intro centres them,
// and the notebook's margin line stays left of the panel's text.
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

// The middle of the rows the button covers (alpha above half).
double OpaqueMiddleRow(const TDecodedImage& image) {
  int top = -1, bottom = -1;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (Alpha(image, x, y) > 128) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
  return (top + bottom) / 2.0;
}

TEST(MenuPictures, TheIntrosSkipAndNextStandLevel) {
  // The intro draws Skip centred at y 720 and Next at y 725.
  const TDecodedImage skip = Load("aboutthemovie/skip.png"), next = Load("aboutthemovie/next.png");
  ASSERT_GT(skip.height, 0);
  ASSERT_GT(next.height, 0);
  for (const char* lit : {"aboutthemovie/skip_light.png", "aboutthemovie/next_light.png"})
    EXPECT_EQ(Load(lit).height, std::string(lit).find("skip") != std::string::npos ? skip.height : next.height) << lit;
  const double skipMiddle = 720 - skip.height / 2.0 + OpaqueMiddleRow(skip);
  const double nextMiddle = 725 - next.height / 2.0 + OpaqueMiddleRow(next);
  EXPECT_NEAR(skipMiddle, nextMiddle, 1.0);
}

TEST(MenuPictures, TheNotebooksMarginLineIsLeftOfItsText) {
  // The panel draws the page from x 846 and its lines of text from x 858.
  const TDecodedImage page = Load("interface/notebook.png");
  ASSERT_GT(page.width, 0);
  const int y = page.height / 2;
  int margin = -1;
  for (int x = 0; x < page.width && margin < 0; ++x) {
    const uint32_t p = page.pixels[size_t(y) * size_t(page.side) + size_t(x)];
    const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF);  // 0xAARRGGBB
    if (r > g + 25) margin = x;
  }
  ASSERT_GE(margin, 0) << "no margin line";
  EXPECT_LE(846 + margin, 858 - 4);
}

}  // namespace
