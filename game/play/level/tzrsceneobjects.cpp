// TZRSceneObjects: the running level's clickable objects, read from "objects.cfg".
#include "game/play/level/tzrsceneobjects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/base/debuglog.h"
#include "core/base/resolvepath.h"
#include "core/base/tplatform.h"
#include "core/base/trect.h"
#include "core/particles/tfxsprite.h"
#include "core/render/tdrawparams.h"
#include "core/render/texturename.h"
#include "core/render/trenderer.h"
#include "core/render/ttexture.h"
#include "core/sprite/tanimatedsprite.h"
#include "core/sprite/tanimatedtexture.h"
#include "game/play/level/tzrgameroom.h"
#include "game/play/level/tzrgameroommanager.h"
#include "game/play/level/tzrlevel.h"
#include "game/play/playconstants.h"
#include "game/play/text/leveltext.h"

namespace {

constexpr float kFoundFadeRate = 0.8f;  // the flourish lasts 1.25 s
// Added to the placement's angle in proportion to the fade: a fade of 0.5 adds 1.57.
constexpr float kFoundTurn = 3.14f;
// Half the side of the square that is clicked for an effect or a spriteless object. It is
// multiplied by the object's scale, so a scale of 2 reaches 20 pixels to each side.
constexpr int kEffectHalfSize = 10;
constexpr int kEffectTaskDelayMs = TZRSceneObjects::kEffectTaskDelayMs;
const char* const kDoorSprite = "locations/common/anims/door.xml";
const char* const kPlaceEffect = "fx/place.lua";

TDrawParams PlacedParams(float x, float y, float opacity, float scale, float angle)
{
  TDrawParams params(TVec2(x, y), opacity, scale, 0);
  if (angle != 0.0f) params.transform.Rotate(angle);
  return params;
}

// Whether a picture lies wholly outside the clip rectangle in force, so that drawing it would draw nothing.
// A room drawn in pieces round a close-up (one piece a clip) has each object drawn in the pieces it
// reaches only. An effect's particles go past its sprite's rectangle, so an effect is always drawn.
bool OutsideClip(const SSceneObject& object, const TDrawParams& params)
{
  if (object.spriteKind == kSpriteEffect || object.spriteKind == kSpriteNone) return false;
  TRenderer* renderer = TRenderer::Peek();
  if (!renderer) return false;
  const TRect clip = renderer->GetClipRect();
  // An empty clip rectangle can't tell what is hidden, so the object is drawn. The inverted
  // picture rectangle below is treated the same way.
  if (clip.right <= clip.left || clip.bottom <= clip.top) return false;
  // The clip is brought into the play field's coordinates by taking off the viewport's corner: a
  // clip.left of 300 with a field.left of 100 is compared as 200.
  const TRect field = renderer->GetViewport();
  // The sprite is used without a null check. Draw passes on only objects that have one, and a new
  // caller must do the same.
  const TRect rect = object.sprite->GetRect(params, -1);
  if (rect.right < rect.left || rect.bottom < rect.top) return false;
  // A pixel's worth of margin for the filtered edges.
  constexpr int kMargin = 2;
  // With the clip's left edge at 200, a picture ending at 197 is outside (199 < 200), while one
  // ending at 198 is still drawn.
  return rect.right + kMargin < clip.left - field.left || rect.left - kMargin > clip.right - field.left ||
         rect.bottom + kMargin < clip.top - field.top || rect.top - kMargin > clip.bottom - field.top;
}

// Puts an effect's task on the room's clock; anything else is left as it is.
void RunOnClock(const std::shared_ptr<TSprite>& sprite, TClock* clock)
{
  // The cast gives null for an empty pointer as well as for another kind of sprite, so callers may
  // pass objects that have no sprite.
  if (auto* effect = dynamic_cast<TFxSprite*>(sprite.get()))
    if (TFxSpriteAnimTask* task = effect->GetAnimTask()) {
      task->SetClock(clock);
      task->Schedule(kEffectTaskDelayMs, true, true, false);
    }
}

TAnimatedSprite* AsAnimation(const std::shared_ptr<TSprite>& sprite)
{
  return dynamic_cast<TAnimatedSprite*>(sprite.get());
}

// The number of comma-separated fields of a line (0 for an empty one).
int FieldCount(const char* line)
{
  // Counts commas plus one, so empty fields count too: "10,,5" has three.
  if (!*line) return 0;
  int fields = 1;
  for (const char* at = line; *at; ++at) fields += *at == ',';
  return fields;
}

// Clamps to the limit on either side, the limit itself being allowed. The flag is set when a value
// is moved and is not cleared otherwise, so one flag can gather the result of many calls.
int BoundPlacement(int value, bool& bounded)
{
  const int limit = TZRSceneObjects::kPlacementLimit;
  if (value >= -limit && value <= limit) return value;
  bounded = true;
  return value < 0 ? -limit : limit;
}

// Reads the placement line: fifteen fields, the last one repeated for every missing one. Numbers
// far off the play field and angles that are no number are brought back, and said so.
void ReadPlacements(char* line, SSceneObject& object, TLevelTextFile& file)
{
  const int fields = FieldCount(line);
  // Only a line too short for the first placement is reported. With "100,200,0" nothing is said:
  // the first placement is 100,200 and the others repeat the last field, giving 0,0 with angle 0.
  if (fields < 3)
    file.Report("object '%s' has %d of the placement's fields x,y,angle; %s", object.name.CStr(), fields,
                fields == 0 ? "it is placed at 0,0" : "the missing ones repeat the last");
  char* cursor = line;
  bool bounded = false, turned = false;
  for (SObjectPlacement& placement : object.placements) {
    placement.x = BoundPlacement(TString(CutCommaToken(&cursor)).ToInt(), bounded);
    placement.y = BoundPlacement(TString(CutCommaToken(&cursor)).ToInt(), bounded);
    placement.angle = TString(CutCommaToken(&cursor)).ToFloat();
    // A NaN differs from 0, so PlacedParams would pass it on to Rotate and spoil the transform.
    // Infinity is caught here as well.
    if (!std::isfinite(placement.angle)) {
      placement.angle = 0.0f;
      turned = true;
    }
  }
  // Reported after the loop, so an object gives one message however many of its numbers were out
  // of range.
  if (bounded)
    file.Report("object '%s' is placed beyond +-%d pixels; placed at that limit", object.name.CStr(),
                TZRSceneObjects::kPlacementLimit);
  if (turned) file.Report("object '%s' has an angle that is no number; it is not turned", object.name.CStr());
}

// The scale and alpha line: two fields, the last one repeated when the second is missing.
void ReadLook(char* line, SSceneObject& object, TLevelTextFile& file)
{
  // A single field "0.5" gives both a scale and an alpha of 0.5. An empty line gives 0 for both.
  const int fields = FieldCount(line);
  if (fields < 2)
    file.Report("object '%s' has %d of the fields scale,alpha; %s", object.name.CStr(), fields,
                fields == 0 ? "both are 0: it is not seen" : "the alpha is taken from the scale");
  char* cursor = line;
  object.scale = TString(CutCommaToken(&cursor)).ToFloat();
  object.alpha = TString(CutCommaToken(&cursor)).ToFloat();
}

// Whether the picture file of an image or animation object exists.
bool SpriteFileExists(const SSceneObject& object)
{
  // An image is looked up as a texture source, an animation as a plain file. Other kinds count as
  // existing, so a missing effect file is not reported here.
  if (object.spriteKind == kSpriteImage) return TextureSourceExists(object.spriteFile);
  if (object.spriteKind == kSpriteAnimation) return FileExists(object.spriteFile);
  return true;
}

// "MouseClick=A-B,AnimEnd=C" puts A and B in the click list and C in the animation end list. As
// '-' separates tasks, a task name can't contain it. A key given twice adds to its list instead of
// replacing it.
void ReadActions(const TString& line, SSceneObject& object, TLevelTextFile& file)
{
  for (const TString& piece : SplitString(line, ',')) {
    const std::vector<TString> parts = SplitString(piece, '=');
    const bool known = !parts.empty() && (parts[0] == "MouseClick" || parts[0] == "AnimEnd");
    if (!known || parts.size() < 2) {
      file.Report(known ? "object '%s' has the action '%s' without =<task>; it is ignored, and nothing it would do happens"
                        : "object '%s' has the action '%s', which is neither MouseClick=<task> nor AnimEnd=<task>; it is ignored",
                  object.name.CStr(), piece.CStr());
      // Only this piece is dropped; the rest of the line is still read.
      continue;
    }
    std::vector<SObjectAction>* list = parts[0] == "MouseClick" ? &object.mouseClick : &object.animEnd;
    // The index -1 belongs to no task: TaskOrNull gives null for it until the action is linked by
    // name to a real index.
    for (const TString& task : SplitString(parts[1], '-')) list->push_back({task, -1});
  }
}

// Sets the defaults first, so a flag left out has a known value: the object hides when clicked and
// has no room. Only the number 1 turns a switch on, so "HideByClick=2" turns it off. Unknown keys
// are passed over silently, and a repeated key takes its last value.
void ReadFlags(const TString& line, SSceneObject& object)
{
  object.location = "";
  object.hideByClick = 1;
  object.silhouetteMode = 0;
  for (const TString& piece : SplitString(line, ',')) {
    const std::vector<TString> parts = SplitString(piece, '=');
    if (parts.size() < 2) continue;
    if (parts[0] == "HideByClick")
      object.hideByClick = parts[1].ToInt() == 1;
    else if (parts[0] == "Location")
      object.location = parts[1];
    else if (parts[0] == "SiluetMode")
      object.silhouetteMode = parts[1].ToInt() == 1;
  }
}

}  // namespace

