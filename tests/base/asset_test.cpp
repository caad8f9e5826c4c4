// Tests of assets: class identity and casts, the weak registry, and the asset map's file search and loaders.
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/base/debuglog.h"
#include "core/base/resolvepath.h"
#include "core/base/tasset.h"

namespace {

// What the fake kinds were asked to do, in order.
std::vector<std::string> gCalls;

// Records its release and restore calls in gCalls under its name, so a test can check which assets
// the manager reached and in what order.
class FakeTexture : public TAsset {
 public:
  explicit FakeTexture(std::string n) : name(std::move(n)) {}
  MG_CLASS_IDENTITY(FakeTexture, TAsset)
  void ReleaseDeviceData() override { gCalls.push_back("release:" + name); }
  void Restore() override { gCalls.push_back("restore:" + name); }
  std::string name;
};

// A second level of inheritance: it passes as a FakeTexture in identity checks and casts, and logs
// release and restore through the base's overrides.
class FakeAnimation : public FakeTexture {
 public:
  using FakeTexture::FakeTexture;
  MG_CLASS_IDENTITY(FakeAnimation, FakeTexture)
};

// Derives straight from TAsset, which makes it the wrong kind for every texture lookup and cast
// below.
class FakeSound : public TAsset {
 public:
  MG_CLASS_IDENTITY(FakeSound, TAsset)
};

// Builds a loader that makes T and logs each load under the given kind. The lambdas keep the kind
// pointer itself, so it must outlive the registration; the callers pass string literals.
template <class T>
TAssetLoader FakeLoader(const char* kind, bool fail = false)
{
  TAssetLoader loader;
  loader.kind = &T::ClassId;
  // Sounds get their key from MakeAssetKey, with the options' group in it; the other kinds get
  // name and kind, as in "assettest/logo:animation", and ignore the options.
  loader.makeKey = [kind](const TString& fullName, const TString& options) {
    if (std::string(kind) == "sound")
      return MakeAssetKey(fullName, options);
    return TString::Format("%s:%s", fullName.CStr(), kind);
  };
  loader.load = [kind, fail](const TString& loadName) -> std::shared_ptr<TAsset> {
    // Logged before the failure check, so a load that returns null is still on record.
    gCalls.push_back(std::string("load ") + kind + ":" + loadName.CStr());
    if (fail)
      return nullptr;
    // The choice has to be made at compile time: FakeSound has no constructor taking a name, so
    // the other branch would not compile for it.
    if constexpr (std::is_same_v<T, FakeSound>)
      return std::make_shared<FakeSound>();
    else
      return std::make_shared<T>(loadName.CStr());
  };
  return loader;
}

// Gives each test an empty manager and fake loaders, and undoes the global registrations
// afterwards. The loader registry and the current manager are shared by the whole program, so
// whatever a test adds to them has to be taken out in TearDown.
class AssetTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    gCalls.clear();
    previous_ = GetAssetManager();
    SetAssetManager(&manager);
    for (const char* e : {"png", "jpg", "jp2"})
      TAssetMap::RegisterLoader(e, FakeLoader<FakeTexture>("texture"));
    for (const char* e : {"xml", "anm"})
      TAssetMap::RegisterLoader(e, FakeLoader<FakeAnimation>("animation"));
    for (const char* e : {"ogg", "spx"})
      TAssetMap::RegisterLoader(e, FakeLoader<FakeSound>("sound"));
  }
  void TearDown() override
  {
    // Empty loaders replace the fakes. The list includes mesh, which SetUp does not register but
    // the failure test does.
    for (const char* e : {"png", "jpg", "jp2", "xml", "anm", "ogg", "spx", "mesh"})
      TAssetMap::RegisterLoader(e, TAssetLoader{});
    for (const auto& name : files_)
      RemoveAssetPath(TString(name.c_str()).ToLower());
    // The fixture's manager dies with the test, so the global pointer must not be left on it.
    SetAssetManager(previous_);
  }
  // Registers memory files that share the same four bytes; the fake loaders never read them, so
  // only the names matter. They are noted in files_ for removal in TearDown.
  void Files(std::initializer_list<const char*> names)
  {
    for (const char* name : names) {
      files_.push_back(name);
      RegisterMemoryFile(name, kBytes, sizeof kBytes);
    }
  }

  static constexpr char kBytes[4] = {'d', 'a', 't', 'a'};
  TAssetManager manager;
  std::list<std::string> files_;

 private:
  TAssetManager* previous_ = nullptr;
};

} // namespace

