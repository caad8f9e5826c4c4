// Animated textures: the asset and its key, the two animation file readers, frame selection and drawing.
#include "core/sprite/tanimatedtexture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/base/tclamp.h"
#include "core/base/debuglog.h"
#include "core/base/resolvepath.h"
#include "core/base/txmlnode.h"
#include "core/render/ttexturedata.h"
#include "core/sprite/tbytereader.h"

namespace {

// The asset map reads both animation forms by extension. ".xml" names any XML file, so a file
// that is no animation fails here with the reader's log line and the map keeps no asset for it.
bool RegisterAnimationKind()
{
  // Both extensions get the same loader, since Load chooses the reader from the path it finds.
  for (const char* extension : {"xml", "anm"}) {
    TAssetLoader loader;
    loader.kind = &TAnimatedTexture::ClassId;
    loader.makeKey = [](const TString& fullName, const TString&) {
      // Empty overrides give keys such as "anims/hero.xml::", the same form Get builds when it is
      // called with a name alone.
      return TAnimatedTexture::MakeKey(fullName, TString(), TString());
    };
    loader.load = [](const TString& loadName) -> std::shared_ptr<TAsset> {
      return TAnimatedTexture::Get(loadName, TString(), TString());
    };
    TAssetMap::RegisterLoader(extension, std::move(loader));
  }
  return true;
}
// The initializer is here for its side effect: it registers the loaders during static
// initialization, and nothing reads the value.
[[maybe_unused]] const bool g_animationKindRegistered = RegisterAnimationKind();

// As atoi reads it, but a number past what an int holds stops at the nearest end.
int AttrInt(const TXmlNode* node, const char* name)
{
  // Text that does not begin with a number reads as 0. strtoll stops at the 64-bit ends itself, so
  // the clamp still sees the right sign.
  return ClampToInt32(std::strtoll(node->GetAttribute(name).CStr(), nullptr, 10));
}

// An attribute with empty text counts as not given, which lets a frame fall back to a default or
// to the frame before it.
bool HasAttr(const TXmlNode* node, const char* name)
{
  return node->GetAttribute(name).Length() > 0;
}

// Up to six numbers: each read at the position, which then moves to the next blank after the
// number's first character; stops when no blank follows.
void ReadTransform(const TString& text, SAnimFrame& frame)
{
  // Text order is a, b, c, d, e, f: "1 0 0 1 5 7" gives a = d = 1, b = c = 0, e = 5, f = 7.
  // Shorter text leaves the remaining fields as they were, so "2 0 0 2" on a new frame keeps e and
  // f at 0.
  float* values[6] = {&frame.a, &frame.b, &frame.c, &frame.d, &frame.e, &frame.f};
  const char* p = text.CStr();
  for (int i = 0; i < 6 && p && *p; ++i) {
    *values[i] = static_cast<float>(std::atof(p));
    // From the second number on, p stands on a blank, which atof skips. Searching from p itself
    // would find that same blank again and never advance.
    p = std::strchr(p + 1, ' ');
  }
}

// A sum of two file values or a file value and a caller's offset, held to what an int holds.
int SaturatedSum(int64_t a, int64_t b) { return ClampToInt32(a + b); }

// Frames whose far edge lies past the largest coordinate are cut back to it, so that the frame
// rectangle, and every bound made from it, can be formed.
void FitFrame(const TString& animation, int index, SAnimFrame& frame)
{
  const int right = SaturatedSum(frame.x, frame.w);
  const int bottom = SaturatedSum(frame.y, frame.h);
  // With x = 2147483600 and w = 100 the sum stops at 2147483647, so w becomes 47. The result lies
  // between 0 and the old size, so the cast back to int loses nothing.
  const int w = static_cast<int>(static_cast<int64_t>(right) - frame.x);
  const int h = static_cast<int>(static_cast<int64_t>(bottom) - frame.y);
  if (w == frame.w && h == frame.h)
    return;
  // Logged before the assignments below, so the line shows the sizes as the file gave them.
  DebugLog("Animation %s: frame %d (x %d, y %d, w %d, h %d) reaches past the largest coordinate and is cut there",
           animation.CStr(), index, frame.x, frame.y, frame.w, frame.h);
  frame.w = w;
  frame.h = h;
}

// Smallest record of one frame in the chunk form: six ints, the transform, an empty name and no
// anchors, plus the alpha from version 2 on.
size_t MinimumFrameBytes(int version)
{
  // 56 bytes for version 1 and 60 from version 2 on. LoadAnmBytes divides the remaining bytes by
  // this to bound the frame count before it allocates.
  return 6 * 4 + (version > 1 ? 4 : 0) + 6 * 4 + 4 + 4;
}
// Two ints and the length of an empty name.
constexpr size_t kMinimumAnchorBytes = 4 + 4 + 4;

}  // namespace

