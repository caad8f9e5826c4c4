// Animation files in both forms, their resolution and sheets, frame drawing, damaged files, and mesh files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animfixture.h"
#include "core/base/debuglog.h"
#include "core/base/tasset.h"
#include "core/sprite/tanimatedsprite.h"
#include "core/sprite/tanimatedtexture.h"
#include "core/sprite/tmodel.h"
#include "tests/support/drawrecorder.h"

namespace {

using namespace animfixture;

// Builds small animation and mesh files in memory, loads them through the asset classes and
// compares frames, scripts, drawing and bounds with worked values. An animation comes as XML text
// or as binary chunks, and both have to give the same frame records; the sheet image is looked up
// after that. Damaged input has to end in a failed load, not a half-filled asset. Files added
// through a MemoryFiles object are what the loaders find, so they must be added before the first
// request for them.
const char* const kXml =
    "<sequence name=\"walk\" source=\"studio\">"
    "<img regx=\"1\" regy=\"2\" w=\"128\" h=\"64\" name=\"sheet.png\"/>"
    "<framelist>"
    "<frame name=\"a\" x=\"0\" y=\"0\" w=\"100\" h=\"50\" regx=\"30\" regy=\"10\" xform=\"1 0 0 1 10 20\">"
    "<anchor name=\"hand\" x=\"4\" y=\"5\"/></frame>"
    "<note/>"
    "<frame name=\"b\" x=\"0\" y=\"50\" w=\"20\" h=\"10\" alpha=\"0.5\"/>"
    "<frame name=\"c\" x=\"20\" y=\"50\" w=\"20\" h=\"10\" regx=\"2\" regy=\"3\" xform=\"2 0 0 2\"/>"
    "</framelist>"
    "<script luascript=\"function DoAnim() frames{1,2,3}; end\"/>"
    "</sequence>";

// The same three frames in the chunk form.
std::vector<Frame> ThreeFrames()
{
  Frame a{30, 10, 0, 0, 100, 50, 1.0f, {1, 0, 0, 1, 10, 20}, "a", {{"hand", 4, 5}}};
  // Chunk records spell out what the XML leaves to inheritance: b repeats the registration point
  // and transform of a, and c has zeros for the two transform numbers its XML omits.
  Frame b{30, 10, 0, 50, 20, 10, 0.5f, {1, 0, 0, 1, 10, 20}, "b", {}};
  Frame c{2, 3, 20, 50, 20, 10, 1.0f, {2, 0, 0, 2, 0, 0}, "c", {}};
  return {a, b, c};
}

TDrawParams At(float x, float y, int flags = 0)
{
  return TDrawParams(TVec2(x, y), 1.0f, 1.0f, flags);
}

// Installs an asset manager of its own for each test, with a 128 by 64 sheet in place, since
// loading an animation also needs its image. The manager is uninstalled before the member is
// destroyed.
class AnimationFileTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    SetAssetManager(&manager);
    files.Add("sheet.png", MakePng(128, 64, 0xFF20A040u));
  }
  void TearDown() override { SetAssetManager(nullptr); }

  drawrecorder::TDrawRecorderScope scope;
  TAssetManager manager;
  MemoryFiles files;
};

} // namespace

