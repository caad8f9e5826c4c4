// TZRGameInterfaceStateTask: the framework's task list of the interface panel: rows of open tasks
// that fade in, slide up and fade out, selectable rows with silhouettes, and one mark per task
// (not listed, listed, finished) that the progress record keeps. The game's notebook is this list
// with its own look: it keeps the list's steps and changes them through the hooks below.
#pragma once

#include <memory>
#include <vector>

#include "core/render/textlayoutptr.h"
#include "core/render/ttexture.h"
#include "game/play/panel/tzrgameinterfacestate.h"

class TSprite;
class TTextLayout;

class TZRGameInterfaceStateTask : public TZRGameInterfaceState {
 public:
  static constexpr int kImages = 6;
  static constexpr float kSilhouetteFadeRate = 3.5f;
  static constexpr float kRowFadeRate = 2.0f;
  static constexpr float kRowSlideRate = 100.0f;
  static constexpr int kSilhouetteBox = 140;
  // The row text's layout box.
  static constexpr int kRowTextWidth = 186;
  static constexpr int kRowTextHeight = 36;
  // A task's mark, as the progress record stores it.
  enum ETaskMark : uint8_t { kMarkUnlisted = 0, kMarkListed = 1, kMarkFinished = 2 };
  enum ERowPhase : uint8_t { kRowAppearing = 0, kRowShown = 1, kRowLeaving = 2 };

  struct SSilhouette {
    std::shared_ptr<TSprite> sprite;
    int x = 0;
    int y = 0;
    float scale = 1.0f;
    float alphaFactor = 0.7f;
    float rotation = 0.0f;
  };
  struct STaskRow {
    uint8_t phase = kRowAppearing;
    float y = 0.0f;
    float alpha = 0.0f;
    int task = -1;
    TString text;
    uint8_t hasSilhouettes = 0;
    std::vector<SSilhouette> silhouettes;
    // For a list that sets a long row smaller to fit: the text as last laid out and the point
    // size it fitted at (0 until then).
    TString fittedText;
    int pointSize = 0;
    // The row's own text block (copies of the row share it): laid out when its text or size
    // changes and otherwise drawn from the spans it kept, frame after frame.
    std::shared_ptr<TTextLayout> layout;
    // The text with an object count as last made, and the count and text it was made from.
    TString countedText;
    TString countedFrom;
    int countedFor = -1;
  };

  static std::shared_ptr<TZRGameInterfaceStateTask> Create(TZRLevel& level);
  explicit TZRGameInterfaceStateTask(TZRLevel& level);
  ~TZRGameInterfaceStateTask() override;

  void Draw(float alpha) override;
  void Init() override;
  void Update(float dt) override;
  bool OnMouseDown(const TPlatformEvent& event) override;
  bool OnMouseMove(const TPlatformEvent& event) override;
  void Reset() override;
  void Release() override;
  int HasEntries() override { return static_cast<int>(marks_.size()); }

  // Resizes the marks to the level's task count first when they differ.
  void SetTaskMark(int task, uint8_t value);
  uint8_t TaskMark(int task) const;
  int FindRow(int task) const;
  void BuildSilhouettes(STaskRow& row);
  void DrawSilhouettes(float alpha, int task);

  const std::vector<STaskRow>& Rows() const { return rows_; }
  const std::vector<uint8_t>& Marks() const { return marks_; }
  int SelectedTask() const { return selectedTask_; }
  int ShownTask() const { return shownTask_; }
  int HoveredTask() const { return hoveredTask_; }
  float SilhouetteAlpha() const { return silhouetteAlpha_; }
  float SilhouetteTarget() const { return silhouetteTarget_; }

 protected:
  void SizeMarksToTasks();
  void CreateRowText(const char* font, int pointSize);
  // The row's text block, made on first use like the row text; null without the row text.
  TTextLayout* RowLayout(STaskRow& row);
  // A row's text with " xN" when count is over one.
  static TString WithCount(const TString& text, int count);
  // WithCount of the row's text, made again only when the count or the text changes.
  static const TString& CountedText(STaskRow& row, int count);
  // Update's steps.
  void FadeSilhouetteBox(float dt);
  // Lists the next armed task when the rows have settled; starts the rows of done tasks leaving.
  void ListAndRetireRows();
  // Whether a new row may come: the list is not full and the last row has slid into its place, so
  // rows come one at a time.
  bool RoomForRow() const;
  void AppendRow(int taskIndex, const struct STask& task);
  void RetireRow(int task);
  void FadeInAndSlideRows(float dt);
  void FadeOutLeavingRows(float dt);
  // The first row of the task that is not already leaving, or -1.
  int FindStayingRow(int task) const;
  // The row index under (x, y) in the list area, or -1.
  int RowAt(int x, int y) const;

  // What a list of another look changes in those steps.
  // Each armed task not yet listed passes here before the list looks at it.
  virtual void PrepareArmedTask(struct STask&) {}
  // Gives a new row its text and parts; false keeps the task waiting for a later frame.
  virtual bool FillRow(const struct STask& task, STaskRow& row);
  virtual void OnRowLeaving(const STaskRow&) {}

  int maximumRows_ = 10;
  int rowHeight_ = 36;
  float slideRate_ = kRowSlideRate;
  int selectedTask_ = -1;
  int shownTask_ = -1;
  int hoveredTask_ = -1;
  float silhouetteAlpha_ = 0.0f;
  float silhouetteTarget_ = 0.0f;
  std::vector<uint8_t> marks_;
  std::vector<STaskRow> rows_;
  TextLayoutPtr rowText_;
  TString rowFont_;
  int rowPointSize_ = 0;
  TTextureRef images_[kImages];
};
