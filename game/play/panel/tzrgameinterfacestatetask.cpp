// The framework's task-list state: rows that come one at a time, slide into place and leave when
// their task is done, with a silhouette box for rows whose objects are shown in silhouette.
#include "game/play/panel/tzrgameinterfacestatetask.h"

#include <algorithm>
#include <cmath>

#include "core/render/trenderer.h"
#include "core/render/ttextlayout.h"
#include "core/sprite/tsprite.h"
#include "game/play/level/tzrgameroommanager.h"
#include "game/play/level/tzrlevel.h"
#include "game/play/overlays/tzrtutorial.h"

namespace {

const char* const kImageNames[TZRGameInterfaceStateTask::kImages] = {
    "assets/interface/int_task.png", "assets/interface/int_task_frame", "assets/interface/int_14",
    "assets/interface/int_11_",      "assets/interface/int_13_",        "assets/interface/int_15"};
enum { kRowBackground = 0, kSelectionFrame = 1, kSilhouetteBoxImage = 2, kShotIcon = 3, kPhoneIcon = 4, kBugIcon = 5 };

// The rows take clicks and hovers between these columns, from the list's top down.
constexpr int kListTop = 80;
constexpr int kListLeft = 864, kListRight = 1032;
constexpr int kBoxX = 947, kBoxY = 376;
// A silhouette's place is an offset from the box's centre.
constexpr int kHalfBox = TZRGameInterfaceStateTask::kSilhouetteBox / 2;
// Where a row's parts go: x on the panel, y below the row's own y.
constexpr float kRowCentreX = 948.0f;
constexpr float kRowBackgroundY = 98.0f;
constexpr float kSelectionFrameY = 97.0f;
constexpr float kUnlitRowScale = 0.7f;
constexpr float kRowTextX = 945.0f;
constexpr float kRowTextSlideIn = 78.0f;  // the text comes in from the left as the row fades in
constexpr float kRowTextY = 80.0f;
constexpr float kRowTextPointSize = 20.0f;
constexpr float kRowIconX = 1014.0f;
constexpr float kShotOrPhoneIconY = 123.0f;
constexpr float kBugIconY = 95.0f;

}  // namespace

std::shared_ptr<TZRGameInterfaceStateTask> TZRGameInterfaceStateTask::Create(TZRLevel& level) {
  return std::make_shared<TZRGameInterfaceStateTask>(level);
}

TZRGameInterfaceStateTask::TZRGameInterfaceStateTask(TZRLevel& level) : TZRGameInterfaceState(level) {}

TZRGameInterfaceStateTask::~TZRGameInterfaceStateTask() = default;

void TZRGameInterfaceStateTask::Init() {
  for (STaskRow& row : rows_) row.silhouettes.clear();
  marks_.clear();
  rows_.clear();
  for (int i = 0; i < kImages; ++i) images_[i] = level_.LoadTexture(kImageNames[i]);
  CreateRowText("fonts/arial.mvec", static_cast<int>(kRowTextPointSize));
}

void TZRGameInterfaceStateTask::CreateRowText(const char* font, int pointSize) {
  if (!rowText_)
    rowText_.reset(TTextLayout::Create("Task!!!", kRowTextWidth, kRowTextHeight, TTextLayout::kVAlignCenter, font,
                                       pointSize, TVec4(1, 1, 1, 1)));
  rowFont_ = TString(font);
  rowPointSize_ = pointSize;
}

TTextLayout* TZRGameInterfaceStateTask::RowLayout(STaskRow& row) {
  if (!rowText_) return nullptr;
  // One block for every row would be laid out again for each row in every frame.
  if (!row.layout)
    row.layout.reset(TTextLayout::Create(TString(), kRowTextWidth, kRowTextHeight, TTextLayout::kVAlignCenter,
                                         rowFont_.CStr(), rowPointSize_, TVec4(1, 1, 1, 1)),
                     TextLayoutDeleter());
  return row.layout.get();
}

TString TZRGameInterfaceStateTask::WithCount(const TString& text, int count) {
  return count > 1 ? TString::Format("%s x%d", text.CStr(), count) : text;
}

const TString& TZRGameInterfaceStateTask::CountedText(STaskRow& row, int count) {
  if (count <= 1) return row.text;
  if (count != row.countedFor || !(row.countedFrom == row.text)) {
    row.countedText = WithCount(row.text, count);
    row.countedFrom = row.text;
    row.countedFor = count;
  }
  return row.countedText;
}