TEST_F(AnimationFileTest, BothFormsReadTheSameFramesWithInheritedPlacement)
{
  files.Add("anims/xmlwalk.xml", std::string(kXml));
  files.Add("anims/anmwalk.anm", MakeAnm(2, ThreeFrames(), "function DoAnim() frames{1,2,3}; end", "sheet.png"));
  for (const char* name : {"anims/xmlwalk", "anims/anmwalk"}) {
    SCOPED_TRACE(name);
    auto anim = TAnimatedTexture::Get(name);
    ASSERT_TRUE(anim);
    EXPECT_EQ(anim->GetSequenceName(), "walk");
    EXPECT_EQ(anim->GetSource(), "studio");
    EXPECT_EQ(anim->GetFolder(), "anims/");
    EXPECT_EQ(anim->GetImageName(), "sheet.png");
    // The sheet values keep the order of the img attributes regx, regy, w, h, so index 0 is 1 and
    // index 3 is 64.
    EXPECT_EQ(anim->GetSheetValues()[0], 1);
    EXPECT_EQ(anim->GetSheetValues()[3], 64);
    ASSERT_EQ(anim->GetFrameCount(), 3);
    const SAnimFrame* a = anim->GetFrameRecord(0);
    const SAnimFrame* b = anim->GetFrameRecord(1);
    const SAnimFrame* c = anim->GetFrameRecord(2);
    EXPECT_EQ(a->name, "a");
    ASSERT_EQ(a->anchors.size(), 1u);
    EXPECT_EQ(a->anchors[0].name, "hand");
    EXPECT_EQ(a->anchors[0].y, 5);
    // The second frame inherits the registration point and transform of the first.
    EXPECT_EQ(anim->GetRegistrationPoint(1), TPoint(30, 10));
    EXPECT_FLOAT_EQ(b->e, 10.0f);
    EXPECT_FLOAT_EQ(b->f, 20.0f);
    EXPECT_FLOAT_EQ(b->alpha, 0.5f);
    // Four numbers of six: e and f stay 0.
    EXPECT_FLOAT_EQ(c->a, 2.0f);
    EXPECT_FLOAT_EQ(c->d, 2.0f);
    EXPECT_FLOAT_EQ(c->e, 0.0f);
    // The rectangle holds edges, not a size: x 20 plus w 20 gives 40, and y 50 plus h 10 gives 60.
    EXPECT_EQ(anim->GetFrameRect(2), TRect(20, 50, 40, 60));
    // Index 3 lies past the last of three frames and gives an empty rectangle.
    EXPECT_EQ(anim->GetFrameRect(3), TRect());
    EXPECT_EQ(anim->GetScriptText(), "function DoAnim() frames{1,2,3}; end");
  }
}

TEST_F(AnimationFileTest, ChunkVersionsAndTheDefaultScript)
{
  std::vector<Frame> frames = ThreeFrames();
  files.Add("v1.anm", MakeAnm(1, frames, nullptr, "sheet.png"));
  files.Add("v2.anm", MakeAnm(2, frames, nullptr, "sheet.png"));
  auto v1 = TAnimatedTexture::Get("v1.anm");
  auto v2 = TAnimatedTexture::Get("v2.anm");
  ASSERT_TRUE(v1);
  ASSERT_TRUE(v2);
  // The same frames went into both files, so the 0.5 of frame b is lost in the version 1 form and
  // reads as fully opaque.
  EXPECT_FLOAT_EQ(v1->GetFrameRecord(1)->alpha, 1.0f) << "version 1 carries no frame alpha";
  EXPECT_FLOAT_EQ(v2->GetFrameRecord(1)->alpha, 0.5f);
  EXPECT_EQ(v1->GetFrameRect(2), v2->GetFrameRect(2));
  // Without a script in the file, one is made from the frame count: it lists the frames from 1 and
  // waits 60 ms on each.
  EXPECT_EQ(v2->GetScriptText(), "function DoAnim()\n    delay(60);\n    frames{1,2,3};\nend\n");
  EXPECT_EQ(TAnimatedTexture::MakeDefaultScript(0), "function DoAnim()\n    delay(60);\nend\n");

  // A file without frames still loads; an XML file without a script element gets the default.
  files.Add("empty.anm", MakeAnm(2, {}, nullptr, "sheet.png"));
  auto empty = TAnimatedTexture::Get("empty.anm");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->GetFrameCount(), 0);
  EXPECT_EQ(empty->GetWidth(), 0);
  // With no earlier frame to inherit from, the missing registration point becomes (0, 0) and the
  // transform stays unset.
  files.Add("noscript.xml", std::string("<sequence><img name=\"sheet.png\"/><framelist>"
                                        "<frame w=\"5\" h=\"5\"/><frame w=\"5\" h=\"5\"/></framelist></sequence>"));
  auto noscript = TAnimatedTexture::Get("noscript.xml");
  ASSERT_TRUE(noscript);
  EXPECT_EQ(noscript->GetScriptText(), TAnimatedTexture::MakeDefaultScript(2));
  EXPECT_EQ(noscript->GetRegistrationPoint(1), TPoint(0, 0));
  EXPECT_FALSE(noscript->GetFrameRecord(1)->HasTransform());
}

