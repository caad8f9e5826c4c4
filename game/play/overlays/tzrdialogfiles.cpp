// The readers of the two dialog file forms: the XML form of pages and phrases, and the text form of
// three-line groups (upper speech, lower speech, separator). Every sound named starts while reading.
#include <memory>

#include "core/base/debuglog.h"
#include "core/base/tfile.h"
#include "core/base/tplatform.h"
#include "core/base/txmlnode.h"
#include "core/particles/tfxsprite.h"
#include "core/sprite/tanimatedsprite.h"
#include "core/sprite/tanimatedtexture.h"
#include "core/sprite/tsprite.h"
#include "game/play/overlays/tzrdialog.h"
#include "game/play/text/leveltext.h"

namespace {

// LoadText and Preload both open the text form with this size, so the two readers must go on
// sharing it to see the same lines.
constexpr int kSpeechLineSize = 2048;
// The fields of a speech line that mean something, in their order.
constexpr size_t kSpeechFields = 5;
// Used only to name empty fields in a report. The order has to match the indexes ReadSpeech reads
// by, from 0 for the label to 4 for the sound.
const char* const kSpeechFieldNames[kSpeechFields] = {"label", "side", "portrait", "picture", "sound"};
// An effect picture steps its particles from this task.
constexpr int32_t kEffectTaskPeriodMs = 15;

int IntAttribute(const TXmlNode& element, const char* name) { return element.GetAttribute(name).ToInt(); }

// A position (or, with low 0, a size) attribute bounded to the screen's reach; where names the
// element for the log ("file: page 2, phrase 1").
int PixelAttribute(const TXmlNode& element, const char* name, const TString& where, int low = -kMaxFilePixels) {
  int value = IntAttribute(element, name);
  // BoundToRange may overwrite value, so the number as the file gives it is kept for the log line.
  const int read = value;
  if (BoundToRange(value, low, kMaxFilePixels))
    DebugLog("%s: %s=\"%d\" is outside %d..%d; taken as %d", where.CStr(), name, read, low, kMaxFilePixels, value);
  return value;
}

std::shared_ptr<TSprite> ImageSprite(const TZROverlayHost& host, const TString& name) {
  return TSprite::Create(0, host.Texture(name));
}

// Starts a named sound; an empty name starts nothing.
TZRSoundId StartSound(const TZROverlayHost& host, const TString& name) {
  // The kNoSound of an empty name can be stored like any other id, because
  // TZROverlayHost::StopSound ignores it.
  return name.Length() ? host.PlayEffect(name) : kNoSound;
}

}  // namespace

void TZRDialog::LoadXml(const TString& fileName) {
  // Clearing comes before the load, so a file that cannot be read or holds no dialog element does
  // not leave the former pages standing. It also makes the page numbers below start at 1.
  ClearPages();
  TXmlNode root;
  if (!root.Load(fileName)) return;
  // The dialog element may be the document's root or a direct child of the root.
  const TXmlNode* dialog = root.GetName() == "dialog" ? &root : root.FindChild("dialog");
  if (!dialog) return;
  for (const auto& child : dialog->GetChildren()) {
    if (child->GetName() != "page") continue;
    // The page is appended first and then read in place, so the size after the append is its
    // number: the first page is page 1. Children with other names take no number.
    pages_.emplace_back();
    pages_.back().Read(*child, host_, fileName, int(pages_.size()));
  }
}

