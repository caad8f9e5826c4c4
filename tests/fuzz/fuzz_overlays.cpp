// Fuzz target: arbitrary bytes as the files of the level's overlays and the credits: a conversation
// in the XML form, one in the text form, a tutorial file and the credits file (the input cut into
// the four at zero bytes). Each is read by the game's own reader and drawn on a recording
// renderer, with the pointer and clicks at the places it names and frames between, so that what
// the readers accept is also what the panels can draw. Labels read as their own text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_cut.h"
#include "core/base/resolvepath.h"
#include "core/base/tasset.h"
#include "core/base/tfile.h"
#include "core/base/tplatform.h"
#include "core/base/ttask.h"
#include "core/render/textlayoutptr.h"
#include "game/play/level/playsprites.h"
#include "game/play/overlays/tzrdialog.h"
#include "game/play/overlays/tzrtutorial.h"
#include "game/shell/screens/tmodcredits.h"
#include "tests/support/drawrecorder.h"
#include "tests/support/fakeplatform.h"

namespace {

uint32_t g_now = 1000;
constexpr float kFrame = 0.1f;

const char* const kNames[] = {"fuzz/talk.xml", "fuzz/talk.txt", "fuzz/tut.txt", "fuzz/credits.txt"};
constexpr size_t kParts = sizeof kNames / sizeof kNames[0];

TZROverlayHost MakeHost(const TZRDialog* dialog) {
  TZROverlayHost host;
  host.now = [] { return g_now; };
  host.text = [](const TString& label) { return label; };
  host.playEffect = [](const TString&) {
    static TZRSoundId next = 1;
    return next++;
  };
  host.stopSound = [](TZRSoundId) {};
  host.playAmbience = [](const TString&, bool) {};
  host.texture = LoadGameTexture;
  host.animation = LoadGameAnimation;
  host.selectCursor = [](int) {};
  host.tutorialFlag = [] { return 1; };
  host.setTutorialFlag = [](int) {};
  host.conversationOpen = [dialog] { return dialog && dialog->IsOpen(); };
  host.inCloseUp = [] { return g_now % 2000 < 1000; };
  return host;
}

// A few frames of the conversation with the pointer on its Next button and beside it.
void PlayDialog(drawrecorder::TDrawRecorderScope& recorder, TZRDialog& dialog, const TString& file, int first,
                bool instant) {
  dialog.StartDialog(file, first, instant);
  for (int frame = 0; frame < 24 && dialog.IsOpen(); ++frame) {
    g_now += 100;
    dialog.Update(kFrame);
    const TPoint next = dialog.GetNextPosition();
    dialog.OnMouseMove(next);
    dialog.OnMouseDown(frame % 3 ? next : TPoint(frame * 37, frame * 29));
    recorder.Frame([&] { dialog.Draw(); });
  }
}

void PlayTutorial(drawrecorder::TDrawRecorderScope& recorder, TZRTutorial& tutorial) {
  tutorial.Load("fuzz/tut.txt");
  for (int frame = 0; frame < 12 && tutorial.IsActive(); ++frame) {
    g_now += 150;
    tutorial.Update(kFrame);
    const STutorialStep& step = tutorial.GetStep();
    const TPoint at(step.windowX + (frame % 3) * 74, step.windowY);
    tutorial.OnMouseMove(at);
    if (frame % 4 == 3) tutorial.OnMouseDown(at);
    if (frame == 6) tutorial.Notify(step.type, step.value);
    recorder.Frame([&] { tutorial.Draw(); });
  }
}

void PlayCredits(drawrecorder::TDrawRecorderScope& recorder) {
  const TString text = ReadCreditsText("fuzz/credits.txt", "cc8844ff", 20);
  int lines = 0;
  for (int i = 0; i < text.Length(); ++i) lines += text.CharAt(i) == '\n';
  const TextLayoutPtr layout(TTextLayout::Create(text, 620, 20 * lines, 1, nullptr, 20, TVec4(1, 1, 1, 1)));
  if (!layout) return;
  recorder.Frame([&] {
    layout->SetSize(620, 20 * layout->GetLineCount());
    layout->Draw(TVec2(0.0f, 100.0f), static_cast<unsigned>(20 * layout->GetLineCount()), 1.0f, 0, 1.0f, nullptr);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 32 * 1024) return 0;
  const std::vector<std::string> parts = fuzzcut::CutAtZeros(data, size, kParts);
  TPlatform::SetTimeSource([] { return g_now; });
  {
    testsupport::TFakePlatformScope platform;
    drawrecorder::TDrawRecorderScope recorder;
    TAssetManager assets;
    SetAssetManager(&assets);
    ClearAssetPaths();
    for (size_t i = 0; i < kParts; ++i)
      RegisterMemoryFile(kNames[i], parts[i].data(), static_cast<uint32_t>(parts[i].size()));
    {
      TZRDialog dialog;
      dialog.SetHost(MakeHost(&dialog));
      dialog.BuildWindow();
      const int first = size > 0 ? data[0] % 3 : 0;
      PlayDialog(recorder, dialog, kNames[0], first, false);
      PlayDialog(recorder, dialog, kNames[1], 0, first == 1);
      TZRTutorial tutorial;
      tutorial.SetHost(MakeHost(&dialog));
      tutorial.BuildWindow();
      PlayTutorial(recorder, tutorial);
      tutorial.Reset();
      dialog.Reset();
    }
    PlayCredits(recorder);
    TPlatform::GetTaskList().DeleteAll();
    for (const char* name : kNames) FileDelete(name);
    ClearAssetPaths();
    SetAssetManager(nullptr);
  }
  TPlatform::SetTimeSource(nullptr);
  return 0;
}