std::shared_ptr<TAnimatedTexture> AssetAsAnimatedTexture(TAsset* asset)
{
  return AssetAs<TAnimatedTexture>(asset);
}

TAnimatedTexture::TAnimatedTexture(const TString& name) : animationName_(name) {}

// "hero" with image "red.png" and no mask gives "hero:red.png:". Overrides are part of the key, so
// one animation file can be live several times with different sheets.
TString TAnimatedTexture::MakeKey(const TString& name, const TString& image, const TString& mask)
{
  return name + ":" + image + ":" + mask;
}

std::shared_ptr<TAnimatedTexture> TAnimatedTexture::Create(const TString& name, const TString& key)
{
  // The constructor is protected, so std::make_shared could not reach it; new is called here,
  // inside a member.
  std::shared_ptr<TAnimatedTexture> texture(new TAnimatedTexture(name));
  if (TAssetManager* manager = GetAssetManager())
    manager->Register(key, texture);
  return texture;
}

std::shared_ptr<TAnimatedTexture> TAnimatedTexture::Get(const TString& name, const TString& image, const TString& mask)
{
  const TString key = MakeKey(name, image, mask);
  if (TAssetManager* manager = GetAssetManager())
    if (auto live = AssetAsAnimatedTexture(manager->Find(key).get()))
      return live;
  // Create registers the texture before anything is read. Load must then run before LoadImage,
  // because it fills the folder and the image and mask names that LoadImage builds its paths from;
  // when it fails, the sheet is not tried.
  std::shared_ptr<TAnimatedTexture> texture = Create(name, key);
  if (!texture->Load(image, mask) || !texture->LoadImage())
    return nullptr;
  return texture;
}

bool TAnimatedTexture::Load(const TString& image, const TString& mask)
{
  TString path = animationName_;
  // The name is tried as it stands first, so a caller may pass a full file name. For "hero", an
  // existing "hero.xml" wins over "hero.anm".
  if (!FileExists(path)) {
    path = animationName_ + ".xml";
    if (!FileExists(path)) {
      path = animationName_ + ".anm";
      if (!FileExists(path))
        return false;
    }
  }
  bool ok;
  // The extension is looked for anywhere in the path and without regard to case, ".xml" first. A
  // file that exists under a name with neither is refused.
  if (path.Find(".xml", TString::kIgnoreCase) >= 0)
    ok = LoadXml(path);
  else if (path.Find(".anm", TString::kIgnoreCase) >= 0)
    ok = LoadAnm(path);
  else
    return false;
  if (ok) {
    // Cuts characters from the end until a separator is last: "anims/hero.xml" becomes "anims/".
    // The separator stays so that LoadImage can put a file name straight after it; a path without
    // one leaves the folder empty.
    folder_ = path;
    while (folder_.Length() > 0) {
      const char last = folder_.CStr()[folder_.Length() - 1];
      if (last == '/' || last == '\\')
        break;
      folder_ = folder_.Substr(0, folder_.Length() - 1);
    }
  }
  // Applied after the reader has run, since the reader assigns both names from the file and would
  // overwrite an earlier override.
  if (image.Length() > 0)
    imageName_ = image;
  if (mask.Length() > 0)
    maskName_ = mask;
  return ok;
}

bool TAnimatedTexture::LoadImage()
{
  TTextureData* data = GetTextureData();
  if (!data)
    return false;
  // The flags are changed ahead of both load attempts, so either one runs with them.
  data->AddFlags(kTextureAlpha);
  data->RemoveFlags(kTextureDetectAlpha);
  // Without a mask name the loader gets a null mask; folder_ plus an empty name would otherwise
  // pass the bare folder as a mask path.
  const bool masked = maskName_.Length() > 0;
  const TString image = folder_ + imageName_;
  const TString mask = folder_ + maskName_;
  // With folder "anims/" and image "hero.png", "anims/hero.png" is tried first and plain
  // "hero.png" second. Image and mask move together: both come from the folder or both from the
  // stored names.
  if (data->Load(image.CStr(), masked ? mask.CStr() : nullptr))
    return true;
  return data->Load(imageName_.CStr(), masked ? maskName_.CStr() : nullptr);
}

bool TAnimatedTexture::LoadXml(const TString& path)
{
  TXmlNode root;
  root.Load(path);
  return ReadXml(root);
}