void TZRGameInterfaceStateTask::Reset() {
  rows_.clear();
  marks_.clear();
}

void TZRGameInterfaceStateTask::Release() {
  rowText_.reset();
  for (STaskRow& row : rows_) {
    row.silhouettes.clear();
    row.layout.reset();
  }
  for (TTextureRef& image : images_) image.reset();
}

void TZRGameInterfaceStateTask::SizeMarksToTasks() {
  const size_t count = static_cast<size_t>(std::max(0, level_.Logic().GetTaskCount()));
  if (marks_.size() != count) marks_.resize(count, 0);
}

void TZRGameInterfaceStateTask::SetTaskMark(int task, uint8_t value) {
  SizeMarksToTasks();
  if (task >= 0 && task < static_cast<int>(marks_.size())) marks_[size_t(task)] = value;
}

uint8_t TZRGameInterfaceStateTask::TaskMark(int task) const {
  return task >= 0 && task < static_cast<int>(marks_.size()) ? marks_[size_t(task)] : 0;
}

int TZRGameInterfaceStateTask::FindRow(int task) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].task == task) return static_cast<int>(i);
  return -1;
}

void TZRGameInterfaceStateTask::BuildSilhouettes(STaskRow& row) {
  row.silhouettes.clear();
  const std::vector<SSceneObject>& objects = level_.Objects().Objects();
  for (int o = 0; o < static_cast<int>(objects.size()); ++o) {
    const SSceneObject& object = objects[size_t(o)];
    if (!level_.Objects().IsLinkedToTask(o, row.task) || !object.silhouetteMode || !object.active) continue;
    SSilhouette s;
    s.sprite = object.sprite;
    s.scale = object.scale;
    s.rotation = object.Placement().angle;
    row.silhouettes.push_back(s);
  }
  const int n = static_cast<int>(row.silhouettes.size());
  if (n == 0) return;
  const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  const int rows = (n + columns - 1) / columns;
  const int cw = kSilhouetteBox / columns, ch = kSilhouetteBox / rows;
  const int rowStart = static_cast<int>(static_cast<float>(cw) * 0.5f - static_cast<float>(kHalfBox));
  int x = rowStart;
  int y = static_cast<int>(static_cast<float>(ch) * 0.5f - static_cast<float>(kHalfBox));
  for (int i = 0; i < n; ++i) {
    SSilhouette& s = row.silhouettes[size_t(i)];
    s.x = x;
    s.y = y;
    const TTextureRef texture = s.sprite ? s.sprite->GetTexture() : nullptr;
    if (texture) {
      const int w = texture->GetWidth(), h = texture->GetHeight();
      if (static_cast<float>(w) * s.scale > static_cast<float>(cw) || static_cast<float>(h) * s.scale > static_cast<float>(ch))
        s.scale = static_cast<float>(cw) / static_cast<float>(std::max(1, std::max(w, h)));
    }
    x += cw;
    if (x > kHalfBox) {
      y += ch;
      x = rowStart;
      // The last, possibly incomplete, row is centred in the box.
      if (i + 1 == (rows - 1) * columns)
        x = ((kSilhouetteBox - (n - (rows - 1) * columns) * cw) / 2) - kHalfBox + cw / 2;
    }
  }
}

void TZRGameInterfaceStateTask::Update(float dt) {
  FadeSilhouetteBox(dt);
  ListAndRetireRows();
  FadeInAndSlideRows(dt);
  FadeOutLeavingRows(dt);
}

void TZRGameInterfaceStateTask::FadeSilhouetteBox(float dt) {
  if (silhouetteTarget_ == silhouetteAlpha_) return;
  if (silhouetteTarget_ == 0.0f) {
    silhouetteAlpha_ -= kSilhouetteFadeRate * dt;
    if (silhouetteAlpha_ > 0.0f) return;
    // Faded out to nothing: the box comes back with the selected row's silhouettes, if any.
    silhouetteAlpha_ = 0.0f;
    if (selectedTask_ == -1) {
      shownTask_ = -1;
    } else {
      silhouetteTarget_ = 1.0f;
      shownTask_ = selectedTask_;
      const int r = FindRow(selectedTask_);
      if (r >= 0) BuildSilhouettes(rows_[size_t(r)]);
    }
  } else {
    silhouetteAlpha_ += kSilhouetteFadeRate * dt;
    if (silhouetteAlpha_ >= 1.0f) {
      silhouetteAlpha_ = 1.0f;
      shownTask_ = -1;
    }
  }
}