// Chooses the kind from the file's extension and drops the old sprite, but makes no new one:
// LoadFrom does that through the host's makeSprite hook. An empty file name gives kSpriteNone,
// which can still be clicked through its square, while an unknown extension gives kSpriteOther,
// which can't. The source may be null; then nothing is reported.
void SSceneObject::LoadSprite(TLevelTextFile* source)
{
  sprite.reset();
  if (spriteFile.Length() == 0) {
    spriteKind = kSpriteNone;
    return;
  }
  const int dot = spriteFile.FindChar('.');
  const TString extension = dot < 0 ? TString("") : spriteFile.Substr(dot + 1);
  if (extension == "lua")
    spriteKind = kSpriteEffect;
  else if (extension == "xml")
    spriteKind = kSpriteAnimation;
  else if (extension == "png")
    spriteKind = kSpriteImage;
  else {
    spriteKind = kSpriteOther;
    if (source)
      source->Report("sprite file '%s' of object '%s' is not .lua, .xml or .png; the object has no sprite",
                     spriteFile.CStr(), name.CStr());
    return;
  }
}

void SSceneObject::PlayAnimation(const TString& animation)
{
  if (spriteKind != kSpriteAnimation) return;
  // The name is kept even when there is no sprite to play it.
  animationName = animation;
  if (TAnimatedSprite* animated = AsAnimation(sprite)) animated->Play(animation);
}

