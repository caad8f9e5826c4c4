// The benchmark's peer: the same synthetic frame drawn with SDL2's own software renderer
// (SDL_RenderCopy, SDL_RenderCopyEx and SDL_RenderGeometry into a memory surface).
#include "platform/display/sdlsoftpeer.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>

namespace pdx {

struct SdlSoftPeer::State {
  SDL_Surface* target = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* background = nullptr;
  SDL_Texture* sprite = nullptr;
  SDL_Texture* particle = nullptr;
  std::vector<SDL_Vertex> particleVerts, spanVerts;
  ~State() {
    for (SDL_Texture* t : {background, sprite, particle})
      if (t) SDL_DestroyTexture(t);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (target) SDL_FreeSurface(target);
  }
};

namespace {

SDL_Texture* Upload(SDL_Renderer* r, const BenchImage& img, SDL_BlendMode mode, SDL_ScaleMode scale) {
  SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, static_cast<int>(img.width),
                                     static_cast<int>(img.height));
  if (!t) return nullptr;
  SDL_UpdateTexture(t, nullptr, img.pixels.data(), static_cast<int>(img.width * 4));
  SDL_SetTextureBlendMode(t, mode);
  SDL_SetTextureScaleMode(t, scale);
  return t;
}

SDL_Color ToColor(uint32_t argb) {
  return SDL_Color{static_cast<Uint8>(argb >> 16), static_cast<Uint8>(argb >> 8), static_cast<Uint8>(argb),
                   static_cast<Uint8>(argb >> 24)};
}

}  // namespace

SdlSoftPeer::SdlSoftPeer() = default;
SdlSoftPeer::~SdlSoftPeer() = default;

bool SdlSoftPeer::Init(const BenchFrame& f) {
  state_ = std::make_unique<State>();
  State& s = *state_;
  s.target = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(f.width), static_cast<int>(f.height), 32,
                                            SDL_PIXELFORMAT_ARGB8888);
  if (!s.target) return false;
  s.renderer = SDL_CreateSoftwareRenderer(s.target);
  if (!s.renderer) {
    std::fprintf(stderr, "SdlSoftPeer: %s\n", SDL_GetError());
    return false;
  }
  s.background = Upload(s.renderer, f.background, SDL_BLENDMODE_NONE, SDL_ScaleModeNearest);
  s.sprite = Upload(s.renderer, f.sprite, SDL_BLENDMODE_BLEND, SDL_ScaleModeLinear);
  s.particle = Upload(s.renderer, f.particle, SDL_BLENDMODE_ADD, SDL_ScaleModeNearest);
  if (!s.background || !s.sprite || !s.particle) return false;
  for (const BenchFrame::Span& sp : f.spans) {
    const SDL_Color c = ToColor(sp.color);
    const float top = std::floor(sp.y + 0.5f), bottom = top + 1;
    const SDL_Vertex v[4] = {{{sp.x0, top}, c, {0, 0}},
                             {{sp.x1, top}, c, {0, 0}},
                             {{sp.x1, bottom}, c, {0, 0}},
                             {{sp.x0, bottom}, c, {0, 0}}};
    for (int i : {0, 1, 2, 0, 2, 3}) s.spanVerts.push_back(v[i]);
  }
  return true;
}

void SdlSoftPeer::Render(const BenchFrame& f) {
  State& s = *state_;
  const int fw = static_cast<int>(f.width), fh = static_cast<int>(f.height);
  if (f.backgroundShift == 0) {
    SDL_RenderCopy(s.renderer, s.background, nullptr, nullptr);
  } else {
    const SDL_Rect left{-f.backgroundShift, 0, fw, fh}, right{fw - f.backgroundShift, 0, fw, fh};
    SDL_RenderCopy(s.renderer, s.background, nullptr, &left);
    SDL_RenderCopy(s.renderer, s.background, nullptr, &right);
  }
  // The particles' vertices from where they are now, as a game makes them every frame.
  s.particleVerts.clear();
  for (const BenchFrame::Particle& p : f.particles) {
    const SDL_Color c = ToColor(p.color);
    const SDL_Vertex v[4] = {{{p.x, p.y}, c, {0, 0}},
                             {{p.x + 8, p.y}, c, {1, 0}},
                             {{p.x + 8, p.y + 8}, c, {1, 1}},
                             {{p.x, p.y + 8}, c, {0, 1}}};
    for (int i : {0, 1, 2, 0, 2, 3}) s.particleVerts.push_back(v[i]);
  }
  const int sw = static_cast<int>(f.sprite.width), sh = static_cast<int>(f.sprite.height);
  for (const BenchFrame::Sprite& sp : f.sprites) {
    if (!sp.transformed) {
      const SDL_Rect dest{static_cast<int>(sp.x), static_cast<int>(sp.y), sw, sh};
      SDL_RenderCopy(s.renderer, s.sprite, nullptr, &dest);
    } else {
      const float w = sw * sp.scale, h = sh * sp.scale;
      const SDL_FRect dest{sp.x - w / 2, sp.y - h / 2, w, h};
      SDL_RenderCopyExF(s.renderer, s.sprite, nullptr, &dest, sp.angle * 180.0 / M_PI, nullptr, SDL_FLIP_NONE);
    }
  }
  SDL_RenderGeometry(s.renderer, s.particle, s.particleVerts.data(), static_cast<int>(s.particleVerts.size()), nullptr,
                     0);
  SDL_SetRenderDrawBlendMode(s.renderer, SDL_BLENDMODE_BLEND);
  SDL_RenderGeometry(s.renderer, nullptr, s.spanVerts.data(), static_cast<int>(s.spanVerts.size()), nullptr, 0);
  SDL_RenderFlush(s.renderer);
}

uint32_t SdlSoftPeer::PixelAt(uint32_t x, uint32_t y) const {
  const SDL_Surface* t = state_->target;
  return static_cast<const uint32_t*>(t->pixels)[y * (t->pitch / 4) + x];
}

}  // namespace pdx
