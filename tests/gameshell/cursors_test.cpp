// The game's cursor slots: an image is sent only when the wanted slot changes, a load forces the
// next send, and system cursors follow the slot with the right shape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/render/ttexture.h"
#include "game/shell/widgets/tzrgamecursors.h"

namespace {

struct TCursorLog {
  std::vector<std::string> sent;
  TZRCursorHost Host() {
    TZRCursorHost host;
    host.loadImage = [](const TString&) { return nullptr; };
    host.showImage = [this](const std::shared_ptr<TTexture>&, int x, int y) {
      sent.push_back("image " + std::to_string(x) + "," + std::to_string(y));
    };
    host.showSystemCursor = [this](TZRCursorHost::ESystemCursor shape) {
      sent.push_back(shape == TZRCursorHost::kHand ? "hand" : "arrow");
    };
    return host;
  }
};

TEST(GameCursors, DrawnCursorsAreSentOnlyWhenTheSlotChangesOrWasReloaded) {
  TCursorLog log;
  TZRGameCursors cursors(log.Host());
  cursors.Load(0, "curcor.png", 2, 1);
  cursors.Load(5, "hand.png", 18, 15);
  cursors.Apply();
  cursors.Apply();
  cursors.Select(0);
  cursors.Apply();
  cursors.Select(5);
  cursors.Apply();
  cursors.Select(5);
  cursors.Apply();
  EXPECT_EQ(log.sent, (std::vector<std::string>{"image 2,1", "image 18,15"}));
  // Any load, even of a slot that does not exist, sends the wanted slot again.
  for (int slot : {3, 9, -1}) {
    log.sent.clear();
    cursors.Load(slot, "x.png", 0, 0);
    cursors.Apply();
    cursors.Apply();
    EXPECT_EQ(log.sent, std::vector<std::string>{"image 18,15"}) << slot;
  }
  log.sent.clear();
  cursors.Refresh();
  EXPECT_TRUE(log.sent.empty());  // slot 5's image did not load
}

// After the display was remade the shown image goes again, whether or not the slot changed.
TEST(GameCursors, RefreshSendsTheShownImageAgain) {
  TCursorLog log;
  TZRCursorHost host = log.Host();
  host.loadImage = [](const TString& file) { return TTexture::Create(TTexture::MakeAssetKey(file, false, false, false)); };
  TZRGameCursors cursors(host);
  cursors.Refresh();  // nothing shown yet
  EXPECT_TRUE(log.sent.empty());
  cursors.Load(3, "camera.png", 63, 63);
  cursors.Select(3);
  cursors.Apply();
  cursors.Refresh();
  cursors.Refresh();
  EXPECT_EQ(log.sent, (std::vector<std::string>{"image 63,63", "image 63,63", "image 63,63"}));
}

TEST(GameCursors, SystemCursorsFollowTheSlotShapeByShape) {
  TCursorLog log;
  TZRGameCursors cursors(log.Host());
  cursors.SetDrawnCursors(false);
  std::vector<std::string> expected;
  for (int slot : {0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 2}) {
    cursors.Select(slot);
    cursors.Apply();
  }
  EXPECT_EQ(log.sent, (std::vector<std::string>{"arrow", "hand", "hand", "arrow", "hand", "hand", "arrow", "arrow",
                                                "arrow", "hand"}));
  log.sent.clear();
  cursors.Refresh();  // nothing drawn to send again
  EXPECT_TRUE(log.sent.empty());
}

}  // namespace
