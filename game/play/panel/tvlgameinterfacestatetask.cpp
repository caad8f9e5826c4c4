// The notebook page of the game's panel: lines for open tasks whose labels exist, one at a time,
// crossed out by the eraser and faded away when their tasks are done.
#include "game/play/panel/tvlgameinterfacestatetask.h"

#include <algorithm>

#include "core/render/trenderer.h"
#include "core/render/ttextlayout.h"
#include "core/sprite/tanimatedsprite.h"
#include "game/play/level/tzrgameroommanager.h"
#include "game/play/level/tzrlevel.h"

namespace {
const char* const kMissingLabel = "#####";
constexpr int kScreenWidth = 1024;
constexpr int kPageX = 846;
constexpr int kPageMargin = 6;
constexpr int kLineHeightLimit = 36;
}

std::shared_ptr<TVL_GameInterfaceStateTask> TVL_GameInterfaceStateTask::Create(TZRLevel& level) {
  return std::make_shared<TVL_GameInterfaceStateTask>(level);
}

TVL_GameInterfaceStateTask::TVL_GameInterfaceStateTask(TZRLevel& level) : TZRGameInterfaceStateTask(level) {
  maximumRows_ = kMaximumLines;
}

void TVL_GameInterfaceStateTask::Init() {
  marks_.clear();
  lines_.clear();
  images_[0] = TTexture::Get("assets/interface/notebook.png");
  if (!rowText_) rowText_ = TTextLayout::Create("Task!!!", 186, kLineHeightLimit, 4, "", kLinePointSize, TVec4(1, 1, 1, 1));
  eraser_ = TAnimatedSprite::Create(0);
  eraser_->SetTexture(TAnimatedTexture::Get("assets/interface/common/eraser.xml", TString(), TString()));
  eraserX_ = eraserY_ = 0;
  rowHeight_ = 26;
}

void TVL_GameInterfaceStateTask::Release() {
  TTextLayout::Delete(rowText_);
  rowText_ = nullptr;
  if (eraser_) eraser_->Die();
  eraser_.reset();
  lines_.clear();
  marks_.clear();
}

void TVL_GameInterfaceStateTask::StartEraser(int x, int y) {
  if (!eraser_ || eraser_->IsPlaying(-1)) return;
  eraserX_ = x;
  eraserY_ = y + 40;
  eraser_->Play("DoAnim");
}

void TVL_GameInterfaceStateTask::Update(float dt) {
  SizeMarksToTasks();
  TZRLevelLogic& logic = level_.Logic();
  TZRGameRoomManager* rooms = level_.Rooms();
  for (int i = 0; i < logic.GetTaskCount(); ++i) {
    if (marks_[size_t(i)] == kMarkFinished) continue;
    STask& task = logic.TaskAt(i);
    if (task.state == kTaskArmed) {
      task.label = (rooms ? rooms->LevelName() : TString()) + "_" + task.name;
      if (!logic.IsTaskListed(task) || marks_[size_t(i)] != kMarkUnlisted) continue;
      const int count = static_cast<int>(lines_.size());
      const bool settled = count == 0 || lines_.back().y == static_cast<float>((count - 1) * rowHeight_);
      const bool roomReady = rooms && rooms->GetCurrentRoom() && rooms->Mode() == TZRGameRoomManager::kNormal;
      if (count >= kMaximumLines || !settled || !roomReady) continue;
      const TString text = CallHook(level_.Host().getString, task.label);
      if (text == TString(kMissingLabel)) continue;
      marks_[size_t(i)] = kMarkListed;
      SNoteLine line;
      line.y = static_cast<float>(count * rowHeight_);
      line.task = i;
      line.text = text;
      lines_.push_back(line);
    } else if (task.state == kTaskDone && logic.IsTaskListed(task)) {
      for (SNoteLine& line : lines_) {
        if (line.task != i || line.phase == kRowLeaving) continue;
        line.phase = kRowLeaving;
        marks_[size_t(i)] = kMarkFinished;
        StartEraser(884, static_cast<int>(line.y + 124.0f));
        break;
      }
    }
  }
  for (size_t k = 0; k < lines_.size(); ++k) {
    SNoteLine& line = lines_[k];
    const float slot = static_cast<float>(static_cast<int>(k) * rowHeight_);
    if (line.phase == kRowAppearing) {
      line.alpha += kRowFadeRate * dt;
      if (line.alpha > 1.0f) {
        line.alpha = 1.0f;
        line.phase = kRowShown;
      }
    } else if (line.phase == kRowShown && line.y != slot) {
      line.y = std::max(slot, line.y - kLineSlideRate * dt);
    }
  }
  for (size_t k = 0; k < lines_.size();) {
    SNoteLine& line = lines_[k];
    if (line.phase == kRowLeaving) {
      line.alpha -= kRowFadeRate * dt;
      if (line.alpha < 0.0f) {
        lines_.erase(lines_.begin() + static_cast<long>(k));
        continue;
      }
    }
    ++k;
  }
}

