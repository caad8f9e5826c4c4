// Fuzz target: arbitrary bytes as mark-up text in the built-in font. The first four bytes choose
// the box width, point size, alignment (and whether the screen is a host window's, at which
// scale) and rotation; the text is laid out, measured, hit-tested, scrolled and drawn into a memory
// target and through the renderer onto a recording back end, with the renderer's text installed as
// the game installs it.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/base/tstring.h"
#include "core/base/tvec.h"
#include "core/render/trenderertext.h"
#include "core/render/ttextlayout.h"
#include "core/render/ttexttarget.h"
#include "tests/support/drawrecorder.h"

namespace {

float g_hostScale = 0.0f;

// Once, as the platform does at its first display set-up; each input's renderer is found anew.
void InstallTextOnce() {
  static const bool installed = [] {
    TRendererTextHooks hooks;
    hooks.hostScale = [] { return g_hostScale; };
    return InstallRendererText(hooks);
  }();
  (void)installed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4 || size > 8 * 1024) return 0;
  static const float kHostScales[3] = {0.0f, 1.5f, 0.5f};
  g_hostScale = kHostScales[data[2] / 9 % 3];
  const int width = 1 + data[0] * 2;
  const int points = 4 + data[1] % 60;
  const int flags = data[2] % 3 + (data[2] / 3 % 3) * 4;
  const float degrees = static_cast<float>(static_cast<int8_t>(data[3])) * 3.0f;
  const TString text(reinterpret_cast<const char *>(data + 4), static_cast<int>(size - 4));

  drawrecorder::TDrawRecorderScope recorder;
  InstallTextOnce();
  std::unique_ptr<TTextLayout> block(
      TTextLayout::Create(text, width, 120, flags, nullptr, points, TVec4(1, 0.5f, 0.25f, 1)));
  auto target = std::make_shared<TMemoryTextTarget>(128, 64);
  block->Draw(TVec2(1.5f, 2.25f), 64, 1.0f, 2, 1.0f, target);
  block->GetExtents(1.0f);
  block->GetLinesFitting(0.5f, 3);
  for (int y = 0; y < 120; y += 13) {
    const TPoint point(y * 3 % width, y);
    block->GetLinkAt(point, 2);
    block->UpdateHoverLink(&point, 2);
  }
  block->UpdateHoverLink(nullptr, 2);
  block->SetScrollPosition(static_cast<float>(data[0] % 7) - 1.5f);
  block->SetRotation(degrees, width / 2, 30);
  recorder.Frame([&] {
    block->Draw(TVec2(0, 0), 600, 1.25f, 0, 0.5f, nullptr);
    block->Draw(TVec2(-3, 7), 16, 0.5f, 1, 1.0f, target);
  });
  block->SetText(text + text);
  block->SetSize(width / 2 + 1, 40);
  block->SetPointSize(points * 2);
  block->Draw(TVec2(0, 0), 40, 2.0f, 1, 1.0f, target);
  return 0;
}