int SSceneObject::CurrentFrame() const
{
  const TAnimatedSprite* animated = dynamic_cast<const TAnimatedSprite*>(sprite.get());
  return animated ? animated->GetCurrentFrame() : 0;
}

int SSceneObject::FrameCount() const
{
  const TAnimatedSprite* animated = dynamic_cast<const TAnimatedSprite*>(sprite.get());
  return animated ? animated->GetFrameCount() : 0;
}

// With 12 frames this is true at frame 11. Without an animated sprite it compares 0 with -1 and is
// false, so an animation object whose sprite is missing keeps its animation end links counted.
bool SSceneObject::AnimationAtLastFrame() const { return CurrentFrame() == FrameCount() - 1; }

// The point is compared with the placement itself, without the pan and zoom that DrawObject
// applies, so x and y must be in the room's own unzoomed coordinates.
bool SSceneObject::HitTestPlacement(int x, int y) const
{
  if (!active || !visible) return false;
  const SObjectPlacement& at = Placement();
  switch (spriteKind) {
    case kSpriteAnimation:
    case kSpriteImage: {
      if (!sprite) return false;
      // Full opacity is passed, so the object's alpha plays no part in the test.
      const TDrawParams params = PlacedParams(float(at.x), float(at.y), 1.0f, scale, at.angle);
      return sprite->HitTest(TPoint{x, y}, params, 1, -1);
    }
    case kSpriteEffect:
    case kSpriteNone: {
      // At a scale of 1.5 and a placement of x 100, clicks from 85 to 115 hit, edges included. The
      // angle is not used.
      const float half = kEffectHalfSize * scale;
      return at.x - half <= x && x <= at.x + half && at.y - half <= y && y <= at.y + half;
    }
    default:
      return false;
  }
}