TEST_F(AnimationFileTest, NamesResolveAsGivenThenXmlThenAnmAndSheetsFallBackToTheBareName)
{
  const Bytes anm = MakeAnm(2, ThreeFrames(), "-- anm", "sheet.png");
  // 36 is the length of the whole script, from "function" to the closing "end", so the attribute's
  // text is swapped and the markup around it stays valid.
  const std::string xml = std::string(kXml).replace(std::string(kXml).find("function"), 36, "-- xml");
  files.Add("anims/door.xml", xml);
  files.Add("anims/door.anm", anm);
  // Both files exist here and the name has no extension, so the script text shows that .xml is
  // tried before .anm.
  EXPECT_EQ(TAnimatedTexture::Get("anims/door")->GetScriptText(), "-- xml");
  files.Add("anims/gate.anm", anm);
  EXPECT_EQ(TAnimatedTexture::Get("anims/gate")->GetScriptText(), "-- anm");
  // The file under the name itself wins, read by the form its name holds; a name of neither form
  // fails, even with an animation beside it.
  EXPECT_EQ(TAnimatedTexture::Get("anims/door.anm")->GetScriptText(), "-- anm");
  files.Add("anims/lift", anm);
  files.Add("anims/lift.anm", anm);
  // The name matches a file exactly, which ends the search, but without an extension there is no
  // telling how to read it. The lift.anm beside it is not tried.
  EXPECT_FALSE(TAnimatedTexture::Get("anims/lift"));

  // The sheet beside the animation is taken before the bare name.
  files.Add("anims/sheet.png", MakePng(64, 64, 0xFF000000u));
  // The gate loaded above was not kept, so this request reads it again and now finds the sheet in
  // its own folder.
  auto beside = TAnimatedTexture::Get("anims/gate", "", "");
  EXPECT_EQ(beside->GetTextureData()->GetFileName(), "anims/sheet.png");
  files.Add("other/gate.anm", anm);
  // There is no sheet in other/, so the search falls back to the name as the file gives it.
  auto bare = TAnimatedTexture::Get("other/gate");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->GetTextureData()->GetFileName(), "sheet.png");

  // Keys: the same request shares the asset, an image override makes another.
  EXPECT_EQ(TAnimatedTexture::Get("anims/gate"), beside);
  files.Add("alt.png", MakePng(32, 32, 0xFF0000FFu));
  auto overridden = TAnimatedTexture::Get("anims/gate", "alt.png", "");
  ASSERT_TRUE(overridden);
  EXPECT_NE(overridden, beside);
  EXPECT_EQ(overridden->GetImageName(), "alt.png");
  EXPECT_EQ(TAnimatedTexture::MakeKey("anims/gate", "alt.png", ""), "anims/gate:alt.png:");

  TDebugLogCapture capture;
  // A file that is simply absent is not logged, unlike one that exists but is damaged.
  EXPECT_FALSE(TAnimatedTexture::Get("anims/missing"));
  EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(AnimationFileTest, XmlPartsThatAreMissingAreLoggedAndFailTheLoad)
{
  // The cases go one level deeper each time: no sequence, a sequence without img, an img without
  // framelist, and a framelist whose one child is not a frame.
  struct Case {
    const char* text;
    const char* log;
  } cases[] = {
      {"<other/>", "Animation bad.xml does not contain a sequence node"},
      {"<sequence><framelist><frame w=\"1\" h=\"1\"/></framelist></sequence>", "does not contain an img node"},
      {"<sequence><img name=\"sheet.png\"/></sequence>", "does not contain a framelist node"},
      {"<sequence><img name=\"sheet.png\"/><framelist><x/></framelist></sequence>", "does not contain any frames!"},
  };
  for (const Case& c : cases) {
    // A new set of files for each case lets the same name stand for different contents.
    MemoryFiles local;
    local.Add("bad.xml", std::string(c.text));
    TDebugLogCapture capture;
    EXPECT_FALSE(TAnimatedTexture::Get("bad.xml")) << c.text;
    EXPECT_TRUE(capture.Contains(c.log)) << c.text;
  }
}