// A class is identified by the address of its static identity function: ClassId for the fakes,
// GetClassId for TAsset itself. The answer goes from a class to its bases and not the other way.
TEST(AssetIdentityTest, IsKindOfAnswersForTheClassAndItsBases)
{
  auto animation = std::make_shared<FakeAnimation>("a");
  EXPECT_STREQ(animation->GetClassName(), "FakeAnimation");
  EXPECT_TRUE(animation->IsKindOf(&FakeAnimation::ClassId));
  EXPECT_TRUE(animation->IsKindOf(&FakeTexture::ClassId));
  EXPECT_TRUE(animation->IsKindOf(&TAsset::GetClassId));
  EXPECT_FALSE(animation->IsKindOf(&FakeSound::ClassId));
  TAsset plain;
  EXPECT_TRUE(plain.IsKindOf(&TAsset::GetClassId));
  EXPECT_FALSE(plain.IsKindOf(&FakeTexture::ClassId));
}

TEST(AssetIdentityTest, CastsShareOwnershipAndRefuseTheWrongKind)
{
  auto animation = std::make_shared<FakeAnimation>("a");
  auto texture = std::make_shared<FakeTexture>("t");
  TAsset* asAsset = animation.get();

  std::shared_ptr<FakeTexture> up = AssetAs<FakeTexture>(asAsset);
  ASSERT_EQ(up.get(), animation.get());
  // The two owners are animation and up. A cast that started a count of its own would leave this
  // at 1 and delete the object twice.
  EXPECT_EQ(animation.use_count(), 2);
  EXPECT_EQ(AssetAs<FakeAnimation>(texture.get()), nullptr);
  EXPECT_EQ(AssetAs<FakeSound>(texture.get()), nullptr);
  EXPECT_EQ(AssetAs<FakeTexture>(nullptr), nullptr);
  FakeTexture unowned("u");  // no shared pointer owns it: nothing to share
  EXPECT_EQ(AssetAs<FakeTexture>(&unowned), nullptr);
}

TEST_F(AssetTest, ManagerHoldsWeakEntriesUntilReleaseAllSweepsThem)
{
  auto texture = std::make_shared<FakeTexture>("t");
  manager.Register("t:tex", texture);
  EXPECT_EQ(manager.Find("t:tex"), texture);
  EXPECT_EQ(texture.use_count(), 1);  // the manager keeps nothing alive
  texture.reset();
  // The only owner is gone, so the lookup gives null, but the expired entry still counts until
  // ReleaseAll.
  EXPECT_EQ(manager.Find("t:tex"), nullptr);
  EXPECT_EQ(manager.GetCount(), 1);
  EXPECT_EQ(manager.Find("never"), nullptr);  // a lookup enters the key
  EXPECT_EQ(manager.GetCount(), 2);
  manager.ReleaseAll();
  EXPECT_EQ(manager.GetCount(), 0);
}

// Keys are registered out of order to show that the walk follows the key, not the registration.
TEST_F(AssetTest, ReleaseAndRestoreWalkLiveAssetsInKeyOrderOncePerKey)
{
  auto a = std::make_shared<FakeTexture>("a");
  auto b = std::make_shared<FakeTexture>("b");
  manager.Register("2", a);
  manager.Register("1", b);
  manager.Register("3", a);  // one asset under two keys
  {
    auto gone = std::make_shared<FakeTexture>("gone");
    manager.Register("0", gone);
  }
  manager.ReleaseAll();
  manager.RestoreAll();
  // Key "0" has expired and gets no call; "1" is b, while "2" and "3" are both a, which is
  // therefore called twice in each pass. The release pass also drops "0", leaving three entries.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"release:b", "release:a", "release:a", "restore:b", "restore:a",
                                              "restore:a"}));
  EXPECT_EQ(manager.GetCount(), 3);
  manager.Remove("3");
  EXPECT_EQ(manager.GetCount(), 2);
}

