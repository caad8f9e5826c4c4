// TSlider: a rail of three images with a draggable thumb; a value from 0 to 1 reported to the parent.
#include "core/ui/tslider.h"

#include <cstdlib>

#include "core/render/trenderer.h"
#include "core/render/tvertex.h"
#include "core/script/lua/lauxlib.h"
#include "core/ui/timage.h"
#include "core/ui/tmessage.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowstyle.h"

namespace {

// Turns mouse input into a value between 0 and 1, places a child image at the matching spot and
// tells the parent through messages. Init reads the style, then loads images, which settle the
// thickness, and then places and attaches the thumb. Dragging runs from OnMouseDown through
// OnMouseMove to OnMouseUp, with the slider registered as mouse listener so that it can follow the
// pointer outside its own rectangle. Methods that need the thumb ask GetThumb each time, since it
// can vanish between calls. Drawing covers the rail alone; the thumb is a window of its own.
constexpr int kCullNone = 1; // the device's "no culling"

} // namespace

TSlider::TSlider() : ownedThumb_(std::make_unique<TImage>())
{
  thumb_ = ownedThumb_.get();
  // The raw pointer stays in use after ownership passes to the window tree; the serial tells
  // whether it still names the same window.
  thumbSerial_ = thumb_->GetSerialId();
}

TSlider::~TSlider()
{
  // The manager may still hold this slider as a listener, so it is withdrawn before the object
  // goes.
  if (TWindowManager* wm = GetWindowManager()) wm->RemoveMouseListener(this);
}

std::unique_ptr<TWindow> TSlider::Create()
{
  return std::make_unique<TSlider>();
}

TImage* TSlider::GetThumb() const
{
  // An unattached thumb has no parent yet and would fail the parent test below, so the owned case
  // is answered first.
  if (ownedThumb_) return ownedThumb_.get();
  // A script may have destroyed the thumb: then there is none.
  if (!IsLive(thumb_, thumbSerial_) || thumb_->GetParent() != this) return nullptr;
  return thumb_;
}

void TSlider::Init(const TWindowStyle& style)
{
  TWindow::Init(style);
  // A second Init refreshes only the base window; images, value and thumb stay as they are.
  if (initialised_) return;
  initialised_ = true;
  const int w = luaL_num2int(style.GetNumber("w", 0));
  const int h = luaL_num2int(style.GetNumber("h", 0));
  const double hslider = style.GetNumber("hslider", -1);
  // Without hslider the longer side decides: 200 by 20 is horizontal, while a square is vertical.
  horizontal_ = hslider < 0 ? w > h : style.GetBool("hslider", false);
  const TString railTop = style.GetString("railtop", TString());
  const TString railMid = style.GetString("railmid", TString());
  const TString railBot = style.GetString("railbot", TString());
  const TString sliderImage = style.GetString("sliderimage", TString());
  const TString sliderRollImage = style.GetString("sliderrollimage", TString());
  const TString name = style.GetString("name", TString());
  const float scale = static_cast<float>(style.GetNumber("scale", 1.0));
  crossOffset_ = luaL_num2int(style.GetNumber("yoffset", 0));
  // Silent, so the parent gets no change message for the starting value. The thumb has no image
  // yet, so PlaceThumb runs again below once its size is known.
  SetValue(static_cast<float>(style.GetNumber("value", 0)), true);

  auto load = [](const TString& file) { return file.Length() ? TTexture::Get(file, 0) : TTextureRef(); };
  TTextureRef normal = load(sliderImage);
  TTextureRef rollover = load(sliderRollImage);
  SetName(name);
  // Set before the images, because both the thickness and the thumb's size are computed with it.
  scale_ = scale;
  SetRailImages(load(railTop), load(railMid), load(railBot));
  SetThumbImages(normal, rollover);
  PlaceThumb();
  // SetThumbImages has normally attached the thumb already; this is a second try for when AddChild
  // refused it.
  if (ownedThumb_) {
    TImage* thumb = ownedThumb_.get();
    if (AddChild(thumb, true)) (void)ownedThumb_.release();
    UpdateThickness();
  }
}

void TSlider::SetRailImages(const TTextureRef& top, const TTextureRef& middle, const TTextureRef& bottom)
{
  railImages_[0] = top;
  railImages_[1] = middle;
  railImages_[2] = bottom;
  UpdateThickness();
}