TEST_F(AnimationFileTest, DamagedChunkFilesGiveALogLineAndNoAsset)
{
  const Bytes good = MakeAnm(2, ThreeFrames(), "function DoAnim() end", "sheet.png");
  // Every cut of a good file: never a crash, and a cut inside the records is logged.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    MemoryFiles local;
    local.Add("cut.anm", Bytes(good.begin(), good.begin() + static_cast<long>(cut)));
    auto anim = TAnimatedTexture::Get("cut.anm");
    // Only a cut right before "SCRP" leaves a whole file without script.
    if (anim) {
      EXPECT_EQ(anim->GetScriptText(), TAnimatedTexture::MakeDefaultScript(3)) << cut;
    }
  }

  // Counts and lengths far past the end of the file.
  auto patched = [&](size_t offset, int32_t value) {
    // Works on a copy, so one case does not carry the damage of another. The value is written low
    // byte first, as the file stores it.
    Bytes bytes = good;
    for (int i = 0; i < 4; ++i)
      bytes[offset + size_t(i)] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    return bytes;
  };
  const size_t sequenceLength = 12;
  // Adds up the fields ahead of the frame count: strings are a 4-byte length and their characters,
  // so "walk" takes 8, "studio" 10 and "sheet.png" 13. With the three leading fields, the four
  // sheet values and the three other 4-byte fields the count sits at byte 71.
  const size_t frameCount = 4 + 4 + 4 + (4 + 4) + (4 + 6) + 4 + 16 + (4 + 9) + 4 + 4;
  // Skips the count itself, six integers, the alpha and six transform numbers: 71 + 4 + 24 + 4 +
  // 24 = 127, where the length of the first frame's name is stored.
  const size_t firstName = frameCount + 4 + 24 + 4 + 24;
  // The name "a" takes its length and one character, so the anchor count follows at byte 132.
  const size_t firstAnchors = firstName + 4 + 1;
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"a string", patched(sequenceLength, 0x7FFFFFFF)},
      {"more frames", patched(frameCount, 0x7FFFFFFF)},
      {"a frame", patched(firstName, 1 << 30)},
      {"more anchors", patched(firstAnchors, 0x40000000)},
  };
  // The oversized numbers have to be checked against the bytes that remain before they are used to
  // reserve or read anything; the log line shows the loader noticed.
  for (const Case& c : cases) {
    MemoryFiles local;
    local.Add("damaged.anm", c.bytes);
    TDebugLogCapture capture;
    EXPECT_FALSE(TAnimatedTexture::Get("damaged.anm")) << c.what;
    EXPECT_TRUE(capture.Contains("Animation damaged.anm is damaged")) << c.what;
  }
  // A wrong tag keeps what was read and fails quietly.
  Bytes wrongTag = good;
  wrongTag[0] = 'X';
  MemoryFiles local;
  local.Add("wrong.anm", wrongTag);
  EXPECT_FALSE(TAnimatedTexture::Get("wrong.anm"));
}