TEST_F(AssetTest, NameWithoutExtensionFindsFilesInTheStandardOrder)
{
  Files({"assettest/logo.png", "assettest/logo.xml", "assettest/bg.png", "assettest/bg.jpg", "assettest/exact.png"});
  TAssetMap map;
  map.AddAsset("assettest/logo");
  map.AddAsset("assettest/bg");
  map.AddAsset("assettest/exact.png");
  // With both files present, xml is taken before png and jpg before png. A name that already has
  // its extension is loaded as it stands.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"load animation:assettest/logo.xml", "load texture:assettest/bg.jpg",
                                              "load texture:assettest/exact.png"}));
  EXPECT_TRUE(map.HasAsset("assettest/logo"));
  // The map files an asset under the name it was asked for, not the file found; backslashes count
  // as slashes.
  EXPECT_FALSE(map.HasAsset("assettest/logo.png"));
  EXPECT_TRUE(map.HasAsset("assettest\\bg"));
  EXPECT_NE(AssetAs<FakeAnimation>(map.GetAsset("assettest/logo").get()), nullptr);
  EXPECT_NE(manager.Find("assettest/logo:animation"), nullptr);
}

TEST_F(AssetTest, OptionsStayInTheNameAndFormTheSoundKey)
{
  Files({"assettest/boom.ogg"});
  TAssetMap map;
  map.AddAsset("assettest\\boom?group=2");
  // The extension goes in before the options: boom?group=2 finds boom.ogg and is loaded as
  // boom.ogg?group=2.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"load sound:assettest/boom.ogg?group=2"}));
  EXPECT_TRUE(map.HasAsset("assettest/boom?group=2"));
  EXPECT_FALSE(map.HasAsset("assettest/boom"));
  EXPECT_NE(manager.Find("assettest/boom?group=2;0;2"), nullptr);
}

TEST_F(AssetTest, LiveAssetsAreSharedAndReloadedOnceGone)
{
  Files({"assettest/shared.png"});
  // Held by pointer so that each map, and its share of the asset, can be dropped at a chosen
  // point.
  auto first = std::make_unique<TAssetMap>();
  auto second = std::make_unique<TAssetMap>();
  first->AddAsset("assettest/shared");
  second->AddAsset("assettest/shared");
  // The second map finds the live asset under the manager's key and does not load it again.
  EXPECT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(first->GetAsset("assettest/shared"), second->GetAsset("assettest/shared"));
  first.reset();
  EXPECT_NE(manager.Find("assettest/shared:texture"), nullptr);  // alive through the second map
  second.reset();
  EXPECT_EQ(manager.Find("assettest/shared:texture"), nullptr);

  TAssetMap again;
  again.AddAsset("assettest/shared");
  EXPECT_EQ(gCalls.size(), 2u);
  EXPECT_NE(manager.Find("assettest/shared:texture"), nullptr);
}

