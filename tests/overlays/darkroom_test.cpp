// A dark room on the headless display: its shade, drawn in pieces of a fixed grid so that the display
// keeps what the light did not reach, is the very picture of the four rectangles around the light
// wherever the light is, and a move of the light draws again only the tiles near its old and new place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/render/tblendmode.h"
#include "core/render/tdrawparams.h"
#include "core/render/ttexture.h"
#include "core/sprite/tsprite.h"
#include "game/play/level/tzrgameroom.h"
#include "game/play/level/tzrgameroommanager.h"
#include "overlayfixture.h"
#include "platform/display/device.h"
#include "tests/play/playfixture.h"

namespace overlaytest {
namespace {

constexpr uint32_t kField = 0xFF000000u;

// A picture that notes each time it is drawn, by the name of the object it shows.
class CountingSprite : public TSprite {
 public:
  static TSpriteRef Make(const std::string& name, const TTextureRef& texture, std::vector<std::string>& drawn) {
    return Attach(new CountingSprite(name, drawn), texture);
  }
  void Draw(const TDrawParams& parent, int depth) override {
    drawn_.push_back(name_);
    TSprite::Draw(parent, depth);
  }

 private:
  CountingSprite(const std::string& name, std::vector<std::string>& drawn) : TSprite(0), name_(name), drawn_(drawn) {}
  std::string name_;
  std::vector<std::string>& drawn_;
};

class DarkRoom : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    // A picture that differs from pixel to pixel, so that a shade drawn twice or missed shows.
    std::vector<uint32_t> room(size_t(1024) * 768);
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 1024; ++x)
        room[size_t(y) * 1024 + size_t(x)] = 0xFF000000u | uint32_t((x * 7 + y) & 0xFF) << 16 |
                                             uint32_t((y * 5) & 0xFF) << 8 | uint32_t((x ^ y) & 0xFF);
    Picture("scenes/dark", 1024, 768, room);
    Image("interface/black2", 16, 16, 0xFF000000u, false);
    // The light: clear in its middle, dark at its edge; the glow a softer ring.
    std::vector<uint32_t> light(size_t(100) * 100), glow(light.size());
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) {
        const double r = std::min(1.0, std::hypot(x - 49.5, y - 49.5) / 50.0);
        light[size_t(y) * 100 + size_t(x)] = uint32_t(r * 255.0) << 24;
        glow[size_t(y) * 100 + size_t(x)] = uint32_t((1.0 - r) * 120.0) << 24 | 0xFFE0A0u;
      }
    Picture("interface/mask2", 100, 100, light);
    Picture("interface/mask3", 100, 100, glow);
    Rescan();
    rig_ = std::make_unique<play_test::TPlayRig>("dark");
    rig_->level.Host().loadTexture = [](const TString& name) {
      const std::string n = name.CStr();
      return TTexture::Get(TString(n.rfind("assets/", 0) == 0 ? n.substr(7).c_str() : n.c_str()), 0);
    };
    rig_->WriteLevel("hall\nscenes/dark\n\n\n\n-\n", "", "");
    rig_->Load();
    room_ = rig_->rooms.FindRoom("hall");
    ASSERT_NE(room_, nullptr);
    ASSERT_EQ(room_->lightMask ? room_->lightMask->GetWidth() : 0, 100);
    black_ = TTexture::Get("interface/black2", 0);
    ASSERT_TRUE(black_);
  }
  void TearDown() override {
    rig_.reset();
    OverlayTest::TearDown();
  }

  void Picture(const std::string& name, int w, int h, const std::vector<uint32_t>& pixels) {
    const std::filesystem::path path = folder / "assets" / (name + ".png");
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(pdx::WritePngArgb(path.string(), uint32_t(w), uint32_t(h), pixels.data())) << name;
  }

  // The room dark with the pointer at (x, y), as the game draws it.
  std::vector<uint32_t> Dark(int x, int y) {
    room_->SetDarkness(1);
    room_->SetPointer(x, y);
    return Frame(kField, [this] { room_->Draw(1.0f); });
  }

  // The same picture drawn the plain way: the lit room, the four black rectangles of the layout around
  // the light, then the glow and the light as the room draws them.
  std::vector<uint32_t> FourRectangles(int x, int y) {
    room_->SetDarkness(0);
    const SDarknessLayout layout = ComputeDarkness(x, y, 100);
    return Frame(kField, [&] {
      room_->Draw(1.0f);
      End2dGuard block;
      for (const SDarknessLayout::SBox& box : layout.shade) {
        if (box.w <= 0 || box.h <= 0) continue;
        TDrawParams params(TVec2(box.x + box.w / 2.0f, box.y + box.h / 2.0f), 0.85f, 1.0f, 0);
        params.transform.Scale(float(box.w) / 16.0f, float(box.h) / 16.0f);
        black_->Draw(params);
      }
      const float scale = float(layout.lightSize) / 100.0f;
      TRenderer::Get()->SetBlendMode(kBlendAdditiveAlpha);
      room_->glowMask->DrawAt(float(layout.pointerX), float(y), 0.9f, scale, 0.0f, 0);
      TRenderer::Get()->SetBlendMode(kBlendNormal);
      room_->lightMask->DrawAt(float(layout.pointerX), float(y), 0.85f, scale, 0.0f, 0);
    });
  }

  std::unique_ptr<play_test::TPlayRig> rig_;
  TZRGameRoom* room_ = nullptr;
  std::shared_ptr<TTexture> black_;
};