bool TAnimatedTexture::LoadXmlBytes(const uint8_t* data, size_t size)
{
  TXmlNode root;
  // Null data is read as zero bytes whatever size says.
  if (!data)
    size = 0;
  // A packed file is read as the file reader reads it.
  if (size >= 4 && IsZxml(data, size)) {
    root.LoadPacked(data, size);
    return ReadXml(root);
  }
  // The length is passed as an int, so the size is held to INT32_MAX before the cast.
  TGetCharString source(reinterpret_cast<const char*>(data), static_cast<int>(std::min<size_t>(size, INT32_MAX)));
  root.Parse(source);
  return ReadXml(root);
}

bool TAnimatedTexture::ReadXml(const TXmlNode& root)
{
  // Without a sequence node there is nothing to read and the method returns at once. A missing
  // img, framelist or frame only clears ok, so the rest is still read and each gap logged before
  // the method returns false.
  const TXmlNode* sequence = root.FindChild("sequence");
  if (!sequence) {
    DebugLog("Animation %s does not contain a sequence node", animationName_.CStr());
    return false;
  }
  bool ok = true;
  sequenceName_ = sequence->GetAttribute("name");
  source_ = sequence->GetAttribute("source");

  if (const TXmlNode* img = sequence->FindChild("img")) {
    // regx decides for the pair: without it regy is not read and the first two sheet values stay
    // as they were.
    if (HasAttr(img, "regx")) {
      sheet_[0] = AttrInt(img, "regx");
      sheet_[1] = AttrInt(img, "regy");
    }
    sheet_[2] = AttrInt(img, "w");
    sheet_[3] = AttrInt(img, "h");
    imageName_ = img->GetAttribute("name");
    maskName_ = img->GetAttribute("mask");
  } else {
    DebugLog("Animation %s does not contain an img node", animationName_.CStr());
    ok = false;
  }

  if (const TXmlNode* list = sequence->FindChild("framelist")) {
    // Counting first lets the vector be sized once, so the references and the pointer to the
    // previous frame stay valid in the loop below. Both loops skip children with other names, so i
    // stays below count.
    size_t count = 0;
    for (const auto& child : list->GetChildren())
      count += child->GetName() == "frame";
    if (count == 0) {
      DebugLog("Animation %s does not contain any frames!", animationName_.CStr());
      ok = false;
    } else {
      frames_.assign(count, SAnimFrame());
      size_t i = 0;
      for (const auto& child : list->GetChildren()) {
        if (child->GetName() != "frame")
          continue;
        const TXmlNode* node = child.get();
        SAnimFrame& frame = frames_[i];
        // The previous frame is already complete, inherited values included, so a value carries on
        // until a frame gives its own: regx 10 on the first frame alone reaches every later one.
        const SAnimFrame* before = i > 0 ? &frames_[i - 1] : nullptr;
        frame.x = AttrInt(node, "x");
        frame.y = AttrInt(node, "y");
        frame.w = AttrInt(node, "w");
        frame.h = AttrInt(node, "h");
        FitFrame(animationName_, static_cast<int>(i), frame);
        frame.name = node->GetAttribute("name");
        // Alpha is not inherited: a frame without the attribute is fully opaque even after a faded
        // one.
        frame.alpha = HasAttr(node, "alpha") ? static_cast<float>(std::atof(node->GetAttribute("alpha").CStr())) : 1.0f;
        // Here too regx decides for the pair; a frame with regx but no regy gets regy 0 and not
        // the previous frame's.
        if (HasAttr(node, "regx")) {
          frame.regx = AttrInt(node, "regx");
          frame.regy = AttrInt(node, "regy");
        } else if (before) {
          frame.regx = before->regx;
          frame.regy = before->regy;
        }
        const TString xform = node->GetAttribute("xform");
        if (xform.Length() > 0) {
          ReadTransform(xform, frame);
        } else if (before) {
          // All six values are copied, kNoTransform in a included, so "no transform" is inherited
          // as well.
          frame.a = before->a;
          frame.b = before->b;
          frame.c = before->c;
          frame.d = before->d;
          frame.e = before->e;
          frame.f = before->f;
        }
        for (const auto& anchorNode : node->GetChildren()) {
          if (anchorNode->GetName() != "anchor")
            continue;
          SAnimAnchor anchor;
          anchor.name = anchorNode->GetAttribute("name");
          anchor.x = AttrInt(anchorNode.get(), "x");
          anchor.y = AttrInt(anchorNode.get(), "y");
          frame.anchors.push_back(std::move(anchor));
        }
        ++i;
      }
    }
  } else {
    DebugLog("Animation %s does not contain a framelist node", animationName_.CStr());
    ok = false;
  }

  if (const TXmlNode* script = sequence->FindChild("script")) {
    // The attribute wins over the node's text. A script node that is empty in both ways leaves the
    // script empty; the default is made just when the node is absent.
    scriptText_ = script->GetAttribute("luascript");
    if (scriptText_.Length() == 0)
      scriptText_ = script->GetText();
  } else {
    // Must follow the frame list, because the default script names each frame that was read.
    scriptText_ = MakeDefaultScript(GetFrameCount());
  }
  return ok;
}

