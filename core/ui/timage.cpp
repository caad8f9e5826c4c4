// TImage: a window that shows one texture, scaled, mirrored and optionally turned by a quarter turn.
#include "core/ui/timage.h"

#include "core/render/trenderer.h"
#include "core/script/lua/lauxlib.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowstyle.h"

namespace {

void InvalidateTree()
{
  if (TWindowManager* wm = GetWindowManager()) wm->Invalidate();
}

} // namespace

TImage::TImage()
{
  // An image counts as covering what lies beneath it until Init sees the alpha option and clears
  // the flag.
  AddFlagBits(kWindowCovers);
}

TImage::~TImage() = default;

std::unique_ptr<TWindow> TImage::Create()
{
  return std::make_unique<TImage>();
}

void TImage::ApplyImageSize()
{
  // Without a texture the window keeps its present size.
  if (!texture_) return;
  int w = luaL_num2int(static_cast<float>(texture_->GetWidth()) * scale_ + 0.5f);
  int h = luaL_num2int(static_cast<float>(texture_->GetHeight()) * scale_ + 0.5f);
  // A quarter turn swaps the sides: a 100 by 40 texture at scale 0.5 gives a window 20 wide and 50
  // high.
  if (rotated_)
    SetSize(h, w);
  else
    SetSize(w, h);
}

void TImage::SetImage(const TTextureRef& texture, float scale)
{
  texture_ = texture;
  scale_ = scale;
  ApplyImageSize();
  InvalidateTree();
}

void TImage::SetMirror(int bits)
{
  // Draw combines these bits with kUseCentre, so foreign bits are dropped here.
  mirror_ = bits & (TDrawParams::kMirrorHorizontal | TDrawParams::kMirrorVertical);
  InvalidateTree();
}

void TImage::SetRotated(bool on)
{
  if (on == rotated_) return;
  rotated_ = on;
  ApplyImageSize();
  InvalidateTree();
}

void TImage::SetAlpha(float alpha)
{
  alpha_ = alpha;
  InvalidateTree();
}

float TImage::AutoScale(int imageWidth, int imageHeight, int displayWidth, int displayHeight)
{
  float sx = imageWidth ? static_cast<float>(displayWidth) / static_cast<float>(imageWidth) : 1.0f;
  float sy = imageHeight ? static_cast<float>(displayHeight) / static_cast<float>(imageHeight) : 1.0f;
  // The height ratio wins only above 1; otherwise the width ratio is taken, even below 1. An 800
  // by 600 image gives 1.5 on a 1600 by 900 display and 1.28 on 1024 by 600. A zero image side
  // counts as ratio 1.
  return sy > 1.0f ? sy : sx;
}

void TImage::Init(const TWindowStyle& style)
{
  TString image = style.GetString("image", TString());
  TString mask = style.GetString("mask", TString());
  float scale = static_cast<float>(style.GetNumber("scale", 1.0));
  bool alpha = style.GetBool("alpha", false);
  bool mipmap = style.GetBool("mipmap", false);
  int mirror = 0;
  if (style.GetBool("hflip", false)) mirror |= TDrawParams::kMirrorHorizontal;
  if (style.GetBool("vflip", false)) mirror |= TDrawParams::kMirrorVertical;
  // Written directly instead of through the setters, because SetImage below applies the size and
  // asks for the redraw once.
  mirror_ = mirror;
  rotated_ = style.GetBool("rotate", false);
  int request = 0;
  if (alpha) {
    ClearFlagBits(kWindowCovers);
    SetFlags(GetFlags());  // its layer hears that it no longer covers it
    request |= 2;
  }
  if (mipmap) request |= 1;
  TTextureRef texture;
  if (image.Length() && mask.Length())
    texture = TTexture::GetWithMask(image, mask, request);
  else if (image.Length())
    texture = TTexture::Get(image, request);
  // A scale other than 1 in the style takes precedence over autoscale.
  if (texture && scale == 1.0f && style.GetBool("autoscale", false)) {
    TPoint display = GetWindowManager() ? GetWindowManager()->HostDisplaySize() : TPoint();
    scale = AutoScale(texture->GetWidth(), texture->GetHeight(), display.x, display.y);
  }
  SetImage(texture, scale);
  TWindow::Init(style);
}

void TImage::Draw()
{
  if (!texture_) return;
  // Opens a 2D block only when none is open, so that a caller's block is not ended here.
  End2dGuard guard(TRenderer::Get()->IsIn2d() ? false : TRenderer::Get()->Begin2d());
  TDrawParams params(TVec2(0, 0), alpha_, scale_, mirror_ | TDrawParams::kUseCentre);
  if (rotated_) {
    // The turn pivots on the image's bottom-left corner, which is placed at the window's origin.
    // The turned image then lies inside the window: at scale 1 the top-left corner of a 100 by 40
    // texture lands at (40, 0).
    params.centre = TVec2(0, static_cast<float>(texture_->GetHeight()));
    params.transform.Rotate(1.5707964f);
  }
  texture_->Draw(params);
}