TEST_F(DarkRoom, TheShadeInPiecesIsThePictureOfTheFourRectanglesWhereverTheLightIs) {
  // The middle, light edges on the grid's lines, the light partly off every side, past the play field.
  const struct {
    int x, y;
  } points[] = {{400, 384}, {101, 97}, {128 + 70, 256 + 70}, {5, 5}, {1000, 760}, {843, 0}, {10, 767}, {600, 40}};
  room_->SetDarkness(0);
  const std::vector<uint32_t> lit = Frame(kField, [this] { room_->Draw(1.0f); });
  for (const auto& p : points) {
    const std::vector<uint32_t> plain = FourRectangles(p.x, p.y);
    const std::vector<uint32_t> dark = Dark(p.x, p.y);
    size_t differing = 0, shaded = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
      differing += plain[i] != dark[i];
      shaded += dark[i] != lit[i];
    }
    EXPECT_EQ(differing, 0u) << "the light at " << p.x << "," << p.y;
    EXPECT_GT(shaded, plain.size() / 2) << "the room is dark around the light at " << p.x << "," << p.y;
  }
}

TEST_F(DarkRoom, AMoveOfTheLightDrawsAgainOnlyTheTilesNearItsOldAndNewPlace) {
  pdx::Device* device = Data().device;
  ASSERT_NE(device, nullptr);
  // Both buffers of the flip chain hold the light at the first place, then it moves a few pixels.
  Dark(300, 300);
  Dark(300, 300);
  Dark(306, 304);
  const pdx::Device::FlushStats& moved = device->lastFlush();
  ASSERT_TRUE(moved.cached);
  // The light is at most 190 pixels wide: with the cells it reaches, well under a fifth of the screen.
  EXPECT_GT(moved.tilesDrawn, 0u);
  EXPECT_LT(moved.tilesDrawn * 5, moved.tiles) << moved.tilesDrawn << " of " << moved.tiles << " tiles drawn again";
  // Its square (170 pixels a side) at both places spans x and y 215 to 391: no more than the shade's
  // 32-pixel pieces it reaches change, all within 192 to 448, sixteen 16-pixel tiles a side (the blocks
  // it leaves alone are the same draws).
  EXPECT_LE(moved.tilesDrawn, 16u * 16u) << moved.tilesDrawn << " tiles drawn again";
}