bool TAnimatedTexture::LoadAnm(const TString& path)
{
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes))
    return false;
  return LoadAnmBytes(bytes.data(), bytes.size());
}

bool TAnimatedTexture::LoadAnmBytes(const uint8_t* data, size_t size)
{
  // Blocks are read in the order ANIM, IMGN, FRMS and an optional SCRP. Fields are assigned as
  // they are read, so a failure leaves the values taken up to that point.
  TByteReader in(data, data ? size : 0);
  // Counts and lengths come from the file: each is checked against the bytes that remain
  // before anything is made of it.
  auto damaged = [this](const char* what) {
    DebugLog("Animation %s is damaged: %s", animationName_.CStr(), what);
    return false;
  };

  int32_t ignored = 0, version = 0;
  if (!in.TakeTag("ANIM"))
    return false;
  // The first int is read just to move past it; the version after it decides the layout of the
  // later blocks.
  if (!in.ReadInt32(ignored) || !in.ReadInt32(version) || !in.ReadString(sequenceName_) || !in.ReadString(source_))
    return damaged("the header is cut short");
  if (!in.TakeTag("IMGN"))
    return false;
  for (int& value : sheet_)
    if (!in.ReadInt32(value))
      return damaged("the image block is cut short");
  // Version 1 holds 16 more bytes here. They are read and dropped so that the next read starts at
  // the image name's length.
  if (version == 1) {
    uint8_t extra[16];
    if (!in.ReadBytes(extra, sizeof extra))
      return damaged("the image block is cut short");
  }
  if (!in.ReadString(imageName_) || !in.ReadString(maskName_))
    return damaged("the image names are cut short");
  if (!in.TakeTag("FRMS"))
    return false;
  int32_t count = 0;
  if (!in.ReadInt32(count))
    return damaged("the frame count is missing");
  frames_.clear();
  // A count of 0 or below gives an animation without frames, which is still a success here, unlike
  // in ReadXml.
  if (count > 0) {
    // With 600 bytes left in a version 2 file, 600 / 60 allows 10 frames and refuses 11. Dividing
    // avoids the overflow that multiplying a large count could cause.
    if (static_cast<size_t>(count) > in.Remaining() / MinimumFrameBytes(version))
      return damaged("more frames than the file holds");
    frames_.assign(static_cast<size_t>(count), SAnimFrame());
    for (SAnimFrame& frame : frames_) {
      int32_t anchors = 0;
      // The registration point comes before the rectangle in this form, and the && chain keeps the
      // reads in file order.
      bool read = in.ReadInt32(frame.regx) && in.ReadInt32(frame.regy) && in.ReadInt32(frame.x) &&
                  in.ReadInt32(frame.y) && in.ReadInt32(frame.w) && in.ReadInt32(frame.h);
      // Version 1 has no alpha, so the frame keeps its default of 1.
      if (read && version > 1)
        read = in.ReadFloat(frame.alpha);
      read = read && in.ReadFloat(frame.a) && in.ReadFloat(frame.b) && in.ReadFloat(frame.c) &&
             in.ReadFloat(frame.d) && in.ReadFloat(frame.e) && in.ReadFloat(frame.f) && in.ReadString(frame.name) &&
             in.ReadInt32(anchors);
      if (!read)
        return damaged("a frame is cut short");
      FitFrame(animationName_, static_cast<int>(&frame - frames_.data()), frame);
      if (anchors > 0) {
        if (static_cast<size_t>(anchors) > in.Remaining() / kMinimumAnchorBytes)
          return damaged("more anchors than the file holds");
        frame.anchors.resize(static_cast<size_t>(anchors));
        for (SAnimAnchor& anchor : frame.anchors) {
          int32_t x = 0, y = 0;
          if (!in.ReadInt32(x) || !in.ReadInt32(y) || !in.ReadString(anchor.name))
            return damaged("an anchor is cut short");
          anchor.x = x;
          anchor.y = y;
        }
      }
    }
  }
  // TakeTag consumes nothing and does not fail the reader when the tag is absent, so a file that
  // ends after its frames gets the default script.
  if (in.TakeTag("SCRP")) {
    if (!in.ReadString(scriptText_))
      return damaged("the script is cut short");
  } else {
    scriptText_ = MakeDefaultScript(GetFrameCount());
  }
  return true;
}