void SDialogPage::Read(const TXmlNode& element, const TZROverlayHost& host, const TString& fileName,
                       int pageNumber) {
  const TString where = TString::Format("%s: page %d", fileName.CStr(), pageNumber);
  nextX = PixelAttribute(element, "nextX", where);
  nextY = PixelAttribute(element, "nextY", where);
  // seen counts the dropped phrases too, so the log can give the page's full total. With 12
  // phrases, seen ends at 12, phrases holds 10, and firstDropped is the file line of the 11th.
  int seen = 0;
  int firstDropped = 0;
  for (const auto& child : element.GetChildren()) {
    if (child->GetName() != "phrase") continue;
    // A phrase past the limit is skipped before its Read, so its sound does not start and none of
    // its sprites or effect tasks are made.
    if (++seen > TZRDialog::kMaxPhrases) {
      if (!firstDropped) firstDropped = child->GetLine();
      continue;
    }
    phrases.emplace_back();
    phrases.back().Read(*child, host, TString::Format("%s, phrase %d", where.CStr(), seen));
  }
  if (seen > TZRDialog::kMaxPhrases)
    DebugLog("%s(%d): page %d has %d phrases, a page holds at most %d; the panel shows the first %d, the rest are dropped",
             fileName.CStr(), firstDropped, pageNumber, seen, TZRDialog::kMaxPhrases, TZRDialog::kMaxPhrases);
}

void SDialogPhrase::Read(const TXmlNode& element, const TZROverlayHost& host, const TString& where) {
  x = PixelAttribute(element, "x", where);
  y = PixelAttribute(element, "y", where);
  // A size has 0 as its lower bound, where a position may be negative.
  w = PixelAttribute(element, "w", where, 0);
  h = PixelAttribute(element, "h", where, 0);
  id = element.GetAttribute("id");
  textprior = IntAttribute(element, "textprior");
  // Reading a phrase is audible: its sound starts here, not when the page is drawn. The id is kept
  // so that this one playback can be stopped later.
  sound = StartSound(host, element.GetAttribute("sound"));
  // Pictures stay in file order, because textprior is an index into this list. Children other than
  // "obj" are passed over and take no place in it.
  for (const auto& child : element.GetChildren())
    if (child->GetName() == "obj")
      pictures.push_back(
          ReadObject(*child, host, TString::Format("%s, picture %d", where.CStr(), int(pictures.size()) + 1)));
}

// The second dot-separated piece of the img name chooses the sprite: "smoke.lua" becomes a
// particle effect, "cat.xml" an animation, and a name with another extension or none a plain
// image.
SDialogObject SDialogPhrase::ReadObject(const TXmlNode& element, const TZROverlayHost& host, const TString& where) {
  SDialogObject picture;
  picture.x = PixelAttribute(element, "x", where);
  picture.y = PixelAttribute(element, "y", where);
  const TString name = element.GetAttribute("img");
  const std::vector<TString> pieces = SplitString(name, '.');
  const TString extension = pieces.size() >= 2 ? pieces[1] : TString();
  if (extension == "lua") {
    // The task is scheduled first and then moved to the platform, which owns it from then on. The
    // effect sprite gets only the plain pointer that AddTask answers.
    auto task = std::make_unique<TFxSpriteAnimTask>();
    task->Schedule(kEffectTaskPeriodMs, true, true, false);
    TFxSpriteAnimTask* handle = TPlatform::AddTask(std::move(task));
    picture.sprite = TFxSprite::Create(0, name, handle);
  } else if (extension == "xml") {
    // When the host has no such animation the sprite stays empty, but the picture still takes its
    // place in the phrase, so the indexes of later pictures do not shift.
    if (auto animation = host.Animation(name)) {
      auto sprite = TAnimatedSprite::Create(0);
      sprite->SetTexture(animation);
      sprite->Play("DoAnim");
      picture.sprite = sprite;
    }
  } else {
    picture.sprite = ImageSprite(host, name);
  }
  return picture;
}