TString TVL_GameInterfaceStateTask::LineText(const SNoteLine& line) const {
  TZRGameRoomManager* rooms = level_.Rooms();
  const std::pair<int, int> counts = rooms ? rooms->CountTaskObjects(line.task) : std::pair<int, int>(0, 0);
  return counts.first > 1 ? TString::Format("%s x%d", line.text.CStr(), counts.first) : line.text;
}

TVec4 TVL_GameInterfaceStateTask::LineColour(const SNoteLine& line) const {
  TZRGameRoomManager* rooms = level_.Rooms();
  const std::pair<int, int> counts = rooms ? rooms->CountTaskObjects(line.task) : std::pair<int, int>(0, 0);
  if (counts.second == 0) return TVec4(0.5f, 0.5f, 0.5f, 1);
  const STask* task = level_.Logic().TaskOrNull(line.task);
  if (task && (task->type == kTaskSwitchRoom || task->type == kTaskSwitchPlace)) return TVec4(0.8f, 0, 0, 1);
  return TVec4(0, 0, 0, 1);
}

int TVL_GameInterfaceStateTask::LineWidth() const {
  const TTextureRef& page = images_[0];
  const int right = page ? std::min(kScreenWidth, kPageX + page->GetWidth()) : kScreenWidth;
  return std::max(1, right - kPageMargin - kLineX);
}

int TVL_GameInterfaceStateTask::FitLine(SNoteLine& line) {
  if (!rowText_) return 0;
  const TString text = LineText(line);
  rowText_->SetSize(LineWidth(), kLineHeightLimit);
  if (line.pointSize == 0 || !(text == line.fittedText)) {
    // Laid out again only when the text changes (a count going down), not every frame.
    int size = kLinePointSize;
    for (; size > kSmallestLinePointSize; --size) {
      rowText_->SetPointSize(size);
      rowText_->SetText(text);
      if (rowText_->GetLineCount() <= 1) break;
    }
    line.fittedText = text;
    line.pointSize = size;
  }
  rowText_->SetPointSize(line.pointSize);
  rowText_->SetText(text);
  return line.pointSize;
}

void TVL_GameInterfaceStateTask::Draw(float alpha) {
  End2dGuard block;
  const TTextureRef& page = images_[0];
  if (page)
    page->DrawAt(static_cast<float>(unsigned(kPageX) + static_cast<unsigned>(page->GetWidth()) / 2u),
                 static_cast<float>(104u + static_cast<unsigned>(page->GetHeight()) / 2u), alpha, 1.0f, 0.0f, 0);
  if (rowText_) {
    for (SNoteLine& line : lines_) {
      rowText_->SetColor(LineColour(line));
      FitLine(line);
      rowText_->Draw(TVec2(static_cast<float>(kLineX), line.y + 124.0f), kLineHeightLimit, 1.0f, 0, line.alpha * alpha,
                     nullptr);
    }
  }
  if (eraser_ && eraser_->IsPlaying(-1))
    eraser_->Draw(TDrawParams(TVec2(static_cast<float>(eraserX_), static_cast<float>(eraserY_)), 1.0f, 0.7f, 0), -1);
}
