// The notebook page of the game's panel: lines for open tasks whose labels exist, one at a time,
// crossed out by the eraser and faded away when their tasks are done.
#include "game/play/panel/tvlgameinterfacestatetask.h"

#include <algorithm>

#include "core/base/tstringtable.h"
#include "core/render/trenderer.h"
#include "core/render/ttextlayout.h"
#include "core/sprite/tanimatedsprite.h"
#include "game/gameconstants.h"
#include "game/play/level/tzrgameroommanager.h"
#include "game/play/level/tzrlevel.h"

namespace {
constexpr int kPageX = 846;
constexpr int kPageY = 104;
constexpr int kPageMargin = 6;
// A line's text stands this far below the line's own y.
constexpr float kLineTextY = 124.0f;
// The eraser starts at the line's left, a little lower than its text.
constexpr int kEraserX = 884;
constexpr int kEraserDrop = 40;
constexpr float kEraserScale = 0.7f;
}  // namespace

std::shared_ptr<TVL_GameInterfaceStateTask> TVL_GameInterfaceStateTask::Create(TZRLevel& level) {
  return std::make_shared<TVL_GameInterfaceStateTask>(level);
}

TVL_GameInterfaceStateTask::TVL_GameInterfaceStateTask(TZRLevel& level) : TZRGameInterfaceStateTask(level) {
  maximumRows_ = kMaximumLines;
  rowHeight_ = kLineHeight;
  slideRate_ = kLineSlideRate;
}

void TVL_GameInterfaceStateTask::Init() {
  marks_.clear();
  rows_.clear();
  images_[0] = level_.LoadTexture("assets/interface/notebook.png");
  CreateRowText("", kLinePointSize);
  eraser_ = TAnimatedSprite::Create(0);
  eraser_->SetTexture(level_.LoadAnimation("assets/interface/common/eraser.xml"));
  eraserX_ = eraserY_ = 0;
}

void TVL_GameInterfaceStateTask::Release() {
  rowText_.reset();
  if (eraser_) eraser_->Die();
  eraser_.reset();
  rows_.clear();
  marks_.clear();
}

void TVL_GameInterfaceStateTask::StartEraser(int x, int y) {
  if (!eraser_ || eraser_->IsPlaying(-1)) return;
  eraserX_ = x;
  eraserY_ = y + kEraserDrop;
  eraser_->Play("DoAnim");
}

// The string table keys a notebook line by the level's name and the task's.
void TVL_GameInterfaceStateTask::PrepareArmedTask(STask& task) {
  TZRGameRoomManager* rooms = level_.Rooms();
  task.label = (rooms ? rooms->LevelName() : TString()) + "_" + task.name;
}

// No line is written while the rooms are switching or not yet shown, and a task whose label has
// no text gets none.
bool TVL_GameInterfaceStateTask::FillRow(const STask& task, SNoteLine& line) {
  TZRGameRoomManager* rooms = level_.Rooms();
  if (!rooms || !rooms->GetCurrentRoom() || rooms->Mode() != TZRGameRoomManager::kNormal) return false;
  line.text = CallHook(level_.Host().getString, task.label);
  return !(line.text == TString(TStringTable::kMissing));
}

void TVL_GameInterfaceStateTask::OnRowLeaving(const SNoteLine& line) {
  StartEraser(kEraserX, static_cast<int>(line.y + kLineTextY));
}

std::pair<int, int> TVL_GameInterfaceStateTask::Counts(const SNoteLine& line) const {
  TZRGameRoomManager* rooms = level_.Rooms();
  return rooms ? rooms->CountTaskObjects(line.task) : std::pair<int, int>(0, 0);
}

TString TVL_GameInterfaceStateTask::LineText(const SNoteLine& line) const { return WithCount(line.text, Counts(line).first); }

TVec4 TVL_GameInterfaceStateTask::LineColour(const SNoteLine& line) const { return ColourFor(line, Counts(line)); }

TVec4 TVL_GameInterfaceStateTask::ColourFor(const SNoteLine& line, const std::pair<int, int>& counts) const {
  if (counts.second == 0) return TVec4(0.5f, 0.5f, 0.5f, 1);
  const STask* task = level_.Logic().TaskOrNull(line.task);
  if (task && (task->type == kTaskSwitchRoom || task->type == kTaskSwitchPlace)) return TVec4(0.8f, 0, 0, 1);
  return TVec4(0, 0, 0, 1);
}

int TVL_GameInterfaceStateTask::LineWidth() const {
  const TTextureRef& page = images_[0];
  const int right = page ? std::min(kLogicalWidth, kPageX + page->GetWidth()) : kLogicalWidth;
  return std::max(1, right - kPageMargin - kLineX);
}

int TVL_GameInterfaceStateTask::FitLine(SNoteLine& line) { return FitText(line, CountedText(line, Counts(line).first)); }

int TVL_GameInterfaceStateTask::FitText(SNoteLine& line, const TString& text) {
  TTextLayout* block = RowLayout(line);
  if (!block) return 0;
  block->SetSize(LineWidth(), kRowTextHeight);
  if (line.pointSize == 0 || !(text == line.fittedText)) {
    // Laid out again only when the text changes (a count going down), not every frame.
    int size = kLinePointSize;
    for (; size > kSmallestLinePointSize; --size) {
      block->SetPointSize(size);
      block->SetText(text);
      if (block->GetLineCount() <= 1) break;
    }
    line.fittedText = text;
    line.pointSize = size;
  }
  block->SetPointSize(line.pointSize);
  block->SetText(text);
  return line.pointSize;
}

void TVL_GameInterfaceStateTask::Draw(float alpha) {
  End2dGuard block;
  const TTextureRef& page = images_[0];
  if (page)
    page->DrawAt(static_cast<float>(unsigned(kPageX) + static_cast<unsigned>(page->GetWidth()) / 2u),
                 static_cast<float>(unsigned(kPageY) + static_cast<unsigned>(page->GetHeight()) / 2u), alpha, 1.0f,
                 0.0f, 0);
  for (SNoteLine& line : rows_) {
    TTextLayout* text = RowLayout(line);
    if (!text) break;
    const std::pair<int, int> counts = Counts(line);
    text->SetColor(ColourFor(line, counts));
    FitText(line, CountedText(line, counts.first));
    text->Draw(TVec2(static_cast<float>(kLineX), line.y + kLineTextY), kRowTextHeight, 1.0f, 0, line.alpha * alpha,
               nullptr);
  }
  if (eraser_ && eraser_->IsPlaying(-1))
    eraser_->Draw(TDrawParams(TVec2(static_cast<float>(eraserX_), static_cast<float>(eraserY_)), 1.0f, kEraserScale, 0),
                  -1);
}