TZRSceneObjects::~TZRSceneObjects() { Clear(); }

// The old objects are cleared before the file is opened, so a level whose file can't be opened
// ends up with an empty list.
void TZRSceneObjects::Load(const TString& levelName)
{
  Clear();
  TLevelTextFile file;
  if (!file.Open(TString::Format("levels/%s/objects.cfg", levelName.CStr()))) return;
  LoadFrom(file);
}

// Reads seven lines an object: name, placements, sprite file, scale and alpha, actions, flags, and
// one line that is read and dropped. Objects are appended to those already held; Load is what
// clears them first.
void TZRSceneObjects::LoadFrom(TLevelTextFile& file)
{
  fileName_ = file.Name();
  // The reader fills as many bytes as the file's own line size, which a caller may have made longer.
  std::vector<char> buffer(static_cast<size_t>(file.LineSize()));
  char* line = buffer.data();
  while (!file.AtEnd()) {
    SSceneObject object;
    TString text;
    if (!file.Next(object.name)) break;
    // Kept now because the later reads move the file's line number on.
    const int nameLine = file.LineNumber();
    object.line = nameLine;
    bool whole = file.NextRaw(line);
    ReadPlacements(line, object, file);
    // The read stands before "&& whole" on purpose of order: the other way round, one failed read
    // would stop the later ones from being made at all.
    whole = file.Next(object.spriteFile) && whole;
    object.LoadSprite(&file);
    if (object.spriteKind != kSpriteOther && object.spriteKind != kSpriteNone) {
      // A missing picture is only reported; the sprite is still asked for below.
      if (!SpriteFileExists(object))
        file.Report("the picture '%s' of object '%s' does not exist; the object is not seen and cannot be clicked",
                    object.spriteFile.CStr(), object.name.CStr());
      object.sprite = CallHook(level_.Host().makeSprite, object.spriteKind, object.spriteFile);
    }
    // Must follow makeSprite, since PlayAnimation can only start a sprite that exists.
    if (object.spriteKind == kSpriteAnimation) object.PlayAnimation("DoAnim");
    whole = file.NextRaw(line) && whole;
    ReadLook(line, object, file);
    whole = file.Next(text) && whole;
    ReadActions(text, object, file);
    file.Next(text);
    ReadFlags(text, object);
    if (object.location.Length() == 0)
      file.Report("object '%s' has no Location=<room>; it belongs to no room and is never seen", object.name.CStr());
    if (!whole)
      DebugLog("%s(%d): object '%s' is cut off by the end of the file; its missing lines are taken as empty",
               file.Name().CStr(), nameLine, object.name.CStr());
    file.Next(text);
    objects_.push_back(std::move(object));
  }
}