TEST_F(AnimationFileTest, TheCurrentFrameDrawsByItsRegistrationPointTransformAndAlpha)
{
  std::vector<Frame> frames = ThreeFrames();
  // Overwrites the first transform number with the mark for no transform, so frame 0 is placed by
  // its registration point alone.
  frames[0].xform[0] = -10000000.0f;  // the first frame without transform
  files.Add("draw.anm", MakeAnm(2, frames, nullptr, "sheet.png"));
  auto anim = TAnimatedTexture::Get("draw.anm");
  ASSERT_TRUE(anim);
  auto draw = [&](const TDrawParams& params) { return scope.Frame([&] { anim->Draw(params); }); };

  anim->SetFrame(0);
  auto d = draw(At(200, 100));
  ASSERT_EQ(d.size(), 1u);
  // The registration point (30, 10) lands on (200, 100): the left edge is 200 - 30 = 170, the
  // right 170 + 100 = 270, the top 100 - 10 = 90.
  EXPECT_FLOAT_EQ(d[0].MinX(), 170.0f);
  EXPECT_FLOAT_EQ(d[0].MaxX(), 270.0f);
  EXPECT_FLOAT_EQ(d[0].MinY(), 90.0f);
  // Mirrored, the 100-pixel frame with regx 30 puts its pixel 70 at the origin.
  d = draw(At(200, 100, TDrawParams::kMirrorHorizontal));
  EXPECT_FLOAT_EQ(d[0].MinX(), 130.0f);
  EXPECT_FLOAT_EQ(d[0].MaxX(), 230.0f);

  // Frame 1: moved by (10, 20) by its own transform first, drawn at half alpha twice over.
  anim->SetFrame(1);
  TDrawParams half = At(200, 100);
  half.opacity = 0.5f;
  d = draw(half);
  // 180 across and 110 down: the inherited registration point is taken off and the frame's own
  // shift added.
  EXPECT_FLOAT_EQ(d[0].MinX(), 200.0f - 30 + 10);
  EXPECT_FLOAT_EQ(d[0].MinY(), 100.0f - 10 + 20);
  // The 0.5 of the frame times the 0.5 of the call gives a quarter of 255, about 64.
  EXPECT_NEAR(d[0].Alpha(), 64, 1);
  EXPECT_EQ(anim->GetWidth(), 20);

  // A source rectangle is taken inside the frame.
  TDrawParams part = At(0, 0, TDrawParams::kUseSourceRect | TDrawParams::kUseCentre);
  // Measured from the frame's corner, not the sheet's: 5 to 50 is cut to the frame's width of 20,
  // which leaves 15 pixels.
  part.sourceRect = TRect(5, 0, 50, 5);
  d = draw(part);
  EXPECT_FLOAT_EQ(d[0].MaxX() - d[0].MinX(), 15.0f) << "clipped to the frame's 20 pixels";

  anim->SetFrame(3);
  EXPECT_EQ(anim->GetFrame(), 1) << "past the end is ignored";
  anim->SetFrame(-2);
  EXPECT_EQ(anim->GetFrame(), 1);
  // -1 is the one negative index accepted; it hides the animation, which then draws nothing and
  // has no width.
  anim->SetFrame(-1);
  EXPECT_TRUE(draw(At(0, 0)).empty());
  EXPECT_EQ(anim->GetWidth(), 0);
}

TEST_F(AnimationFileTest, TheAssetMapLoadsAnimationsAndModelsByExtension)
{
  files.Add("anims/map.xml", std::string(kXml));
  files.Add("settings.xml", std::string("<settings><a>1</a></settings>"));
  Writer mesh;
  // Three vertices and one triangle: the 24 zeros below are 8 numbers per vertex, and the three
  // indices come after them.
  mesh.Tag("TRIS").Short(3).Short(1);
  for (int i = 0; i < 24; ++i)
    mesh.Short(0);
  mesh.Short(0).Short(1).Short(2);
  files.Add("models/tri.mesh", mesh.bytes);

  TAssetMap map;
  map.AddAsset("anims/map");
  map.AddAsset("models/tri.mesh");
  EXPECT_TRUE(AssetAsAnimatedTexture(map.GetAsset("anims/map").get()));
  EXPECT_TRUE(AssetAsModel(map.GetAsset("models/tri.mesh").get()));
  EXPECT_FALSE(AssetAsModel(map.GetAsset("anims/map").get()));
  // The map and a direct request end up at the same shared asset, although the map was given a
  // name without extension.
  EXPECT_EQ(TAnimatedTexture::Get("anims/map"), AssetAsAnimatedTexture(map.GetAsset("anims/map").get()));
  // ".xml" is any XML file: one that is no animation is logged and left out.
  TDebugLogCapture capture;
  map.AddAsset("settings.xml");
  EXPECT_FALSE(map.HasAsset("settings.xml"));
  EXPECT_TRUE(capture.Contains("does not contain a sequence node"));
}