void TZRGameInterfaceStateTask::ListAndRetireRows() {
  SizeMarksToTasks();
  TZRLevelLogic& logic = level_.Logic();
  for (int i = 0; i < logic.GetTaskCount(); ++i) {
    if (marks_[size_t(i)] == kMarkFinished) continue;
    STask& task = logic.TaskAt(i);
    // Run every frame for every task: the string lookups come last, where a row may change.
    if (task.state == kTaskArmed) {
      if (marks_[size_t(i)] != kMarkUnlisted) continue;
      PrepareArmedTask(task);
      if (RoomForRow() && logic.IsTaskListed(task)) AppendRow(i, task);
    } else if (task.state == kTaskDone && FindStayingRow(i) >= 0 && logic.IsTaskListed(task)) {
      RetireRow(i);
    }
  }
}

bool TZRGameInterfaceStateTask::RoomForRow() const {
  const int count = static_cast<int>(rows_.size());
  if (count >= maximumRows_) return false;
  return count == 0 || rows_.back().y == static_cast<float>((count - 1) * rowHeight_);
}

void TZRGameInterfaceStateTask::AppendRow(int taskIndex, const STask& task) {
  STaskRow row;
  row.y = static_cast<float>(static_cast<int>(rows_.size()) * rowHeight_);
  row.task = taskIndex;
  if (!FillRow(task, row)) return;
  marks_[size_t(taskIndex)] = kMarkListed;
  rows_.push_back(std::move(row));
}

bool TZRGameInterfaceStateTask::FillRow(const STask& task, STaskRow& row) {
  row.text = CallHook(level_.Host().getString, task.label);
  BuildSilhouettes(row);
  row.hasSilhouettes = row.silhouettes.empty() ? 0 : 1;
  return true;
}

void TZRGameInterfaceStateTask::RetireRow(int task) {
  const int r = FindStayingRow(task);
  if (r < 0) return;
  marks_[size_t(task)] = kMarkFinished;
  rows_[size_t(r)].phase = kRowLeaving;
  OnRowLeaving(rows_[size_t(r)]);
}

int TZRGameInterfaceStateTask::FindStayingRow(int task) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].task == task && rows_[i].phase != kRowLeaving) return static_cast<int>(i);
  return -1;
}

void TZRGameInterfaceStateTask::FadeInAndSlideRows(float dt) {
  for (size_t k = 0; k < rows_.size(); ++k) {
    STaskRow& row = rows_[k];
    const float slot = static_cast<float>(static_cast<int>(k) * rowHeight_);
    if (row.phase == kRowAppearing) {
      row.alpha += kRowFadeRate * dt;
      if (row.alpha > 1.0f) {
        row.alpha = 1.0f;
        row.phase = kRowShown;
      }
    } else if (row.phase == kRowShown && row.y != slot) {
      row.y = std::max(slot, row.y - slideRate_ * dt);
    }
  }
}

void TZRGameInterfaceStateTask::FadeOutLeavingRows(float dt) {
  // A removed row leaves a gap that the rows below slide up into in later frames.
  for (size_t k = 0; k < rows_.size();) {
    STaskRow& row = rows_[k];
    if (row.phase != kRowLeaving) {
      ++k;
      continue;
    }
    row.alpha -= kRowFadeRate * dt;
    if (row.task == selectedTask_) {
      shownTask_ = selectedTask_;
      silhouetteTarget_ = 0.0f;
      selectedTask_ = -1;
    }
    if (row.alpha < 0.0f) {
      if (row.task == selectedTask_) selectedTask_ = shownTask_ = -1;
      rows_.erase(rows_.begin() + static_cast<long>(k));
      continue;
    }
    ++k;
  }
}

int TZRGameInterfaceStateTask::RowAt(int x, int y) const {
  const int count = static_cast<int>(rows_.size());
  if (!(x > kListLeft && x < kListRight && y > kListTop && y < kListTop + count * rowHeight_)) return -1;
  return (y - kListTop) / rowHeight_;
}

bool TZRGameInterfaceStateTask::OnMouseDown(const TPlatformEvent& event) {
  const int r = RowAt(event.x, event.y);
  if (r < 0) return false;
  const STaskRow& row = rows_[size_t(r)];
  if (!row.hasSilhouettes || silhouetteAlpha_ != silhouetteTarget_ || row.task == selectedTask_) return false;
  level_.Notify(TYPE_SILUETE, TString());
  shownTask_ = selectedTask_;
  silhouetteTarget_ = selectedTask_ == -1 ? 1.0f : 0.0f;
  selectedTask_ = row.task;
  return false;
}