// Animations are told to die before their pointers are released, as a shared sprite may outlive
// this list. door_ points into objects_, so it has to be reset along with it.
void TZRSceneObjects::Clear()
{
  for (SSceneObject& object : objects_) {
    if (TAnimatedSprite* animated = AsAnimation(object.sprite)) animated->Die();
    object.sprite.reset();
    object.mouseClick.clear();
    object.animEnd.clear();
    object.placeMarker.reset();
  }
  objects_.clear();
  door_ = nullptr;
  blocked_ = false;
}

// Searches from the last object to the first, the reverse of Draw's order, so where objects
// overlap the one drawn on top gets the click. While the room's hint blocks, as found by the
// latest Update, nothing is hit.
SSceneObject* TZRSceneObjects::HitTest(int x, int y, const TString& room)
{
  if (blocked_) return nullptr;
  for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) {
    if (it->location != room) continue;
    if (it->HitTestPlacement(x, y)) return &*it;
  }
  return nullptr;
}

void TZRSceneObjects::Update(float step)
{
  TZRGameRoomManager* rooms = level_.Rooms();
  TZRGameRoom* room = rooms ? rooms->GetCurrentRoom() : nullptr;
  blocked_ = room && room->IsHintBlocking();
  for (SSceneObject& object : objects_) {
    // The flourish runs only for an inactive object whose foundFade is already above 0; zero means
    // that none is running.
    if (!object.sprite || object.active || object.foundFade <= 0.0f) continue;
    // A step of 0.25 s adds 0.2. Once past 1 the fade returns to 0, which also takes the object
    // out of Draw's second pass.
    object.foundFade += step * kFoundFadeRate;
    if (object.foundFade > 1.0f) object.foundFade = 0.0f;
  }
}

void TZRSceneObjects::Draw(const TString& room, float opacity)
{
  TRenderer* renderer = TRenderer::Peek();
  if (!renderer) return;
  End2dGuard block;
  // Forgotten on each draw and set again by DrawObject when the room has a door, so DrawDoor has
  // to come after Draw.
  door_ = nullptr;
  // The room is looked up once a frame, not once an object.
  TZRGameRoomManager* rooms = level_.Rooms();
  const TZRGameRoom* owner = rooms ? rooms->FindRoom(room) : nullptr;
  for (size_t i = 0; i < objects_.size(); ++i)
    if (objects_[i].visible && objects_[i].sprite) DrawObject(i, 0.0f, room, owner, opacity);
  // Found objects are drawn over the others. Their visible flag is not asked, so an object hidden
  // when found still shows its flourish.
  for (size_t i = 0; i < objects_.size(); ++i)
    if (objects_[i].sprite && !objects_[i].active && objects_[i].foundFade > 0.0f)
      DrawObject(i, objects_[i].foundFade, room, owner, opacity);
}

// Tasks that are done don't count, nor do those that merely lead to another room or place: a place
// left with only its way out holds nothing more. Only click actions of active objects are looked
// at.
bool TZRSceneObjects::PlaceHoldsMore(const TString& place) const
{
  for (const SSceneObject& object : objects_) {
    if (!object.active || !(object.location == place)) continue;
    for (const SObjectAction& action : object.mouseClick) {
      const STask* t = level_.Logic().TaskOrNull(action.taskIndex);
      if (t && t->state != kTaskDone && t->type != kTaskSwitchRoom && t->type != kTaskSwitchPlace) return true;
    }
  }
  return false;
}

bool TZRSceneObjects::WantsPlaceMarker(const SSceneObject& object) const
{
  if (!object.active) return false;
  // A place emptied of everything to do glints no more, though its door stays open.
  for (const SObjectAction& action : object.mouseClick) {
    const STask* t = level_.Logic().TaskOrNull(action.taskIndex);
    // The task's argument is the name of the place, matched against the objects' locations. A task
    // still waiting gives no marker.
    if (t && t->type == kTaskSwitchPlace && t->state == kTaskArmed && PlaceHoldsMore(t->argument)) return true;
  }
  return false;
}