TEST_F(AssetTest, GivenAssetsAreStoredWithoutTheManager)
{
  TAssetMap map;
  auto sound = std::make_shared<FakeSound>();
  map.AddAsset("assettest\\given?x=1", sound);
  EXPECT_EQ(map.GetAsset("assettest/given?x=1"), sound);
  // Since even a failed Find enters its key, a count of zero also shows that the manager was not
  // searched.
  EXPECT_EQ(manager.GetCount(), 0);
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(AssetTest, GetTextureRefusesOtherKindsAndLoadsOnlyWhenAsked)
{
  Files({"assettest/tune.ogg", "assettest/late.png"});
  TAssetMap map;
  map.AddAsset("assettest/tune");
  {
    TDebugLogCapture log;
    // The asset is there but is a sound: the result is null without a log line, unlike a name the
    // map does not hold.
    EXPECT_EQ(map.GetTexture<FakeTexture>("assettest/tune"), nullptr);
    EXPECT_TRUE(log.Lines().empty());
  }
  {
    TDebugLogCapture log;
    EXPECT_EQ(map.GetTexture<FakeTexture>("assettest/late"), nullptr);
    EXPECT_TRUE(log.Contains("Texture asset not found: assettest/late (auto load set to false)"));
  }
  map.SetAutoLoad(true);
  std::shared_ptr<FakeTexture> late = map.GetTexture<FakeTexture>("assettest\\late");
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->name, "assettest/late.png");
  {
    TDebugLogCapture log;
    // Two lines are expected: one from the failed automatic load, one from the lookup that still
    // has nothing to return.
    EXPECT_EQ(map.GetTexture<FakeTexture>("assettest/nothing"), nullptr);
    EXPECT_TRUE(log.Contains("Failed to find asset assettest/nothing"));
    EXPECT_TRUE(log.Contains("Texture asset not found: assettest/nothing (auto load set to true)"));
  }
}

TEST_F(AssetTest, FailuresAreLoggedUnlessQuietAndLeaveTheMapAlone)
{
  Files({"assettest/data.bin", "assettest/broken.mesh"});
  TAssetLoader failing = FakeLoader<FakeTexture>("model", true);
  TAssetMap::RegisterLoader("mesh", failing);
  // Three ways to fail: no file under any extension, a file whose extension has no loader here,
  // and a loader that returns null. The last line shows the name with the extension found and the
  // options kept.
  const struct {
    const char* name;
    const char* line;
  } cases[] = {
      {"assettest/missing", "TAssetMap::AddAsset: Failed to find asset assettest/missing with any standard extension "
                            "(jpg/jp2/png/anm/xml/ogg/mesh)"},
      {"assettest/data.bin", "TAssetMap::AddAsset: Error loading assettest/data.bin"},
      {"assettest/broken?x", "TAssetMap::AddAsset: Error loading assettest/broken.mesh?x"},
  };
  TAssetMap map;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      TDebugLogCapture log;
      map.AddAsset(c.name);
      EXPECT_TRUE(log.Contains(c.line));
    }
    {
      TDebugLogCapture log;
      // A null asset means load by name; the final true asks for silence.
      map.AddAsset(c.name, nullptr, true);
      EXPECT_TRUE(log.Lines().empty());
    }
    EXPECT_FALSE(map.HasAsset(c.name));
  }
  EXPECT_EQ(map.GetCount(), 0u);
}

TEST_F(AssetTest, AddAssetsTakesANullTerminatedList)
{
  Files({"assettest/one.png", "assettest/two.ogg"});
  // The closing null is the only mark of the list's end, as no length is passed.
  const char* const names[] = {"assettest/one", "assettest/two", nullptr};
  TAssetMap map;
  map.AddAssets(names);
  EXPECT_EQ(map.GetCount(), 2u);
}

TEST(AssetKeyTest, MakeAssetKeyReadsTheGroupFromTheOptions)
{
  // The last number is the group: 0 when it is absent or empty, and the first one when it is
  // repeated, so "?x=1&group=12&group=3" gives 12. The name goes in unchanged, and options reach
  // the key in full only if the name already holds them.
  const struct {
    const char* name;
    const char* options;
    const char* key;
  } cases[] = {
      {"a.ogg", "", "a.ogg;0;0"},
      {"a.ogg?group=2", "?group=2", "a.ogg?group=2;0;2"},
      {"b", "?x=1&group=12&group=3", "b;0;12"},
      {"c", "?group=", "c;0;0"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(MakeAssetKey(c.name, c.options).CStr(), c.key) << c.name;
}