bool TZRGameInterfaceStateTask::OnMouseMove(const TPlatformEvent& event) {
  const int r = RowAt(event.x, event.y);
  hoveredTask_ = (r >= 0 && rows_[size_t(r)].hasSilhouettes) ? rows_[size_t(r)].task : -1;
  return false;
}

void TZRGameInterfaceStateTask::DrawSilhouettes(float alpha, int task) {
  const int r = FindRow(task);
  if (r < 0) return;
  for (const SSilhouette& s : rows_[size_t(r)].silhouettes) {
    if (!s.sprite) continue;
    TDrawParams params(TVec2(kBoxX - alpha * static_cast<float>(s.x), kBoxY - alpha * static_cast<float>(s.y)),
                       alpha * s.alphaFactor * silhouetteAlpha_, s.scale * alpha, 0);
    params.transform.Rotate(s.rotation);
    params.colour = TVec4(0, 0, 0, 1);
    s.sprite->Draw(params, -1);
  }
}

void TZRGameInterfaceStateTask::Draw(float alpha) {
  End2dGuard block;
  TZRGameRoomManager* rooms = level_.Rooms();
  TZRLevelLogic& logic = level_.Logic();
  for (size_t k = 0; k < rows_.size(); ++k) {
    STaskRow& row = rows_[k];
    const float a = row.alpha * alpha;
    const STask* task = logic.TaskOrNull(row.task);
    if (!task) continue;
    if (images_[kRowBackground]) {
      const bool lit = row.task == hoveredTask_ && row.task != selectedTask_;
      images_[kRowBackground]->DrawAt(kRowCentreX, row.y + kRowBackgroundY, lit ? 1.0f : kUnlitRowScale, a, 0.0f, 0);
    }
    const std::pair<int, int> counts = rooms ? rooms->CountTaskObjects(row.task) : std::pair<int, int>(0, 0);
    const int pointSize = static_cast<int>(row.alpha * kRowTextPointSize * alpha);
    if (TTextLayout* text = pointSize > 0 ? RowLayout(row) : nullptr) {
      const bool white = counts.second >= 1 || task->type == kTaskStartGame;
      text->SetColor(white ? TVec4(1, 1, 1, 1) : TVec4(0.5f, 0.5f, 0.5f, 1));
      text->SetText(CountedText(row, task->showItemCount ? counts.first : 0));
      text->SetPointSize(pointSize);
      text->Draw(TVec2(kRowTextX - kRowTextSlideIn * a, row.y + kRowTextY), kRowTextHeight, 1.0f, 0, 1.0f, nullptr);
    }
    const bool isSelected = row.task == selectedTask_;
    const bool isShownWhileNone = selectedTask_ == -1 && row.task == shownTask_;
    if (isSelected || isShownWhileNone) {
      if (counts.first > 0 && static_cast<int>(row.silhouettes.size()) != counts.first) {
        silhouetteTarget_ = 0.0f;
        shownTask_ = selectedTask_;
      }
      if (images_[kSelectionFrame])
        images_[kSelectionFrame]->DrawAt(kRowCentreX, row.y + kSelectionFrameY, 1.0f, a, 0.0f, 0);
      if (images_[kSilhouetteBoxImage]) {
        if (shownTask_ != -1 && selectedTask_ != -1)
          images_[kSilhouetteBoxImage]->DrawAt(kBoxX, kBoxY, 1.0f, alpha, 0.0f, 0);
        else
          images_[kSilhouetteBoxImage]->DrawAt(kBoxX, kBoxY, row.alpha, row.alpha * silhouetteAlpha_ * alpha, 0.0f, 0);
      }
      DrawSilhouettes(silhouetteAlpha_ * alpha, shownTask_ != -1 ? shownTask_ : selectedTask_);
    }
    if (task->type == kTaskStartGame && task->argument.Find(kMiniGamePhone) >= 0 && images_[kPhoneIcon])
      images_[kPhoneIcon]->DrawAt(kRowIconX, row.y + kShotOrPhoneIconY, 1.0f, a, 0.0f, 0);
    else if (task->type == kTaskShot && images_[kShotIcon])
      images_[kShotIcon]->DrawAt(kRowIconX, row.y + kShotOrPhoneIconY, 1.0f, a, 0.0f, 0);
    else if (task->type == kTaskShowBug && images_[kBugIcon])
      images_[kBugIcon]->DrawAt(kRowIconX, row.y + kBugIconY, 1.0f, a, 0.0f, 0);
  }
}