void TSlider::SetThumbImages(const TTextureRef& normal, const TTextureRef& rollover)
{
  thumbImages_[0] = normal;
  thumbImages_[1] = rollover;
  if (TImage* thumb = GetThumb()) {
    thumb->SetImage(normal, scale_);
    // After a successful AddChild the tree owns the thumb, so the pointer is released without
    // deleting; on failure it stays owned here.
    if (ownedThumb_ && AddChild(thumb, true)) (void)ownedThumb_.release();
  }
  UpdateThickness();
}

void TSlider::UpdateThickness()
{
  int thickness = 0;
  for (const TTextureRef& rail : railImages_) {
    if (!rail) continue;
    // An image's width is its size across the rail in both orientations, since DrawRailPiece turns
    // the pieces for a horizontal slider. A width of 20 at scale 1.5 asks for 30.
    const float across = static_cast<float>(rail->GetWidth()) * scale_;
    if (across > static_cast<float>(thickness)) thickness = luaL_num2int(across);
  }
  if (TImage* thumb = GetThumb()) {
    // The offset counts by its magnitude: a horizontal thumb 20 high at offset -4 needs 24, which
    // beats a rail of 16.
    const int c = std::abs(crossOffset_) + (horizontal_ ? thumb->GetHeight() : thumb->GetWidth());
    if (c > thickness) thickness = c;
  }
  thickness_ = thickness;
  if (horizontal_)
    SetSize(GetWidth(), thickness);
  else
    SetSize(thickness, GetHeight());
}

void TSlider::PlaceThumb()
{
  TImage* thumb = GetThumb();
  if (!thumb) return;
  // The thumb travels the length left over after its own: width 200, thumb 20 and value 0.5 put it
  // at 90. The subtraction is done in 64 bits so that it cannot overflow an int.
  if (horizontal_)
    thumb->MoveTo(luaL_num2int(static_cast<float>(int64_t{GetWidth()} - thumb->GetWidth()) * value_), crossOffset_);
  else
    thumb->MoveTo(crossOffset_, luaL_num2int(static_cast<float>(int64_t{GetHeight()} - thumb->GetHeight()) * value_));
}

void TSlider::SetValue(float value, bool silent)
{
  // NaN compares false both ways: it ends at 0 like any value below the range.
  if (!(value >= 0.0f)) value = 0.0f;
  if (value > 1.0f) value = 1.0f;
  value_ = value;
  if (GetThumb()) PlaceThumb();
  if (!silent) Notify(kSliderValChanged);
}

void TSlider::Notify(int kind)
{
  if (TWindow* parent = GetParent()) parent->SendMessage(std::make_unique<TMessage>(kind, GetName()));
}

TRect TSlider::ThumbRect() const
{
  TImage* thumb = GetThumb();
  return thumb ? thumb->GetRect() : TRect();
}

void TSlider::ShowThumbImage(bool rollover)
{
  if (TImage* thumb = GetThumb()) thumb->SetImage(thumbImages_[rollover ? 1 : 0], scale_);
}

bool TSlider::OnMouseDown(const TPoint& point)
{
  if (!GetThumb()) return false;
  const TRect r = ThumbRect();
  if (r.Contains(point)) {
    dragging_ = 1;
    if (TWindowManager* wm = GetWindowManager()) wm->AddMouseListener(this);
    return true;
  }
  // A press beside the thumb leaves the value alone and only tells the parent the direction: with
  // the thumb from 90 to 110, a press at 40 sends kSliderPageUp.
  const bool before = horizontal_ ? point.x < r.left : point.y < r.top;
  Notify(before ? kSliderPageUp : kSliderPageDown);
  return true;
}

bool TSlider::OnMouseMove(const TPoint& point)
{
  const bool onThumb = GetThumb() && ThumbRect().Contains(point);
  ShowThumbImage(onThumb || dragging_);
  TWindowManager* wm = GetWindowManager();
  // During a drag the listener is kept even outside the slider, so the release still arrives.
  if (GetLocalRect().Contains(point) || dragging_) {
    if (wm) wm->AddMouseListener(this);
  } else {
    if (wm) wm->RemoveMouseListener(this);
    ShowThumbImage(false);
  }
  if (!dragging_) return false;
  // A slider without length has nothing to drag along.
  const int length = horizontal_ ? GetWidth() : GetHeight();
  const int along = horizontal_ ? point.x : point.y;
  // The pointer is measured against the full length: 50 of 200 gives 0.25, which puts a thumb of
  // 20 at 45. Points beyond either end are clamped by SetValue, and each move notifies the parent.
  SetValue(length > 0 ? static_cast<float>(along) / static_cast<float>(length) : 0.0f, false);
  return true;
}