TEST_F(AnimationFileTest, MeshFilesReadTheirVerticesAndIndices)
{
  Writer one;
  one.Tag("TRIS").Short(1).Short(0);
  // Eight numbers make one vertex: three for the first vector, three for the second and two for
  // the third. They are signed 16-bit thousandths, so -500 reads back as -0.5.
  for (int v : {1000, -500, 0, 0, 0, 1000, 250, 750})
    one.Short(static_cast<uint16_t>(static_cast<int16_t>(v)));
  files.Add("one.mesh", one.bytes);
  auto model = TModel::Get("one.mesh");
  ASSERT_TRUE(model);
  const TModelMesh* mesh = model->GetMesh();
  ASSERT_EQ(mesh->vertexCount, 1);
  EXPECT_FLOAT_EQ(mesh->vertices[0].first.x, 1.0f);
  EXPECT_FLOAT_EQ(mesh->vertices[0].first.y, -0.5f);
  EXPECT_FLOAT_EQ(mesh->vertices[0].second.z, 1.0f);
  EXPECT_FLOAT_EQ(mesh->vertices[0].third.x, 0.25f);
  EXPECT_FLOAT_EQ(mesh->vertices[0].third.y, 0.75f);
  // A mesh with no triangles is valid and still loads.
  EXPECT_EQ(mesh->indexCount, 0);
  EXPECT_EQ(mesh->path, "one.mesh");
  EXPECT_EQ(TModel::Get("one.mesh"), model);
  EXPECT_TRUE(model->IsKindOf(&TAsset::GetClassId));

  TDebugLogCapture capture;
  EXPECT_FALSE(TModel::Get("one.obj"));
  EXPECT_TRUE(capture.Lines().empty()) << "a name without .mesh is refused quietly";
  EXPECT_FALSE(TModel::Get("gone.mesh"));
  EXPECT_TRUE(capture.Contains("TModel::Init: Failed to load gone.mesh"));
}

TEST_F(AnimationFileTest, DamagedMeshFilesGiveALogLineAndNoModel)
{
  // Counts and contents are given separately so that they can disagree, which is what the cases
  // below need.
  auto build = [](uint16_t vertices, uint16_t triangles, int values, std::vector<uint16_t> indices) {
    Writer w;
    w.Tag("TRIS").Short(vertices).Short(triangles);
    for (int i = 0; i < values; ++i)
      w.Short(0);
    for (uint16_t index : indices)
      w.Short(index);
    return w.bytes;
  };
  // Two vertices need 16 values but get 15; one triangle needs three indices but gets two; three
  // vertices allow the indices 0 to 2 but not 3. The first case claims the largest counts with no
  // data behind them, and the last stops within the vertex count.
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"counts only", build(0xFFFF, 0xFFFF, 0, {})},
      {"a vertex short", build(2, 0, 15, {})},
      {"an index short", build(3, 1, 24, {0, 1})},
      {"an index past the vertices", build(3, 1, 24, {0, 1, 3})},
      {"cut in the counts", Bytes{'T', 'R', 'I', 'S', 1}},
  };
  for (const Case& c : cases) {
    MemoryFiles local;
    local.Add("bad.mesh", c.bytes);
    TDebugLogCapture capture;
    // Init is called directly here, since TModel::Get would give back no object whose mesh could
    // be checked after the failure.
    TModel model;
    EXPECT_FALSE(model.Init("bad.mesh")) << c.what;
    EXPECT_EQ(model.GetMesh(), nullptr) << c.what;
    EXPECT_TRUE(capture.Contains("bad.mesh is damaged")) << c.what;
  }
  MemoryFiles local;
  // The sizes are right for an empty mesh, so it is the tag alone that makes this fail.
  local.Add("tag.mesh", Bytes{'T', 'R', 'I', 'X', 0, 0, 0, 0});
  TModel model;
  EXPECT_FALSE(model.Init("tag.mesh"));
}

