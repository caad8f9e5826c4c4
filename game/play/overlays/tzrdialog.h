// TZRDialog: the conversation panel over the play field, with the records of both dialog file forms
// (pages of placed phrases, and steps of an upper and a lower speaker) and their readers.
#pragma once

#include <memory>
#include <vector>

#include "core/base/trect.h"
#include "core/base/tstring.h"
#include "core/render/textlayoutptr.h"
#include "core/render/ttexture.h"
#include "game/play/overlays/tzroverlayhost.h"

class TLevelTextFile;
class TSprite;
class TXmlNode;

// One picture of a phrase: an offset from the phrase's centre and its sprite (empty when none was made).
struct SDialogObject {
  int x = 0;
  int y = 0;
  std::shared_ptr<TSprite> sprite;
};

// One text box of a page with the pictures around it.
struct SDialogPhrase {
  int x = 0, y = 0, w = 0, h = 0;
  TString id;
  TZRSoundId sound = kNoSound;  // the phrase's own playback, started while the file was read
  int textprior = 0;            // the text is drawn just before the picture of this index
  std::vector<SDialogObject> pictures;

  // Positions and sizes out of the screen's reach are bounded, logged with where (file, page, phrase).
  void Read(const TXmlNode& element, const TZROverlayHost& host, const TString& where);
  static SDialogObject ReadObject(const TXmlNode& element, const TZROverlayHost& host, const TString& where);
};

// One page of the XML form.
struct SDialogPage {
  std::vector<SDialogPhrase> phrases;
  int nextX = 0, nextY = 0;

  // More phrases than the panel shows are dropped (logged with the file and the page's number).
  void Read(const TXmlNode& element, const TZROverlayHost& host, const TString& fileName, int pageNumber);
};

// One speaker's part of a text-form step.
struct SDialogSpeech {
  std::shared_ptr<TSprite> portrait;
  TString label;
  bool left = false;
  std::shared_ptr<TSprite> picture;
  TZRSoundId sound = kNoSound;
  float alpha = 0.0f;  // the lower speech's own fade
};

// One text-form step.
struct SDialogLine {
  SDialogSpeech upper;
  SDialogSpeech lower;
};

class TZRDialog {
 public:
  enum EForm { kTextForm = 0, kXmlForm = 1 };
  // The Next button is shown, and takes clicks, once a page is wholly in (a text line's at once).
  enum ENextButton : int { kNextHidden = 0, kNextShown = 1 };
  // The panel holds this many phrase text boxes; a page with more is cut to them (logged).
  static constexpr int kMaxPhrases = 10;
  // The Next button's hit box reaches this far from its position (strictly less).
  static constexpr int kNextHitHalfWidth = 50;
  static constexpr int kNextHitHalfHeight = 25;
  static constexpr float kFadeRate = 1.5f;

  TZRDialog();
  ~TZRDialog();
  TZRDialog(const TZRDialog&) = delete;
  TZRDialog& operator=(const TZRDialog&) = delete;

  void SetHost(const TZROverlayHost& host) { host_ = host; }
  const TZROverlayHost& GetHost() const { return host_; }

  // Loader step: the text layouts and images.
  void BuildWindow();
  // Opens the file at the page or step of that index (0 the first); instant shows it at full alpha.
  void StartDialog(const TString& fileName, int firstIndex, bool instant);
  // The next page or step, or closes the panel after the last.
  void Advance();
  void Update(float step);
  void Draw();
  // Neither is ever taken (both answer false); a press on Next starts the fade-out.
  bool OnMouseDown(const TPoint& point);
  bool OnMouseMove(const TPoint& point);
  // Level reset: the text layouts go, then Clear.
  void Reset();
  // Closes the panel and drops both forms' records.
  void Clear();
  void ClearPages();

  // The readers of the two file forms (the XML form by its "xml" extension, else the text form).
  void LoadXml(const TString& fileName);
  void LoadText(const TString& fileName);
  // Reads the pictures a conversation shows, kept until Reset, and has its sounds read ahead, so that
  // opening it later decodes no picture and opens no file (no sound starts, nothing is shown).
  void Preload(const TString& fileName);
  size_t PreloadedCount() const { return preloaded_.size(); }

  TString GetFileName() const { return fileName_; }
  bool IsOpen() const { return open_; }
  int GetIndex() const { return index_; }
  float GetAlpha() const { return alpha_; }
  EForm GetForm() const { return form_; }
  ENextButton GetNextState() const { return nextState_; }
  bool IsOpening() const { return opening_; }
  bool IsHover() const { return hover_; }
  TPoint GetNextPosition() const { return TPoint(nextX_, nextY_); }
  const std::vector<SDialogPage>& GetPages() const { return pages_; }
  const std::vector<SDialogLine>& GetLines() const { return lines_; }
  // The text box of phrase k of the current page (null before BuildWindow or past the panel's limit).
  TTextLayout* GetPhraseText(int k) const;
  TTextLayout* GetUpperText() const { return upperText_.get(); }
  TTextLayout* GetLowerText() const { return lowerText_.get(); }
  // The backdrop's alpha in the current frame.
  float BackdropAlpha() const;

 private:
  using LayoutPtr = TextLayoutPtr;

  // One speech line's fields into a speech; a line of nothing but separators is no speaker.
  void ReadSpeech(const std::vector<TString>& fields, TLevelTextFile& file, SDialogSpeech& speech);
  void AdvanceXml();
  void AdvanceText();
  bool HitsNext(const TPoint& point) const;
  void StopPageSounds();
  size_t ItemCount() const;
  void DrawXmlPage();
  void DrawSpeech(const SDialogSpeech& speech, bool upper, float alpha);

  std::vector<SDialogPage> pages_;
  std::vector<TTextureRef> preloaded_;
  LayoutPtr phraseTexts_[kMaxPhrases];
  ENextButton nextState_ = kNextHidden;
  TString fileName_;
  bool opening_ = false;
  float alpha_ = 0.0f;
  std::vector<SDialogLine> lines_;
  LayoutPtr upperText_, lowerText_;
  LayoutPtr nextLabel_, nextLabelLit_;
  TTextureRef nextImageLit_, nextImage_;
  TTextureRef windowImage_;
  TTextureRef backdropImage_;
  int index_ = -1;
  bool open_ = false;
  bool hover_ = false;
  EForm form_ = kTextForm;
  int nextX_ = -1000, nextY_ = 0;
  TZROverlayHost host_;
};