// Leaves speech untouched in two cases: silently when all fields are empty, as in ";;;;", since a
// step may have one speaker only, and with a report when there are fewer than three fields.
// Otherwise the label and side are set, and the portrait, picture and sound where they are given.
void TZRDialog::ReadSpeech(const std::vector<TString>& fields, TLevelTextFile& file, SDialogSpeech& speech) {
  bool anything = false;
  for (const TString& field : fields) anything = anything || field.Length() > 0;
  if (!anything) return;  // no speaker
  if (fields.size() < 3) {
    file.Report("a speech needs a label, a side and a portrait, found %d field(s); the speaker is left out",
                int(fields.size()));
    return;
  }
  // An empty field is kept in its place rather than letting the later ones move up into it.
  TString empty;
  // Collects the names of the empty fields for a single report: "Ann;0;;-" gives "portrait".
  // Optional fields that the line does not reach are not counted as empty, and fields past the
  // fifth are ignored.
  for (size_t i = 0; i < fields.size() && i < kSpeechFields; ++i)
    if (fields[i].Length() == 0) empty += TString::Format("%s%s", empty.Length() ? ", " : "", kSpeechFieldNames[i]);
  if (empty.Length())
    file.Report("the speech has empty fields (%s); the others are read in their places", empty.CStr());
  speech.label = fields[0];
  // Side 0 is left; any other number is not.
  speech.left = fields[1].ToInt() == 0;
  if (fields[2].Length()) speech.portrait = ImageSprite(host_, fields[2]);
  // A "-" stands for no picture, which lets a sound follow in the fifth field without one:
  // "Ann;0;ann;-;hello". An empty field has the same effect but is reported above.
  if (fields.size() >= 4 && fields[3].Length() && fields[3] != "-") speech.picture = ImageSprite(host_, fields[3]);
  if (fields.size() >= 5) speech.sound = StartSound(host_, fields[4]);
}

void TZRDialog::LoadText(const TString& fileName) {
  // The old steps go before the file is opened, so a file that cannot be opened leaves no steps.
  lines_.clear();
  TLevelTextFile file(kSpeechLineSize);
  if (!file.Open(fileName)) return;
  TString text;
  auto readSpeech = [&](SDialogSpeech& speech) {
    file.Next(text);
    ReadSpeech(SplitFields(text, ';'), file, speech);
  };
  // The end is tested only before a group, and each round takes three lines. The separator's text
  // is not looked at, so one line too many or too few in the file shifts all the speeches after
  // it.
  while (!file.AtEnd()) {
    SDialogLine line;
    readSpeech(line.upper);
    readSpeech(line.lower);
    lines_.push_back(std::move(line));
    file.Next(text);  // the separator
  }
}

// Walks the file much as LoadXml and LoadText do, but makes no records or sprites. The references
// in preloaded_ hold the textures; each call adds to them, so several conversations can be
// preloaded one after another.
void TZRDialog::Preload(const TString& fileName) {
  auto keep = [this](const TString& name) {
    if (!name.Length() || name == "-") return;
    const std::vector<TString> pieces = SplitString(name, '.');
    // Effects and animations build their pictures as they play.
    if (pieces.size() >= 2 && (pieces[1] == "lua" || pieces[1] == "xml")) return;
    // An image the host cannot give is not kept, so PreloadedCount counts only textures that were
    // found. A picture named twice is counted twice.
    if (TTextureRef texture = host_.Texture(name)) preloaded_.push_back(texture);
  };
  const std::vector<TString> pieces = SplitString(fileName, '.');
  if (pieces.size() >= 2 && pieces[1] == "xml") {
    TXmlNode root;
    if (!root.Load(fileName)) return;
    const TXmlNode* dialog = root.GetName() == "dialog" ? &root : root.FindChild("dialog");
    if (!dialog) return;
    for (const auto& page : dialog->GetChildren())
      if (page->GetName() == "page")
        for (const auto& phrase : page->GetChildren())
          if (phrase->GetName() == "phrase") {
            // An empty sound name needs no test here, since ReadAheadSound passes it over.
            host_.ReadAheadSound(phrase->GetAttribute("sound"));
            for (const auto& object : phrase->GetChildren())
              if (object->GetName() == "obj") keep(object->GetAttribute("img"));
          }
    return;
  }
  TLevelTextFile file(kSpeechLineSize);
  if (!file.Open(fileName)) return;
  TString text;
  while (!file.AtEnd()) {
    file.Next(text);
    // A speech line's portrait and picture; the separators hold neither.
    const std::vector<TString> fields = SplitFields(text, ';');
    // Each field is tested by itself because a line may end after any of them; keep drops empty
    // names and "-".
    if (fields.size() >= 3) keep(fields[2]);
    if (fields.size() >= 4) keep(fields[3]);
    if (fields.size() >= 5) host_.ReadAheadSound(fields[4]);
  }
}
