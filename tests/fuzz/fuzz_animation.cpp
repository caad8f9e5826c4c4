// Fuzz target: arbitrary bytes as an animation file in both forms (XML and the chunked form),
// then every frame selected, measured and drawn on a recording renderer.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/base/resolvepath.h"
#include "core/base/tasset.h"
#include "core/base/tstring.h"
#include "core/sprite/tanimatedtexture.h"
#include "tests/support/drawrecorder.h"

namespace {

void Exercise(const TString& name, bool xml) {
  auto animation = TAnimatedTexture::Create(name, TAnimatedTexture::MakeKey(name, TString(), TString()));
  if (!animation) return;
  const TString path = name + (xml ? ".xml" : ".anm");
  if (!(xml ? animation->LoadXml(path) : animation->LoadAnm(path))) return;
  animation->LoadImage();
  TAnimatedTexture::MakeDefaultScript(animation->GetFrameCount());
  const int frames = std::min(animation->GetFrameCount(), 64);
  for (int i = -1; i <= frames; ++i) {
    animation->SetFrame(i);
    animation->GetWidth();
    animation->GetHeight();
    animation->GetFrameRect(i);
    animation->GetFrameRecord(i);
    if (i >= 0 && i < frames) animation->GetRegistrationPoint(i);
    animation->DrawAt(10, 20, 0.5f, 1.5f, 30.0f, i & 3);
    animation->Draw(TDrawParams(TVec2(5, 5), 1.0f, 2.0f, 0));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 64 * 1024) return 0;
  drawrecorder::TDrawRecorderScope recorder;
  TAssetManager assets;
  SetAssetManager(&assets);
  ClearAssetPaths();
  RegisterMemoryFile("fuzz/anim.xml", data, static_cast<uint32_t>(size));
  RegisterMemoryFile("fuzz/anim.anm", data, static_cast<uint32_t>(size));
  recorder.Frame([] {
    Exercise("fuzz/anim", true);
    Exercise("fuzz/anim", false);
  });
  ClearAssetPaths();
  SetAssetManager(nullptr);
  return 0;
}