bool TSlider::OnMouseUp(const TPoint& point)
{
  if (!dragging_) return false;
  dragging_ = 0;
  ShowThumbImage(GetThumb() && ThumbRect().Contains(point));
  if (!GetLocalRect().Contains(point)) {
    if (TWindowManager* wm = GetWindowManager()) wm->RemoveMouseListener(this);
    ShowThumbImage(false);
  }
  // Sent last, after the drag state is settled; nothing here touches the slider once the parent
  // has reacted.
  Notify(kSliderMouseUp);
  return true;
}

bool TSlider::OnMouseLeave()
{
  // Leaving does not end a drag; the rollover image and the listener stay until the button is
  // released.
  if (dragging_) return true;
  ShowThumbImage(false);
  if (TWindowManager* wm = GetWindowManager()) wm->RemoveMouseListener(this);
  return true;
}

int TSlider::DrawRailPiece(const TTextureRef& texture, int position, int stretchedLength)
{
  if (!texture) return 0;
  const float imageW = static_cast<float>(texture->GetWidth());
  const float imageH = static_cast<float>(texture->GetHeight());
  const float sizeX = imageW;
  const float sizeY = stretchedLength >= 0 ? static_cast<float>(stretchedLength) : imageH;
  int surfaceW = 0, surfaceH = 0;
  texture->GetSurfaceSize(&surfaceW, &surfaceH);
  const float across = static_cast<float>(horizontal_ ? GetHeight() : GetWidth());
  // Centres the piece across the rail: an image 16 wide in a slider 24 thick starts at 4.
  const float offset = static_cast<float>(luaL_num2int(across - imageW) / 2);
  static const float kCorners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
  TVertex vertices[6];
  for (int i = 0; i < 6; ++i) {
    // cx runs across the rail and cy along it, so a horizontal slider swaps them on screen while
    // the texture coordinates below stay the same.
    const float cx = kCorners[i][0], cy = kCorners[i][1];
    TVertex& v = vertices[i];
    if (horizontal_) {
      v.x = static_cast<float>(position) + cy * sizeY;
      v.y = offset + cx * sizeX;
    } else {
      v.x = offset + cx * sizeX;
      v.y = static_cast<float>(position) + cy * sizeY;
    }
    v.z = 0.1f;
    v.w = 0.5f;
    v.diffuse = 0xFFFFFFFFu;
    v.specular = 0xFF000000u;
    // The image may fill only part of its surface: 100 pixels on a surface of 128 end at 0.78125,
    // not 1.
    v.u = surfaceW > 0 ? cx * imageW / static_cast<float>(surfaceW) : 0.0f;
    v.v = surfaceH > 0 ? cy * imageH / static_cast<float>(surfaceH) : 0.0f;
  }
  TRenderer* renderer = TRenderer::Get();
  TVertexList list;
  list.InitFormat2(vertices, 6);
  renderer->SetBlendMode(0);
  // Swapping the axes for a horizontal rail reverses the triangles' winding, so culling must be
  // off for both orientations to show.
  renderer->SetCullMode(kCullNone);
  renderer->SetTexture(texture);
  renderer->DrawVertices(kPrimTriangleList, &list);
  return luaL_num2int(sizeY);
}

void TSlider::Draw()
{
  TRenderer* renderer = TRenderer::Get();
  End2dGuard guard(renderer->IsIn2d() ? false : renderer->Begin2d());
  const int length = horizontal_ ? GetWidth() : GetHeight();
  const int topLength = railImages_[0] ? railImages_[0]->GetHeight() : 0;
  const int bottomLength = railImages_[2] ? railImages_[2]->GetHeight() : 0;
  // A rail shorter than its caps gets no middle rather than a negative one.
  int middle = length - topLength - bottomLength;
  if (middle < 0) middle = 0;
  // Each piece starts where the last one ended: length 100 with caps of 10 and 12 gives a middle
  // of 78 and starts at 0, 10 and 88.
  int position = DrawRailPiece(railImages_[0], 0, -1);
  position += DrawRailPiece(railImages_[1], position, middle);
  DrawRailPiece(railImages_[2], position, -1);
}