// A close-up fading in over its room draws that room first itself: the room is not drawn twice, and the
// picture is the one of both drawn in full, the room under the close-up at the fade's opacity.
TEST_F(DarkRoom, ACloseUpFadingInOverItsRoomIsThePictureOfTheRoomAndTheCloseUpAtItsOpacity) {
  std::vector<uint32_t> desk(size_t(300) * 200);
  for (size_t i = 0; i < desk.size(); ++i) desk[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  Picture("scenes/desk", 300, 200, desk);
  Rescan();
  rig_.reset();
  play_test::TPlayRig rig("fade");
  // The pictures of the places as the game's are, without alpha.
  rig.level.Host().loadTexture = [](const TString& name) {
    const std::string n = name.CStr();
    const bool scene = n.rfind("scenes/", 0) == 0;
    return TTexture::Get(TString(n.rfind("assets/", 0) == 0 ? n.substr(7).c_str() : n.c_str()),
                         scene ? kTextureRequestAlphaOff : 0);
  };
  // Pictures in the hall: one beside the close-up, one behind its opening, one across its edge.
  for (const char* name : {"beside", "behind", "across"})
    Picture(std::string("objects/") + name, 40, 40, std::vector<uint32_t>(size_t(40) * 40, 0xFFC06030u));
  Rescan();
  std::vector<std::string> drawn;
  rig.level.Host().makeSprite = [&drawn](int, const TString& file) -> TSpriteRef {
    const std::string name = std::filesystem::path(file.CStr()).stem().string();
    return CountingSprite::Make(name, TTexture::Get(TString(("objects/" + name).c_str()), 0), drawn);
  };
  auto object = [](const std::string& name, const std::string& at) {
    return name + "\n" + at + "\nobjects/" + name + ".png\n1,1\n\nLocation=hall\n-\n";
  };
  // The opening is 300 x 200 about (414, 384): x 264 to 564, y 284 to 484.
  rig.WriteLevel("hall\nscenes/dark\n\n\n\n-\ndesk\nscenes/desk\nhall\n\n\n-\n",
                 object("beside", "100,300") + object("behind", "414,384") + object("across", "264,384"), "");
  rig.Load();
  TZRGameRoom* hall = rig.rooms.FindRoom("hall");
  TZRGameRoom* close = rig.rooms.FindRoom("desk");
  ASSERT_TRUE(hall && close && hall->CoversField());
  rig.rooms.SwitchToRoomByName("desk", false);
  rig.now += TZRGameRoomManager::kCrossFadeMs * 3 / 7;
  const float opacity = 3.0f / 7.0f;
  const std::vector<uint32_t> plain = Frame(kField, [&] {
    hall->DrawWithEffects();
    close->Draw(opacity);
  });
  const std::vector<uint32_t> fading = Frame(kField, [&] { rig.rooms.Draw(); });
  size_t differing = 0, fromDesk = 0;
  for (size_t i = 0; i < plain.size(); ++i) differing += plain[i] != fading[i];
  const std::vector<uint32_t> room = Frame(kField, [&] { hall->Draw(1.0f); });
  for (size_t i = 0; i < plain.size(); ++i) fromDesk += room[i] != fading[i];
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(fromDesk, size_t(300) * 200 / 2) << "the close-up shows through";
  // Shown whole, the opaque close-up has its room drawn around it only: the same picture as the room
  // drawn whole under it (its pictures are opaque, so drawn twice they are the same), dark or lit. Of
  // the room's objects, each is drawn in the pieces round the opening it reaches only.
  rig.rooms.SwitchToRoomByName("desk", true);
  drawn.clear();
  Frame(kField, [&] { close->Draw(1.0f); });
  auto times = [&drawn](const std::string& name) { return std::count(drawn.begin(), drawn.end(), name); };
  EXPECT_EQ(times("beside"), 2) << "above the opening and left of it";
  EXPECT_EQ(times("behind"), 0);
  EXPECT_EQ(times("across"), 1);
  for (const uint8_t darkness : {0, 1}) {
    close->SetDarkness(darkness);
    close->SetPointer(200, 300);
    const std::vector<uint32_t> whole = Frame(kField, [&] {
      hall->Draw(1.0f);
      close->Draw(1.0f);
    });
    const std::vector<uint32_t> around = Frame(kField, [&] { close->Draw(1.0f); });
    differing = 0;
    for (size_t i = 0; i < whole.size(); ++i) differing += whole[i] != around[i];
    EXPECT_EQ(differing, 0u) << "darkness " << int(darkness);
  }
}

}  // namespace
}  // namespace overlaytest