void TZRSceneObjects::DrawObject(size_t index, float fade, const TString& room, const TZRGameRoom* owner,
                                 float opacity)
{
  SSceneObject& object = objects_[index];
  if (object.location != room) return;
  // Asked of every object drawn, every frame: the name is made once.
  static const TString door(kDoorSprite);
  // The door is remembered instead of drawn, so that DrawDoor can draw it separately. If a room
  // has several, the last one is kept.
  if (object.spriteFile == door) {
    door_ = &object;
    return;
  }
  const int ox = owner ? owner->PanX() : 0;
  const int oy = owner ? owner->PanY() : 0;
  const float zoom = owner ? owner->Zoom() : 1.0f;
  const SObjectPlacement& at = object.Placement();
  // Zooms about the centre of the play field, then pans: a placement 100 right of the centre, with
  // zoom 2 and pan 10, lands 210 right of it.
  const float x = (at.x - kPlayFieldCentreX) * zoom + ox + kPlayFieldCentreX;
  const float y = (at.y - kPlayFieldCentreY) * zoom + oy + kPlayFieldCentreY;
  // At a fade of 0.25, an object of scale 1 and alpha 1 is drawn at 0.75 of the opacity, 1.25
  // times its size and turned by a further 0.785.
  const TDrawParams params = PlacedParams(x, y, (1.0f - fade) * object.alpha * opacity, (object.scale + fade) * zoom,
                                          at.angle + fade * kFoundTurn);
  if (!(object.spriteKind == kSpriteEffect && ox != 0 && oy != 0) && !OutsideClip(object, params))
    object.sprite->Draw(params, -1);
  // The marker follows the object's position and the room's zoom, but not the object's own scale,
  // alpha or angle.
  if (object.placeMarker && WantsPlaceMarker(object)) object.placeMarker->Draw(PlacedParams(x, y, opacity, zoom, 0.0f), -1);
}

// Draws the door that the latest Draw came across, at its bare placement: pan, zoom and the
// object's own scale, alpha and angle are left out.
void TZRSceneObjects::DrawDoor(float opacity)
{
  if (!door_ || !door_->sprite) return;
  const SObjectPlacement& at = door_->Placement();
  door_->sprite->Draw(PlacedParams(float(at.x), float(at.y), opacity, 1.0f, 0.0f), -1);
}

// The click actions must be linked to their tasks first, since an action with index -1 gets no
// marker. Calling it again replaces the markers with new ones.
void TZRSceneObjects::StartPlaceEffects(TClock* clock)
{
  for (SSceneObject& object : objects_) {
    if (object.spriteKind == kSpriteEffect) RunOnClock(object.sprite, clock);
    for (const SObjectAction& action : object.mouseClick) {
      const STask* t = level_.Logic().TaskOrNull(action.taskIndex);
      if (!t || t->type != kTaskSwitchPlace) continue;
      object.placeMarker = CallHook(level_.Host().makeSprite, int(kSpriteEffect), TString(kPlaceEffect));
      RunOnClock(object.placeMarker, clock);
    }
  }
}

// Covers the same two sprites that StartPlaceEffects put on the clock, so no task of theirs keeps
// a pointer to a clock that is going away.
void TZRSceneObjects::DetachClock()
{
  auto detach = [](const std::shared_ptr<TSprite>& sprite) {
    if (auto* effect = dynamic_cast<TFxSprite*>(sprite.get()))
      if (TFxSpriteAnimTask* task = effect->GetAnimTask()) task->SetClock(nullptr);
  };
  for (SSceneObject& object : objects_) {
    detach(object.sprite);
    detach(object.placeMarker);
  }
}

// Affects the first object of that name; an unknown name does nothing. A hidden object stays
// active, so it still counts for its tasks though it can't be clicked.
void TZRSceneObjects::SetVisible(const TString& name, bool visible)
{
  if (SSceneObject* object = Find(name)) object->visible = visible;
}