TString TAnimatedTexture::MakeDefaultScript(int frameCount)
{
  TString script = "function DoAnim()\n    delay(60);\n";
  // Script frame numbers start at 1 while frames_ starts at 0: a count of 3 gives
  // "frames{1,2,3};". A count of 0 leaves just the delay in the function.
  if (frameCount > 0) {
    script += "    frames{";
    script += TString::Format("%d", 1);
    for (int i = 2; i <= frameCount; ++i)
      script += TString::Format(",%d", i);
    script += "};\n";
  }
  script += "end\n";
  return script;
}

void TAnimatedTexture::SetFrame(int index)
{
  if (index < -1 || index >= GetFrameCount())
    return;
  currentFrame_ = index;
}

TPoint TAnimatedTexture::GetRegistrationPoint(int index) const
{
  const SAnimFrame* frame = GetFrameRecord(index);
  return frame ? TPoint(frame->regx, frame->regy) : TPoint();
}

TRect TAnimatedTexture::GetFrameRect(int index) const
{
  const SAnimFrame* frame = GetFrameRecord(index);
  // The sums cannot pass the int range, because both readers ran FitFrame on the frame.
  return frame ? TRect(frame->x, frame->y, frame->x + frame->w, frame->y + frame->h) : TRect();
}

const SAnimFrame* TAnimatedTexture::GetFrameRecord(int index) const
{
  // Covers -1, the "no frame" selection, and the initial frame 0 of an animation that has no
  // frames yet; callers get null for both.
  if (index < 0 || index >= GetFrameCount())
    return nullptr;
  return &frames_[static_cast<size_t>(index)];
}

int TAnimatedTexture::GetWidth() const
{
  const SAnimFrame* frame = GetFrameRecord(currentFrame_);
  return frame ? frame->w : 0;
}

int TAnimatedTexture::GetHeight() const
{
  const SAnimFrame* frame = GetFrameRecord(currentFrame_);
  return frame ? frame->h : 0;
}

void TAnimatedTexture::Draw(const TDrawParams& params)
{
  const SAnimFrame* frame = GetFrameRecord(currentFrame_);
  if (!frame)
    return;
  // Changes go into a copy, while the tests below read the caller's own flags from params.
  TDrawParams q = params;
  if (!(params.flags & TDrawParams::kUseCentre)) {
    q.flags |= TDrawParams::kUseCentre;
    q.centre = TVec2(static_cast<float>(frame->regx), static_cast<float>(frame->regy));
    // Mirroring moves the registration point to the other side of the frame: w 100 and regx 30
    // give a centre of 70. A centre set by the caller is used as given.
    if (params.flags & TDrawParams::kMirrorHorizontal)
      q.centre.x = static_cast<float>(frame->w) - static_cast<float>(frame->regx);
    if (params.flags & TDrawParams::kMirrorVertical)
      q.centre.y = static_cast<float>(frame->h) - static_cast<float>(frame->regy);
  }
  if (frame->HasTransform()) {
    TMat3 own;
    own.Set(frame->a, frame->b, 0, frame->c, frame->d, 0, frame->e, frame->f, 1);
    q.transform = TMat3::Multiply(own, q.transform);
  }
  if (frame->w == 0)
    return;
  const TRect frameRect(frame->x, frame->y, frame->x + frame->w, frame->y + frame->h);
  if (q.flags & TDrawParams::kUseSourceRect) {
    // The caller's source rectangle is relative to the frame, so it is moved onto the sheet and
    // cut to the frame. With a frame at x 64 and w 32, a source from 8 to 40 becomes 72 to 104 and
    // is cut to 72 to 96, which keeps neighbouring frames out.
    const TRect relative(SaturatedSum(q.sourceRect.left, frame->x), SaturatedSum(q.sourceRect.top, frame->y),
                         SaturatedSum(q.sourceRect.right, frame->x), SaturatedSum(q.sourceRect.bottom, frame->y));
    q.sourceRect.Intersect(relative, frameRect);
  } else {
    q.flags |= TDrawParams::kUseSourceRect;
    q.sourceRect = frameRect;
  }
  q.opacity *= frame->alpha;
  TTexture::Draw(q);
}

void TAnimatedTexture::DrawAt(float x, float y, float opacity, float scale, float rotation, int flags)
{
  TDrawParams params(TVec2(x, y), opacity, scale, flags);
  params.transform.Rotate(rotation);
  // Goes through Draw so that the registration point, frame transform and frame alpha apply here
  // too.
  Draw(params);
}