TEST_F(AnimationFileTest, AnAnimatedSpritesBoundsArePlacedByItsFramesRegistrationPoint)
{
  files.Add("bounds.anm", MakeAnm(2, ThreeFrames(), nullptr, "sheet.png"));
  auto sprite = TAnimatedSprite::Create(0);
  ASSERT_TRUE(sprite->Load("bounds.anm", "", ""));
  EXPECT_TRUE(sprite->IsKindOf(&TSprite::ClassId));
  EXPECT_TRUE(sprite->GetAnimation()->IsKindOf(&TTexture::ClassId));
  EXPECT_TRUE(sprite->GetAnimation()->IsKindOf(&TAsset::GetClassId));
  EXPECT_EQ(CastToAnimatedSprite(sprite), sprite);
  EXPECT_FALSE(CastToAnimatedSprite(TSprite::Create(0)));
  EXPECT_FALSE(CastToAnimatedSprite(nullptr));

  // Frame 0: 100 x 50 with its registration point at (30, 10); the frame's own transform is not
  // part of the bounds.
  EXPECT_EQ(sprite->GetRect(At(200, 100)), TRect(170, 90, 270, 140));
  EXPECT_EQ(sprite->drawParams.flags & TDrawParams::kUseCentre, 0) << "the centre is borrowed, not kept";
  sprite->drawParams.flags = TDrawParams::kMirrorHorizontal;
  // Mirrored across, 100 - 30 = 70 pixels lie left of the position, so the box starts at 130; the
  // vertical edges do not move.
  EXPECT_EQ(sprite->GetRect(At(200, 100)), TRect(130, 90, 230, 140));
  sprite->drawParams.flags = 0;
  sprite->SetCurrentFrame(2);
  // Frame 2 is 20 by 10 with its point at (2, 3). Its transform would double the size, but the box
  // stays 20 by 10.
  EXPECT_EQ(sprite->GetRect(At(200, 100)), TRect(198, 97, 218, 107));
  // An explicit centre point wins over the registration point.
  sprite->drawParams.flags = TDrawParams::kUseCentre;
  sprite->drawParams.centre = TVec2(0, 0);
  EXPECT_EQ(sprite->GetRect(At(200, 100)), TRect(200, 100, 220, 110));
}

// Frames whose far edge passes the largest coordinate, in either form, are cut back to it: the
// frame rectangle, its drawing (mirrored and with a source rectangle) and the sprite's bounds
// then stay defined.
TEST_F(AnimationFileTest, FramesReachingPastTheLargestCoordinateAreCutThere)
{
  // The smallest int is written as a subtraction because 2147483648 does not fit an int, so its
  // negation would have a wider type.
  const int kMax = 2147483647, kMin = -2147483647 - 1;
  // 1 + kMax and 2 + kMax would overflow, so the far edges have to stop at kMax.
  Frame wide{0, 0, 1, 2, kMax, kMax, 1.0f, {-10000000.0f, 0, 0, 0, 0, 0}, "wide", {}};
  // The same at the other end: -5 + kMin lies below the range and is held at kMin. The
  // registration point is as extreme, which puts the bounds and the drawing under the same strain.
  Frame low{kMin, kMin, -5, -6, kMin, kMin, 1.0f, {-10000000.0f, 0, 0, 0, 0, 0}, "low", {}};
  files.Add("wide.anm", MakeAnm(2, {wide, low}, nullptr, "sheet.png"));
  // The heights of 99999999999 do not even fit 32 bits, so the XML reader has to limit the number
  // itself before the edge is worked out. Both files then give equal rectangles.
  files.Add("wide.xml",
            "<sequence name=\"w\"><img w=\"128\" h=\"64\" name=\"sheet.png\"/><framelist>"
            "<frame x=\"1\" y=\"2\" w=\"2147483647\" h=\"99999999999\"/>"
            "<frame x=\"-5\" y=\"-6\" w=\"-2147483648\" h=\"-99999999999\" regx=\"-2147483648\" "
            "regy=\"-2147483648\"/></framelist></sequence>");
  for (const char* name : {"wide.anm", "wide.xml"}) {
    TDebugLogCapture log;
    auto anim = TAnimatedTexture::Get(name);
    ASSERT_TRUE(anim) << name;
    EXPECT_EQ(anim->GetFrameRect(0), TRect(1, 2, kMax, kMax)) << name;
    EXPECT_EQ(anim->GetFrameRect(1), TRect(-5, -6, kMin, kMin)) << name;
    EXPECT_TRUE(log.Contains("reaches past the largest coordinate")) << name;

    auto sprite = TAnimatedSprite::Create(0);
    ASSERT_TRUE(sprite->Load(name, "", "")) << name;
    for (int frame : {0, 1}) {
      sprite->SetCurrentFrame(frame);
      for (int flags : {0, TDrawParams::kMirrorHorizontal | TDrawParams::kMirrorVertical}) {
        sprite->drawParams.flags = flags;
        const TRect bounds = sprite->GetRect(At(10, 10));
        // Frame 1 has its right edge far to the left of its left edge, yet the bounds must come
        // out in order.
        EXPECT_LE(bounds.left, bounds.right) << name << " frame " << frame;
        scope.Frame([&] { sprite->Draw(At(10, 10)); });
      }
      anim->SetFrame(frame);
      TDrawParams part = At(0, 0, TDrawParams::kUseSourceRect);
      // Moving this rectangle by the frame's origin of (1, 2) would pass kMax. The drawing is not
      // compared with anything; it just has to cope with such numbers.
      part.sourceRect = TRect(kMax - 1, kMax - 1, kMax, kMax);
      scope.Frame([&] { anim->Draw(part); });
    }
  }
}