// The new action comes with its index, so no linking is needed. The object becomes active again
// and counts for the task, but its visibility is left alone.
void TZRSceneObjects::AddClickAction(const TString& objectName, const TString& task, int taskIndex)
{
  if (SSceneObject* object = Find(objectName)) {
    object->mouseClick.push_back({task, taskIndex});
    object->active = 1;
  }
}

void TZRSceneObjects::ReactivateForTask(int task)
{
  for (size_t i = 0; i < objects_.size(); ++i)
    if (IsLinkedToTask(static_cast<int>(i), task)) {
      objects_[i].active = 1;
      // An object that hides when clicked comes back active but unseen: it counts for the task
      // again, yet can't be hit until it is made visible.
      objects_[i].visible = objects_[i].hideByClick == 0;
    }
}

bool TZRSceneObjects::IsLinkedToTask(int index, int task) const
{
  if (index < 0 || static_cast<size_t>(index) >= objects_.size()) return false;
  const SSceneObject& object = objects_[static_cast<size_t>(index)];
  for (const SObjectAction& action : object.mouseClick)
    if (action.taskIndex == task) return true;
  // Click links hold whatever the animation does; animation end links hold only until the last
  // frame. Whether the object is active is left to the caller.
  if (object.spriteKind != kSpriteAnimation || object.AnimationAtLastFrame()) return false;
  for (const SObjectAction& action : object.animEnd)
    if (action.taskIndex == task) return true;
  return false;
}

namespace {

// Calls f with each action of an object that links it to a task while it is active: its click's,
// and its animation end's while the animation has not reached its last frame.
template <typename F>
void ForEachCountedLink(const SSceneObject& object, F&& f)
{
  for (const SObjectAction& action : object.mouseClick) f(action);
  if (object.spriteKind == kSpriteAnimation && !object.AnimationAtLastFrame())
    for (const SObjectAction& action : object.animEnd) f(action);
}

}  // namespace

// Counts links, not objects: an active object with "MouseClick=A-A" adds 2 for A. An empty room
// name counts every room.
int TZRSceneObjects::CountActiveForTask(int task, const TString& room) const
{
  int count = 0;
  const bool anyRoom = room.Length() == 0;
  for (const SSceneObject& object : objects_) {
    if (!object.active) continue;
    int links = 0;
    ForEachCountedLink(object, [&](const SObjectAction& action) { links += action.taskIndex == task; });
    // Counted every frame for every listed task: the name is compared only where a link counts.
    if (links > 0 && (anyRoom || object.location == room)) count += links;
  }
  return count;
}

// Gives in one pass over the objects what CountActiveForTask gives for each task with an empty
// room. Both go through ForEachCountedLink, so a change to what counts belongs there.
void TZRSceneObjects::CountActiveForAllTasks(int taskCount, std::vector<int>& counts) const
{
  counts.assign(static_cast<size_t>(std::max(taskCount, 0)), 0);
  for (const SSceneObject& object : objects_)
    if (object.active)
      ForEachCountedLink(object, [&](const SObjectAction& action) {
        // Leaves out unlinked actions, whose index is -1, and indices past the end of counts.
        if (action.taskIndex >= 0 && action.taskIndex < taskCount) ++counts[static_cast<size_t>(action.taskIndex)];
      });
}

void TZRSceneObjects::GetObjectPosition(const TString& name, int& x, int& y) const
{
  for (const SSceneObject& object : objects_)
    if (object.name == name) {
      x = object.Placement().x;
      y = object.Placement().y;
      return;
    }
  // Stands for "no such object", so callers get a position in either case.
  x = -5000;
  y = -5000;
}

// Returns the first match, so a later object with the same name can't be reached this way. The
// pointer goes into objects_ and is good only until objects are added or cleared.
SSceneObject* TZRSceneObjects::Find(const TString& name)
{
  for (SSceneObject& object : objects_)
    if (object.name == name) return &object;
  return nullptr;
}

const SSceneObject* TZRSceneObjects::Find(const TString& name) const
{
  for (const SSceneObject& object : objects_)
    if (object.name == name) return &object;
  return nullptr;
}