// The readers over bytes already in memory read what the file readers read.
TEST_F(AnimationFileTest, ReadersOverBytesInMemory)
{
  const Bytes anm = MakeAnm(2, ThreeFrames(), "function DoAnim() end", "sheet.png");
  const std::string xml = kXml;
  // The second argument is the asset key in the form MakeKey gives: the name, then an empty image
  // override and an empty last part.
  auto fromAnm = TAnimatedTexture::Create("memory.anm", "memory.anm::");
  ASSERT_TRUE(fromAnm->LoadAnmBytes(anm.data(), anm.size()));
  auto fromXml = TAnimatedTexture::Create("memory.xml", "memory.xml::");
  ASSERT_TRUE(fromXml->LoadXmlBytes(reinterpret_cast<const uint8_t*>(xml.data()), xml.size()));
  for (const auto& anim : {fromAnm, fromXml}) {
    ASSERT_EQ(anim->GetFrameCount(), 3);
    EXPECT_EQ(anim->GetFrameRect(2), TRect(20, 50, 40, 60));
    EXPECT_EQ(anim->GetRegistrationPoint(1), TPoint(30, 10));
    EXPECT_EQ(anim->GetImageName(), "sheet.png");
  }
  // No bytes at all count as a failed load, with the null pointer left unread.
  EXPECT_FALSE(TAnimatedTexture::Create("none", "none::")->LoadAnmBytes(nullptr, 0));
  EXPECT_FALSE(TAnimatedTexture::Create("none", "none::")->LoadXmlBytes(nullptr, 0));

  Writer mesh;
  mesh.Tag("TRIS").Short(1).Short(1);
  for (int i = 0; i < 8; ++i)
    mesh.Short(500);
  // All three corners use vertex 0, the one index a single vertex allows.
  mesh.Short(0).Short(0).Short(0);
  TModel model;
  ASSERT_TRUE(model.InitFromBytes(mesh.bytes.data(), mesh.bytes.size(), "memory.mesh"));
  EXPECT_EQ(model.GetMesh()->indexCount, 3);
  EXPECT_FLOAT_EQ(model.GetMesh()->vertices[0].third.y, 0.5f);
  // One byte less cuts the last index in two. The failed call also drops the mesh the same model
  // had loaded before, so a stale one cannot be taken for the new.
  EXPECT_FALSE(model.InitFromBytes(mesh.bytes.data(), mesh.bytes.size() - 1, "memory.mesh"));
  EXPECT_EQ(model.GetMesh(), nullptr);
}
