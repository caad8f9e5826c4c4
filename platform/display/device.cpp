// The Direct3D-7-style device: scenes, clears, viewport, transforms, render and texture-stage states,
// and DrawPrimitive/DrawIndexedPrimitive on the software rasteriser.
#include "platform/display/device.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

#include "platform/display/direct3d.h"
#include "platform/display/machine.h"
#include "platform/display/rasteriser.h"
#include "platform/display/surface.h"

namespace pdx {

namespace {

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r;
  const float* x = a.m();
  const float* y = b.m();
  float* o = r.m();
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += x[i * 4 + k] * y[k * 4 + j];
      o[i * 4 + j] = s;
    }
  return r;
}

// Layout of one vertex of a flexible vertex format.
struct Layout {
  bool transformed = false;
  int normal = -1, diffuse = -1, specular = -1, tex = -1;
  uint32_t stride = 0;
};

bool ParseFvf(uint32_t fvf, Layout* l) {
  const uint32_t pos = fvf & D3DFVF_POSITION_MASK;
  const uint32_t known =
      D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_RESERVED1 | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK;
  if ((fvf & ~known) || (pos != D3DFVF_XYZ && pos != D3DFVF_XYZRHW)) return false;
  const uint32_t texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  if (texCount > 8) return false;
  l->transformed = pos == D3DFVF_XYZRHW;
  uint32_t off = l->transformed ? 16 : 12;
  if (fvf & D3DFVF_RESERVED1) off += 4;
  if (fvf & D3DFVF_NORMAL) {
    l->normal = static_cast<int>(off);
    off += 12;
  }
  if (fvf & D3DFVF_DIFFUSE) {
    l->diffuse = static_cast<int>(off);
    off += 4;
  }
  if (fvf & D3DFVF_SPECULAR) {
    l->specular = static_cast<int>(off);
    off += 4;
  }
  if (texCount) l->tex = static_cast<int>(off);
  off += 8 * texCount;
  l->stride = off;
  return true;
}

template <class T>
T Read(const uint8_t* p, int offset) {
  T v;
  std::memcpy(&v, p + offset, sizeof v);
  return v;
}

uint32_t ToColor(const ColorValue& c) {
  auto b = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return (b(c.a) << 24) | (b(c.r) << 16) | (b(c.g) << 8) | b(c.b);
}

ColorValue FromColor(uint32_t c) {
  return ColorValue{((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, (c >> 24) / 255.0f};
}

}  // namespace

// A vertex after transformation: clip-space position (w = 1 and already on screen when pre-transformed).
struct ClipVertex {
  double x, y, z, w;
  float u, v;
  uint32_t diffuse, specular;
};

namespace {

ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, double t) {
  ClipVertex r;
  r.x = a.x + (b.x - a.x) * t;
  r.y = a.y + (b.y - a.y) * t;
  r.z = a.z + (b.z - a.z) * t;
  r.w = a.w + (b.w - a.w) * t;
  r.u = static_cast<float>(a.u + (b.u - a.u) * t);
  r.v = static_cast<float>(a.v + (b.v - a.v) * t);
  auto mix = [t](uint32_t c0, uint32_t c1) {
    uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
      const double v = ((c0 >> sh) & 0xFF) + ((double((c1 >> sh) & 0xFF) - ((c0 >> sh) & 0xFF)) * t);
      // A vertex that is no number makes t no number too.
      out |= static_cast<uint32_t>(std::clamp<int64_t>(raster::ClampToI64(v, 255.0), 0, 255)) << sh;
    }
    return out;
  };
  r.diffuse = mix(a.diffuse, b.diffuse);
  r.specular = mix(a.specular, b.specular);
  return r;
}

constexpr double kMinW = 1e-6;

// Distance of a vertex inside each clip plane: w > 0, z >= 0 and, with far clipping, z <= w.
double PlaneDistance(const ClipVertex& v, int plane) {
  switch (plane) {
    case 0:
      return v.w - kMinW;
    case 1:
      return v.z;
    default:
      return v.w - v.z;
  }
}

// A convex polygon of at most three clip planes' worth of vertices, kept on the stack.
struct Polygon {
  ClipVertex v[12];
  int n = 0;
};

void ClipPolygon(Polygon& poly, int planes) {
  // Most polygons lie inside every plane: they stay as they are, without a copy for each plane.
  bool inside = true;
  for (int plane = 0; plane < planes && inside; ++plane)
    for (int i = 0; i < poly.n && inside; ++i) inside = PlaneDistance(poly.v[i], plane) >= 0;
  if (inside) return;
  Polygon out;
  for (int plane = 0; plane < planes && poly.n > 0; ++plane) {
    out.n = 0;
    for (int i = 0; i < poly.n; ++i) {
      const ClipVertex& a = poly.v[i];
      const ClipVertex& b = poly.v[(i + 1) % poly.n];
      const double da = PlaneDistance(a, plane), db = PlaneDistance(b, plane);
      if (da >= 0) out.v[out.n++] = a;
      if ((da >= 0) != (db >= 0)) out.v[out.n++] = Lerp(a, b, da / (da - db));
    }
    poly = out;
  }
}

}  // namespace

namespace {

// A 64-bit running hash of words; it only has to tell draws apart.
struct Hasher {
  uint64_t h = 0x6A09E667F3BCC908ull;
  void Add(uint64_t w) {
    h ^= w + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  void AddBytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    if (n >= 64) {
      // Long inputs (a call's primitives) in four lanes, so that they do not wait on one chain of
      // multiplies; the lanes then go in one after another.
      uint64_t lane[4] = {h, h ^ 0x243F6A8885A308D3ull, h + 0x13198A2E03707344ull, ~h};
      for (; n >= 32; n -= 32, b += 32)
        for (int k = 0; k < 4; ++k) {
          uint64_t w;
          std::memcpy(&w, b + 8 * k, 8);
          lane[k] = (lane[k] ^ w) * 0xFF51AFD7ED558CCDull;
          lane[k] ^= lane[k] >> 32;
        }
      for (uint64_t l : lane) Add(l);
    }
    for (; n >= 8; n -= 8, b += 8) {
      uint64_t w;
      std::memcpy(&w, b, 8);
      Add(w);
    }
    uint64_t rest = 0;
    if (n) std::memcpy(&rest, b, n);
    Add(rest ^ (uint64_t(n) << 56));
  }
};

Rect Intersect(const Rect& a, const Rect& b) {
  return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

// One primitive in screen space.
struct ScreenPrim {
  uint32_t kind;  // 1 point, 2 line, 3 triangle (a whole word: the hash reads no padding)
  raster::Vertex v[3];
};

// The pixels a primitive may touch (a pixel more on each side than its vertices span).
Rect Reach(const ScreenPrim& p) {
  const int n = static_cast<int>(p.kind);
  float x0 = p.v[0].x, x1 = x0, y0 = p.v[0].y, y1 = y0;
  for (int i = 1; i < n; ++i) {
    x0 = std::min(x0, p.v[i].x);
    x1 = std::max(x1, p.v[i].x);
    y0 = std::min(y0, p.v[i].y);
    y1 = std::max(y1, p.v[i].y);
  }
  // Vertices that are no numbers draw nothing; they must still give a rectangle.
  auto clamp = [](float v) { return static_cast<int32_t>(raster::ClampToI64(v, raster::State::kUnlimited)); };
  return Rect{clamp(std::floor(x0)) - 1, clamp(std::floor(y0)) - 1, clamp(std::ceil(x1)) + 2, clamp(std::ceil(y1)) + 2};
}

// The rasteriser's state, member by member. The members are bound by name, so that one added to the state
// does not compile here until it is placed in the key or left out of it below.
void AddRasterState(Hasher& h, const raster::State& s) {
  [[maybe_unused]] const auto& [scissor, texture, zEnable, zWrite, zFunc, alphaTest, alphaRef, alphaFunc, blend,
                                srcBlend, destBlend, gouraud, specular, textureFactor, colorOp, colorArg1, colorArg2,
                                alphaOp, alphaArg1, alphaArg2, addressU, addressV, magFilter, minFilter, mipFilter,
                                limit, mask] = s;
  // Left out: the texture, which AddTexture keys by its surfaces; the limit and the mask, which choose the
  // pixels written and never change their values.
  h.Add((uint64_t(uint32_t(scissor.left)) << 32) | uint32_t(scissor.top));
  h.Add((uint64_t(uint32_t(scissor.right)) << 32) | uint32_t(scissor.bottom));
  h.Add(uint64_t(zEnable) | uint64_t(zWrite) << 1 | uint64_t(alphaTest) << 2 | uint64_t(blend) << 3 |
        uint64_t(gouraud) << 4 | uint64_t(specular) << 5 | uint64_t(zFunc) << 8 | uint64_t(alphaFunc) << 16 |
        uint64_t(alphaRef) << 24 | uint64_t(srcBlend) << 32 | uint64_t(destBlend) << 40);
  h.Add(uint64_t(textureFactor) | uint64_t(colorOp) << 32 | uint64_t(alphaOp) << 48);
  h.Add(uint64_t(colorArg1) | uint64_t(colorArg2) << 16 | uint64_t(alphaArg1) << 32 | uint64_t(alphaArg2) << 48);
  h.Add(uint64_t(addressU) | uint64_t(addressV) << 8 | uint64_t(magFilter) << 16 | uint64_t(minFilter) << 24 |
        uint64_t(mipFilter) << 32);
}

// A texture by the pixel store of each level, the moment it last changed, its size and the format it is
// sampled in: the same texture after a change of its pixels is another texture.
void AddTexture(Hasher& h, const raster::Texture& t, const Surface* first) {
  const Surface* s = first;
  for (int i = 0; i < t.count; ++i, s = s->nextMipLevel()) {
    h.Add(s->storeId());
    h.Add(s->contentVersion());
    h.Add((uint64_t(s->width()) << 32) | s->height());
    h.Add(static_cast<uint64_t>(t.levels[i].codec.kind));
  }
}

// The first part of a draw's key (Device::DrawKey): the rasteriser's state and the texture.
uint64_t StateHash(const raster::State& st, bool textured, const raster::Texture& texture, const Surface* first) {
  Hasher h;
  AddRasterState(h, st);
  h.Add(textured);
  if (textured) AddTexture(h, texture, first);
  return h.h;
}

}  // namespace

// The screen-space primitives one draw call's vertices make, and what they were made from. A call
// made again with the same vertices, indices and vertex-processing states (frames that do not change
// repeat their calls) takes them from here instead of processing the vertices once more.
struct Device::Processed {
  std::vector<ScreenPrim> prims;
  // Each primitive's Reach and their union, found once per record: every band of every flush asks.
  std::vector<Rect> reach;
  Rect bounds{0, 0, 0, 0};
  uint64_t primsHash = 0;
  // What they were made from, kept only with the cache on: the vertex-processing input
  // (ProcessingInput), the vertex bytes and the indices, one after the other in one block, since every
  // call of a frame like the last one is compared with its record.
  std::vector<uint8_t> input;
  size_t headBytes = 0, vertexBytes = 0, indexWords = 0;
  // Of a call with kept vertices (DrawPrimitiveKept): its tag and where its vertices were, which stand
  // for the vertex bytes; those are not kept.
  uint64_t tag = 0;
  const uint8_t* tagged = nullptr;
  uint64_t key = 0;
  uint64_t lastUsed = 0;
  size_t accounted = 0;  // bytes counted against the budget while kept
  // The scene that last used the record and its place among that scene's calls.
  uint64_t seenScene = ~0ull;
  size_t seenAt = 0;
  // Made from exactly these: the same vertex-processing input, vertex bytes and indices.
  bool MadeFrom(const uint8_t* head, size_t headBytes, const DrawCall& c) const;
  // The tiles the primitives reach in a target of this size (order of first touch), made on demand.
  uint32_t tilesWidth = 0, tilesHeight = 0;
  bool tilesKnown = false;
  std::vector<uint32_t> tiles;
  // The tiles a batch reaches depend only on its primitives, its scissor (both fixed by what the record
  // was made from) and the target's size, so they are found once per record. `listedBy` marks the tiles
  // already listed by the batch `self`.
  const std::vector<uint32_t>& TilesIn(const TileCache& cache, const Rect& scissor, std::vector<int32_t>& listedBy,
                                       int32_t self);
  // Rectangles of pixels that a pair of its triangles covers whole (a picture's quad), each with the one
  // diffuse and specular colour of its corners; found on demand, once per record.
  struct Cover {
    Rect pixels;
    uint32_t diffuse = 0, specular = 0;
  };
  bool coversKnown = false;
  std::vector<Cover> covers;
  const std::vector<Cover>& Covers();
  size_t Bytes() const {
    return prims.capacity() * sizeof(ScreenPrim) + reach.capacity() * sizeof(Rect) + input.capacity() +
           tiles.capacity() * 4 + covers.capacity() * sizeof(Cover);
  }
  // As a new record, keeping the storage.
  void Reset() {
    prims.clear();
    reach.clear();
    bounds = Rect{0, 0, 0, 0};
    primsHash = 0;
    input.clear();
    headBytes = vertexBytes = indexWords = 0;
    tag = 0;
    tagged = nullptr;
    key = 0;
    lastUsed = 0;
    accounted = 0;
    seenScene = ~0ull;
    seenAt = 0;
    tilesWidth = tilesHeight = 0;
    tilesKnown = false;
    tiles.clear();
    coversKnown = false;
    covers.clear();
  }
};

namespace {

int32_t FloorDiv256(int64_t v) { return static_cast<int32_t>(v >= 0 ? v / 256 : -((-v + 255) / 256)); }
int32_t CeilDiv256(int64_t v) { return -FloorDiv256(-v); }

// The pixels that two triangles splitting an upright rectangle along a diagonal cover together: those
// whose centres (integer positions) lie strictly inside it at the rasteriser's snapped positions; a
// centre on the diagonal belongs to one of the two under the fill rule. False for any other pair, and
// for corners of more than one colour.
bool QuadCover(const ScreenPrim& a, const ScreenPrim& b, Rect* out) {
  if (a.kind != 3 || b.kind != 3) return false;
  const raster::Vertex* v[6] = {&a.v[0], &a.v[1], &a.v[2], &b.v[0], &b.v[1], &b.v[2]};
  constexpr float kGuard = 1048576.0f;  // the rasteriser's guard band
  int64_t X[6], Y[6];
  for (int i = 0; i < 6; ++i) {
    if (v[i]->diffuse != v[0]->diffuse || v[i]->specular != v[0]->specular) return false;
    if (!(std::fabs(v[i]->x) < kGuard) || !(std::fabs(v[i]->y) < kGuard)) return false;
    X[i] = raster::ClampToI64(v[i]->x * 256.0, kGuard * 256.0);
    Y[i] = raster::ClampToI64(v[i]->y * 256.0, kGuard * 256.0);
  }
  const int64_t x0 = *std::min_element(X, X + 6), x1 = *std::max_element(X, X + 6);
  const int64_t y0 = *std::min_element(Y, Y + 6), y1 = *std::max_element(Y, Y + 6);
  if (x0 == x1 || y0 == y1) return false;
  // Each triangle's corners are three different corners of the rectangle; the ones the two leave out
  // are opposite, so that together they are the whole of it.
  int missing[2];
  for (int t = 0; t < 2; ++t) {
    unsigned seen = 0;
    for (int k = 0; k < 3; ++k) {
      const int i = 3 * t + k;
      if ((X[i] != x0 && X[i] != x1) || (Y[i] != y0 && Y[i] != y1)) return false;
      const unsigned corner = (X[i] == x1 ? 1u : 0u) | (Y[i] == y1 ? 2u : 0u);
      if (seen & (1u << corner)) return false;
      seen |= 1u << corner;
    }
    missing[t] = __builtin_ctz(~seen & 0xFu);
  }
  if ((missing[0] ^ missing[1]) != 3) return false;
  *out = Rect{FloorDiv256(x0) + 1, FloorDiv256(y0) + 1, CeilDiv256(x1), CeilDiv256(y1)};
  return !out->Empty();
}

}  // namespace

const std::vector<Device::Processed::Cover>& Device::Processed::Covers() {
  if (coversKnown) return covers;
  coversKnown = true;
  covers.clear();
  for (size_t i = 0; i + 1 < prims.size();) {
    Cover c;
    if (QuadCover(prims[i], prims[i + 1], &c.pixels)) {
      c.diffuse = prims[i].v[0].diffuse;
      c.specular = prims[i].v[0].specular;
      covers.push_back(c);
      i += 2;
    } else {
      ++i;
    }
  }
  return covers;
}

// Screen-space primitives of one draw call with the state they were drawn with.
struct Device::Batch {
  raster::State st;
  raster::Texture texture;
  bool textured = false;
  raster::Target target;
  std::shared_ptr<Processed> work;
  const std::vector<ScreenPrim>& prims() const { return work->prims; }
  uint64_t stateHash = 0;      // the states' part of the key, as DrawKey's hash stands after them
  uint64_t key = 0;            // DrawKey: what decides the pixels the batch leaves
  bool depth = false;          // reads or writes the depth buffer
  // Only under a blend that can leave the source as it is may a draw hide what is under it.
  bool MayHide() const {
    return !st.zEnable && (!st.blend || st.destBlend == D3DBLEND_ZERO || st.destBlend == D3DBLEND_INVSRCALPHA);
  }
  // The pixels inside `clip` that a cover of this draw hides: empty where it leaves what is under it.
  Rect Hidden(const Processed::Cover& c, const Rect& clip) const {
    const Rect r = Intersect(Intersect(c.pixels, st.scissor), clip);
    if (r.Empty() || !raster::HidesWhatIsUnder(st, textured ? &texture : nullptr, c.diffuse, c.specular))
      return Rect{0, 0, 0, 0};
    return r;
  }
  // The target and the texture are the device's, which keeps them while any batch of the queue uses
  // them (SetTexture, SetRenderTarget).
  ~Batch() { Clear(); }
  void Clear() { work.reset(); }
};

// The promise that a tile is kept only when its draws are the same rests on this key: of one draw,
// everything that decides what it leaves in the pixels it reaches, given the pixels it finds there. A
// tile's key is the keys of the draws that reach it, in order (TileKeys).
uint64_t Device::DrawKey(const Batch& b) {
  // The states' part (StateHash) is the same for every call of a run with one state: made once for it.
  Hasher h;
  h.h = b.stateHash;
  h.Add(b.work->primsHash);
  h.Add(b.work->prims.size());
  return h.h;
}

// What the cache knows of one pixel store of a target, tile by tile.
struct Device::TileCache {
  uint64_t store = 0;
  uint32_t width = 0, height = 0;
  uint64_t mark = 0;  // the target's changes are known up to this moment
  int cols = 0, rows = 0;
  std::vector<uint64_t> key;   // the key of the draws that made the tile's pixels
  std::vector<uint8_t> known;  // 1: and drawing them again leaves the tile as it is
  uint64_t used = 0;
  // The tiles' keys of the last flush whose keys were made (TileKeys), and its draws: the next flush
  // makes again only the keys of tiles that draws which differ from those reach.
  FlushKeys keys;
  struct DrawRef {
    std::shared_ptr<Processed> work;
    uint64_t key = 0;
    Rect scissor;
  };
  std::vector<DrawRef> keyedDraws;
  bool keysMade = false;  // the keys (FlushKeys) of the flush of keyedDraws were made
  uint32_t lastDrawn = 0;  // tiles drawn again by the last flush that looked at them (one known clean does not)
  // Of the tiles the last flush drawn tile by tile drew, those begun from the pixels under their changed
  // draws or keeping them for the next.
  uint32_t lastUnder = 0;
  // What a tile held after the draws reaching it before the first of them that changed, when one of
  // those hid all of it: those draws alone made these pixels, so the same draws leave them again
  // whatever the tile held before, and a tile drawn again under changed draws begins from here. By the
  // key of those draws (FlushKeys::under); the pixels are allotted on the first use.
  RawBytes underPixels;
  std::vector<uint64_t> underKey;
  std::vector<uint8_t> underKnown;
  // Counts every change of the entries above. A flush whose draws were all kept leaves them as they
  // were; the same draws again, with nothing changed in between, are kept again without a look at the
  // tiles: a few such flushes (a frame may come in several), each by a key of its draws in order.
  uint64_t generation = 0;
  struct Clean {
    uint64_t draws = 0, generation = 0;
  };
  static constexpr size_t kClean = 4;
  Clean clean[kClean];
  size_t nextClean = 0;
  bool KnownClean(uint64_t draws) const {
    for (const Clean& c : clean)
      if (c.generation == generation && c.draws == draws) return true;
    return false;
  }
  void NoteClean(uint64_t draws) {
    if (KnownClean(draws)) return;
    clean[nextClean] = Clean{draws, generation};
    nextClean = (nextClean + 1) % kClean;
  }
  void Reset(Surface* target) {
    ++generation;
    store = target->storeId();
    width = target->width();
    height = target->height();
    mark = target->damage().Mark();
    cols = static_cast<int>((width + kTile - 1) / kTile);
    rows = static_cast<int>((height + kTile - 1) / kTile);
    key.assign(static_cast<size_t>(cols) * rows, 0);
    known.assign(key.size(), 0);
    keysMade = false;
    keyedDraws.clear();
    lastDrawn = lastUnder = 0;
    underKnown.assign(key.size(), 0);
    underKey.assign(key.size(), 0);
    underPixels.Release();
  }
  size_t tiles() const { return key.size(); }
  Rect Whole() const { return Rect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)}; }
  Rect TileRect(uint32_t t) const {
    const int tx = static_cast<int>(t % cols), ty = static_cast<int>(t / cols);
    return Intersect(Rect{tx * kTile, ty * kTile, (tx + 1) * kTile, (ty + 1) * kTile}, Whole());
  }
  // The tiles wholly inside the pixels r of the target (a tile cut by the target's edge ends there).
  Rect TilesInside(const Rect& r) const {
    const Rect w = Whole();
    return Rect{(r.left + kTile - 1) / kTile, (r.top + kTile - 1) / kTile, r.right == w.right ? cols : r.right / kTile,
                r.bottom == w.bottom ? rows : r.bottom / kTile};
  }
  // The flush's draws, for the next flush to tell which differ; keysMade: their keys were made too.
  void NoteKeyedDraws(const Batches& batches, bool made) {
    keyedDraws.resize(batches.size());
    for (size_t i = 0; i < batches.size(); ++i)
      keyedDraws[i] = DrawRef{batches[i]->work, batches[i]->key, batches[i]->st.scissor};
    keysMade = made;
  }
  // The tile is kept: its pixels are what drawing these draws once more would leave.
  bool Keeps(size_t t, uint64_t drawsKey) const { return known[t] && key[t] == drawsKey; }
  void Forget(const Rect& r) {
    const int c0 = std::max(0, r.left / kTile), c1 = std::min(cols - 1, (r.right - 1) / kTile);
    const int r0 = std::max(0, r.top / kTile), r1 = std::min(rows - 1, (r.bottom - 1) / kTile);
    if (r.Empty() || r.right <= 0 || r.bottom <= 0) return;
    ++generation;
    for (int y = r0; y <= r1; ++y)
      for (int x = c0; x <= c1; ++x) known[static_cast<size_t>(y) * cols + x] = 0;
  }
  void ForgetAll() {
    ++generation;
    std::fill(known.begin(), known.end(), 0);
  }
  // Whatever others than `self` wrote since the last flush is drawn again; transient writes were undone
  // before this flush, which finds the pixels as the last one left them.
  void ForgetWritesOfOthers(const Surface& target, const void* self) {
    auto forget = [&](const Rect& r) { Forget(r); };
    if (!target.damage().Since(mark, self, forget, false)) ForgetAll();
  }
};

const std::vector<uint32_t>& Device::Processed::TilesIn(const TileCache& cache, const Rect& scissor,
                                                        std::vector<int32_t>& listedBy, int32_t self) {
  if (tilesKnown && tilesWidth == cache.width && tilesHeight == cache.height) return tiles;
  tiles.clear();
  tilesWidth = cache.width;
  tilesHeight = cache.height;
  tilesKnown = true;
  const Rect within = Intersect(scissor, cache.Whole());
  if (within.Empty()) return tiles;
  for (const Rect& primReach : reach) {
    const Rect r = Intersect(primReach, within);
    if (r.Empty()) continue;
    for (int ty = r.top / kTile; ty <= (r.bottom - 1) / kTile; ++ty)
      for (int tx = r.left / kTile; tx <= (r.right - 1) / kTile; ++tx) {
        const size_t t = static_cast<size_t>(ty) * cache.cols + tx;
        if (listedBy[t] == self) continue;
        listedBy[t] = self;
        tiles.push_back(static_cast<uint32_t>(t));
      }
  }
  return tiles;
}

// Tiles drawn again together, through a mask of them, so that each primitive is set up once however many
// of them it spans. A group reads the frame's draws and writes only its own tiles' pixels and cache
// entries, so the groups of one frame may be resolved in any order.
struct Device::TileGroup {
  std::vector<uint32_t> tiles;  // row by row
  std::vector<uint8_t> in;      // a byte a tile of the target: 1 for the group's
  std::vector<uint8_t> rowAny;  // a byte a row of tiles: any of the group's in it
  std::vector<uint32_t> runs, runStart;
  Rect area{0, 0, 0, 0};  // the pixels of the group's tiles
  int cols = 0, rows = 0;
  // The runs and rows of tiles again from `in`, where only rows [row0, row1) hold any.
  void MakeRuns(int row0, int row1) {
    runs.clear();
    for (int y = 0; y < rows; ++y) {
      runStart[static_cast<size_t>(y)] = static_cast<uint32_t>(runs.size() / 2);
      if (y < row0 || y >= row1) continue;
      const uint8_t* row = in.data() + static_cast<size_t>(y) * cols;
      rowAny[static_cast<size_t>(y)] = 0;
      for (int x = 0; x < cols; ++x) {
        if (!row[x]) continue;
        rowAny[static_cast<size_t>(y)] = 1;
        if (x == 0 || !row[x - 1]) {
          runs.push_back(static_cast<uint32_t>(x));
          runs.push_back(static_cast<uint32_t>(x + 1));
        } else {
          runs.back() = static_cast<uint32_t>(x + 1);
        }
      }
    }
    runStart[static_cast<size_t>(rows)] = static_cast<uint32_t>(runs.size() / 2);
  }
  raster::TileMask Mask() const {
    raster::TileMask m;
    m.tiles = in.data();
    m.rowAny = rowAny.data();
    m.cols = cols;
    m.rows = rows;
    m.shift = kTileShift;
    m.runs = runs.data();
    m.runStart = runStart.data();
    return m;
  }
};

// Worker threads that share out the bands of a job with the calling thread: each takes the next band
// not yet taken, so a band that costs more does not hold up the others. Every band writes pixels of its
// own, so the order they are drawn in changes nothing.
class Device::RasterPool {
 public:
  // As many workers as the system gives, up to threads - 1; threads() tells how many draw in all.
  explicit RasterPool(int threads) {
    try {
      for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { Loop(); });
    } catch (const std::system_error&) {
      // Drawing goes on with the threads made.
    }
    threads_ = 1 + static_cast<int>(workers_.size());
  }
  ~RasterPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
  }
  int threads() const { return threads_; }
  // Runs job(i) for every i in [0, count) and returns when all have run.
  void Run(int count, const std::function<void(int)>& job) {
    KeepWorkersOff(CurrentCpu());
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = &job;
      count_ = count;
      next_ = finished_ = 0;
    }
    // Only as many workers as there are bands beyond the caller's first are woken: the rest sleep on.
    const int wanted = std::min(count - 1, static_cast<int>(workers_.size()));
    if (wanted >= static_cast<int>(workers_.size())) {
      wake_.notify_all();
    } else {
      for (int i = 0; i < wanted; ++i) wake_.notify_one();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    while (next_ < count_) {
      const int i = next_++;
      lock.unlock();
      job(i);
      lock.lock();
      ++finished_;
    }
    // A worker that took a band has it drawn before this returns; one that wakes later finds none left.
    // The last bands are waited for asleep: a wait spent yielding keeps a processor busy for nothing
    // whenever no other thread wants it.
    done_.wait(lock, [this, count] { return finished_ == count; });
    job_ = nullptr;
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || (job_ && next_ < count_); });
      if (stop_) return;
      const int i = next_++;
      const std::function<void(int)>* job = job_;
      lock.unlock();
      (*job)(i);
      lock.lock();
      if (++finished_ == count_) done_.notify_one();
    }
  }
  static int CurrentCpu() {
#if defined(__linux__)
    return sched_getcpu();
#else
    return -1;
#endif
  }
  // The scheduler may wake a worker on the processor of the thread that woke it though another stands
  // idle, and leave it waiting there until that thread sleeps: then the bands are drawn one after the
  // other. So the workers may run anywhere the process may but on the caller's processor, set again
  // only when the caller has moved.
  void KeepWorkersOff(int cpu) {
#if defined(__linux__)
    if (cpu < 0 || cpu == workersOff_) return;
    workersOff_ = cpu;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    cpu_set_t others = allowed;
    if (CPU_ISSET(cpu, &allowed) && CPU_COUNT(&allowed) > 1) CPU_CLR(cpu, &others);
    for (std::thread& t : workers_) pthread_setaffinity_np(t.native_handle(), sizeof others, &others);
#else
    (void)cpu;
#endif
  }
  int threads_ = 1;
  int workersOff_ = -1;  // the processor the workers were last kept off
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;  // the caller's, told when the last band is drawn
  const std::function<void(int)>* job_ = nullptr;
  int count_ = 0, next_ = 0, finished_ = 0;
  bool stop_ = false;
};

namespace {

// The processors this process may run on, up to 8, or PDX_RASTER_THREADS (1 to 16) when it is set.
int DefaultRasterThreads() {
  if (const char* v = std::getenv("PDX_RASTER_THREADS")) {
    const int n = std::atoi(v);
    if (n >= 1 && n <= 16) return n;
  }
  int n = 1;
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
#else
  n = static_cast<int>(std::thread::hardware_concurrency());
#endif
  return std::clamp(n, 1, 8);
}

}  // namespace

Device::Device(Direct3D* d3d, const Guid& guid, Surface* target)
    : d3d_(d3d), guid_(guid), target_(target), threads_(DefaultRasterThreads()) {
  d3d_->AddRef();
  target_->AddRef();
  ResetStates();
}

Device::~Device() {
  FlushQueued();
  pool_.reset();
  spare_.clear();
  for (Surface*& t : textures_) SafeRelease(t);
  SafeRelease(target_);
  SafeRelease(d3d_);
}

void Device::ResetStates() {
  std::fill(std::begin(renderStates_), std::end(renderStates_), 0u);
  uint32_t* rs = renderStates_;
  rs[D3DRENDERSTATE_ZENABLE] = target_->zBuffer() ? D3DZB_TRUE : D3DZB_FALSE;
  rs[D3DRENDERSTATE_FILLMODE] = 3;
  rs[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
  rs[D3DRENDERSTATE_ZWRITEENABLE] = 1;
  rs[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
  rs[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs[D3DRENDERSTATE_TEXTUREFACTOR] = 0xFFFFFFFF;
  rs[D3DRENDERSTATE_CLIPPING] = 1;
  rs[D3DRENDERSTATE_LIGHTING] = 1;
  rs[D3DRENDERSTATE_COLORVERTEX] = 1;
  rs[D3DRENDERSTATE_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  rs[D3DRENDERSTATE_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  for (uint32_t s = 0; s < kMaxTextureStages; ++s) {
    uint32_t* ts = stageStates_[s];
    std::fill(ts, ts + kTextureStageStateCount, 0u);
    ts[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    ts[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    ts[D3DTSS_TEXCOORDINDEX] = s;
    ts[D3DTSS_ADDRESS] = ts[D3DTSS_ADDRESSU] = ts[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
    ts[D3DTSS_MAGFILTER] = D3DTFG_POINT;
    ts[D3DTSS_MINFILTER] = D3DTFN_POINT;
    ts[D3DTSS_MIPFILTER] = D3DTFP_NONE;
  }
  world_ = view_ = projection_ = Matrix{};
  viewport_ = Viewport7{0, 0, target_->width(), target_->height(), 0.0f, 1.0f};
  material_ = Material7{};
  statesChanged_ = true;
}

Result Device::GetCaps(DeviceDesc7* out) {
  if (!out) return DDERR_INVALIDPARAMS;
  return Direct3D::DescribeDevice(guid_, out) ? D3D_OK : DDERR_INVALIDOBJECT;
}

Result Device::BeginScene() {
  Machine& m = Machine::Get();
  Lock lock(m.mutex());
  if (inScene_) return D3DERR_SCENE_IN_SCENE;
  if (target_->lost()) return DDERR_SURFACELOST;
  if (Result r = m.ScriptedFailure(Op::BeginScene); Failed(r)) return r;
  inScene_ = true;
  return D3D_OK;
}

Result Device::EndScene() {
  Machine& m = Machine::Get();
  Lock lock(m.mutex());
  FlushQueued();
  if (!inScene_) return D3DERR_SCENE_NOT_IN_SCENE;
  inScene_ = false;
  lastScene_.swap(thisScene_);
  // Records kept for no one but the scene lists (over the budget) are spared when the lists let go.
  for (std::shared_ptr<Processed>& w : thisScene_)
    if (w->accounted == 0) SpareProcessed(std::move(w));
  thisScene_.clear();
  nextInLast_ = 0;
  if (++scenes_ % kProcessedScenes == 0) ForgetUnusedProcessed();
  if (Result r = m.ScriptedFailure(Op::EndScene); Failed(r)) return r;
  if (target_->lost()) return DDERR_SURFACELOST;
  return D3D_OK;
}

Result Device::Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z, uint32_t) {
  Machine& m = Machine::Get();
  Lock lock(m.mutex());
  if (count && !rects) return DDERR_INVALIDPARAMS;
  FlushQueued();
  if (target_->lost()) return DDERR_SURFACELOST;
  if (Result r = m.ScriptedFailure(Op::Clear); Failed(r)) return r;
  const Rect vp{static_cast<int32_t>(viewport_.X), static_cast<int32_t>(viewport_.Y),
                static_cast<int32_t>(viewport_.X + viewport_.Width),
                static_cast<int32_t>(viewport_.Y + viewport_.Height)};
  Surface* zs = target_->zBuffer();
  const PixelCodec& codec = target_->codec();
  const uint32_t raw = codec.Pack(color);
  // A depth buffer that still holds nothing but this value is not filled again (2-D frames clear it
  // every frame and never use it).
  if ((flags & D3DCLEAR_ZBUFFER) && zs && !zs->lost() && count == 0 && zs->storeId() == zCleared_.store &&
      zs->contentVersion() == zCleared_.version && z == zCleared_.value && vp == zs->Whole())
    flags &= ~D3DCLEAR_ZBUFFER;
  for (uint32_t i = 0; i < std::max(count, 1u); ++i) {
    Rect r = vp;
    if (count) {
      r.left = std::max(r.left, rects[i].left);
      r.top = std::max(r.top, rects[i].top);
      r.right = std::min(r.right, rects[i].right);
      r.bottom = std::min(r.bottom, rects[i].bottom);
    }
    if (r.Empty()) continue;
    if (flags & D3DCLEAR_TARGET) target_->NoteChange(r);
    if ((flags & D3DCLEAR_ZBUFFER) && zs && !zs->lost()) {
      zs->NoteChange(r);
      if (count == 0 && r == zs->Whole()) zCleared_ = ZCleared{zs->storeId(), zs->contentVersion(), z};
    }
    for (int32_t y = r.top; y < r.bottom; ++y) {
      if (flags & D3DCLEAR_TARGET) {
        uint8_t* row = target_->bits() + static_cast<ptrdiff_t>(y) * target_->pitch();
        for (int32_t x = r.left; x < r.right; ++x) codec.Write(row + x * codec.bytes, raw);
      }
      if ((flags & D3DCLEAR_ZBUFFER) && zs && !zs->lost()) {
        float* zrow = reinterpret_cast<float*>(zs->bits() + static_cast<ptrdiff_t>(y) * zs->pitch());
        std::fill(zrow + r.left, zrow + r.right, z);
      }
    }
  }
  return D3D_OK;
}

Result Device::GetRenderTarget(Surface** out) {
  Lock lock(Machine::Get().mutex());
  FlushQueued();
  if (!out) return DDERR_INVALIDPARAMS;
  target_->AddRef();
  *out = target_;
  return D3D_OK;
}

Result Device::SetRenderTarget(Surface* target, uint32_t) {
  Machine& m = Machine::Get();
  Lock lock(m.mutex());
  if (!target || !(target->caps() & DDSCAPS_3DDEVICE) || (target->format().flags & DDPF_ZBUFFER))
    return DDERR_INVALIDPARAMS;
  if (Result r = m.ScriptedFailure(Op::SetRenderTarget); Failed(r)) return r;
  FlushQueued();
  target->AddRef();
  SafeRelease(target_);
  target_ = target;
  viewport_ = Viewport7{0, 0, target_->width(), target_->height(), 0.0f, 1.0f};
  statesChanged_ = true;
  return D3D_OK;
}

Result Device::SetViewport(const Viewport7* vp) {
  Machine& m = Machine::Get();
  Lock lock(m.mutex());
  if (!vp) return DDERR_INVALIDPARAMS;
  if (Result r = m.ScriptedFailure(Op::SetViewport); Failed(r)) return r;
  const uint64_t right = uint64_t(vp->X) + vp->Width, bottom = uint64_t(vp->Y) + vp->Height;
  if (right > target_->width() || bottom > target_->height()) return DDERR_INVALIDPARAMS;
  if (!(vp->MinZ >= 0.0f && vp->MaxZ <= 1.0f && vp->MinZ <= vp->MaxZ)) return DDERR_INVALIDPARAMS;
  viewport_ = *vp;
  statesChanged_ = true;
  return D3D_OK;
}

Result Device::GetViewport(Viewport7* out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = viewport_;
  return D3D_OK;
}

Result Device::SetTransform(uint32_t state, const Matrix* matrix) {
  Lock lock(Machine::Get().mutex());
  if (!matrix) return DDERR_INVALIDPARAMS;
  switch (state) {
    case D3DTRANSFORMSTATE_WORLD:
      world_ = *matrix;
      return D3D_OK;
    case D3DTRANSFORMSTATE_VIEW:
      view_ = *matrix;
      return D3D_OK;
    case D3DTRANSFORMSTATE_PROJECTION:
      projection_ = *matrix;
      return D3D_OK;
    default:
      return DDERR_INVALIDPARAMS;
  }
}

Result Device::GetTransform(uint32_t state, Matrix* out) {
  if (!out) return DDERR_INVALIDPARAMS;
  switch (state) {
    case D3DTRANSFORMSTATE_WORLD:
      *out = world_;
      return D3D_OK;
    case D3DTRANSFORMSTATE_VIEW:
      *out = view_;
      return D3D_OK;
    case D3DTRANSFORMSTATE_PROJECTION:
      *out = projection_;
      return D3D_OK;
    default:
      return DDERR_INVALIDPARAMS;
  }
}

Result Device::SetRenderState(uint32_t state, uint32_t value) {
  Lock lock(Machine::Get().mutex());
  if (state == 0 || state >= kRenderStateCount) return DDERR_INVALIDPARAMS;
  // Setting a state to what it is changes nothing: callers that set states before every call do not
  // make each call read them all again.
  statesChanged_ = statesChanged_ || renderStates_[state] != value;
  renderStates_[state] = value;
  return D3D_OK;
}

Result Device::GetRenderState(uint32_t state, uint32_t* out) {
  if (!out || state == 0 || state >= kRenderStateCount) return DDERR_INVALIDPARAMS;
  *out = renderStates_[state];
  return D3D_OK;
}

Result Device::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  Lock lock(Machine::Get().mutex());
  if (stage >= kMaxTextureStages || type == 0 || type >= kTextureStageStateCount) return DDERR_INVALIDPARAMS;
  statesChanged_ = statesChanged_ || stageStates_[stage][type] != value || type == D3DTSS_ADDRESS;
  stageStates_[stage][type] = value;
  if (type == D3DTSS_ADDRESS) stageStates_[stage][D3DTSS_ADDRESSU] = stageStates_[stage][D3DTSS_ADDRESSV] = value;
  return D3D_OK;
}

Result Device::GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* out) {
  if (!out || stage >= kMaxTextureStages || type == 0 || type >= kTextureStageStateCount) return DDERR_INVALIDPARAMS;
  *out = stageStates_[stage][type];
  return D3D_OK;
}

Result Device::SetTexture(uint32_t stage, Surface* texture) {
  Machine& m = Machine::Get();
  Lock lock(m.mutex());
  if (stage >= kMaxTextureStages) return DDERR_INVALIDPARAMS;
  if (texture && (!(texture->caps() & DDSCAPS_TEXTURE) || (texture->format().flags & DDPF_ZBUFFER)))
    return DDERR_INVALIDPARAMS;
  if (Result r = m.ScriptedFailure(Op::SetTexture); Failed(r)) return r;
  if (texture) texture->AddRef();
  statesChanged_ = statesChanged_ || textures_[stage] != texture;
  // A texture queued draws still read is kept until they have run.
  if (textures_[stage] && textures_[stage] != texture && Uses(textures_[stage]))
    retained_.push_back(textures_[stage]);
  else
    SafeRelease(textures_[stage]);
  textures_[stage] = texture;
  return D3D_OK;
}

Result Device::GetTexture(uint32_t stage, Surface** out) {
  Lock lock(Machine::Get().mutex());
  if (!out || stage >= kMaxTextureStages) return DDERR_INVALIDPARAMS;
  *out = textures_[stage];
  if (*out) (*out)->AddRef();
  return D3D_OK;
}

Result Device::SetMaterial(const Material7* material) {
  if (!material) return DDERR_INVALIDPARAMS;
  Lock lock(Machine::Get().mutex());
  material_ = *material;
  return D3D_OK;
}

Result Device::GetMaterial(Material7* out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = material_;
  return D3D_OK;
}

Result Device::EnumTextureFormats(Result (*callback)(PixelFormat*, void*), void* context) {
  return d3d_->EnumTextureFormats(guid_, callback, context);
}

void Device::SetRasterThreads(int threads) {
  Lock lock(Machine::Get().mutex());
  FlushQueued();
  threads_ = std::clamp(threads, 1, 16);
  pool_.reset();  // made again when a flush has work for more than one thread
}

void Device::SetBandedTiles(size_t atLeast, size_t perBand) {
  Lock lock(Machine::Get().mutex());
  FlushQueued();
  minBandTiles_ = std::max<size_t>(1, perBand);
  minBandedTiles_ = std::max(atLeast, minBandTiles_);
}

void Device::SetCallsChangeEveryFrame(bool changing) {
  Lock lock(Machine::Get().mutex());
  callsChange_ = changing;
}

void Device::SetFrameCache(bool on) {
  Lock lock(Machine::Get().mutex());
  FlushQueued();
  frameCache_ = on;
  caches_.clear();
  processed_.clear();
  processedBytes_ = 0;
  lastScene_.clear();
  thisScene_.clear();
  spareProcessed_.clear();
  spareLarge_.clear();
  spareBytes_ = 0;
  nextInLast_ = 0;
}

bool Device::Uses(const Surface* surface) const {
  return std::find(queuedSurfaces_.begin(), queuedSurfaces_.end(), surface) != queuedSurfaces_.end();
}

std::unique_ptr<Device::Batch> Device::NewBatch() {
  if (spare_.empty()) return std::make_unique<Batch>();
  std::unique_ptr<Batch> b = std::move(spare_.back());
  spare_.pop_back();
  // The next call's batch is brought in while the caller makes that call: a frame's batches were
  // last written a frame ago, and each call fills in its states, texture and target.
  if (!spare_.empty()) {
    const Batch& next = *spare_.back();
    for (const void* part : {static_cast<const void*>(&next.st), static_cast<const void*>(&next.texture.levels[0]),
                             static_cast<const void*>(&next.texture.uniform), static_cast<const void*>(&next.target)})
      for (int line = 0; line < 4; ++line) __builtin_prefetch(static_cast<const char*>(part) + 64 * line, 1);
  }
  return b;
}

void Device::Recycle(std::unique_ptr<Batch> batch) {
  batch->Clear();
  spare_.push_back(std::move(batch));
}

namespace {

// Whether any tile of the rectangle is let through by the mask.
bool MaskReaches(const raster::TileMask& mask, const Rect& r) {
  for (int ty = r.top >> mask.shift; ty <= (r.bottom - 1) >> mask.shift; ++ty) {
    if (!mask.rowAny[ty]) continue;
    for (int tx = r.left >> mask.shift; tx <= (r.right - 1) >> mask.shift; ++tx)
      if (mask.tiles[static_cast<size_t>(ty) * mask.cols + tx]) return true;
  }
  return false;
}

}  // namespace

void Device::RunBands(int count, const std::function<void(int)>& job) {
  lastFlush_.bands = static_cast<uint32_t>(std::max(count, 0));
  if (count > 1 && threads_ > 1) {
    if (!pool_) {
      pool_ = std::make_unique<RasterPool>(threads_);
      if (pool_->threads() < threads_) {
        Machine::Get().Notice("pdx: " + std::to_string(pool_->threads() - 1) + " of " + std::to_string(threads_ - 1) +
                              " raster threads could be started; drawing goes on with those");
        threads_ = pool_->threads();
      }
    }
    if (pool_->threads() > 1) {
      pool_->Run(count, job);
      return;
    }
  }
  for (int i = 0; i < count; ++i) job(i);
}

void Device::NoteBatchReach(const Batches& batches) {
  batchReach_.resize(batches.size());
  for (size_t i = 0; i < batches.size(); ++i)
    batchReach_[i] = Intersect(batches[i]->st.scissor, batches[i]->work->bounds);
}

void Device::DrawBand(const Batches& batches, size_t from, size_t to, const Rect& area, const raster::TileMask* mask) {
  raster::State st;
  for (size_t bi = from; bi < to; ++bi) {
    // Every band looks at every batch: where each reaches is read from one short array, not from the
    // batch and its record, which another thread made and which would be fetched from its cache.
    const Rect reached = Intersect(batchReach_[bi], area);
    if (reached.Empty()) continue;
    // A batch whose rectangle in the band holds none of the tiles drawn is passed over whole: the band's
    // few rows of the mask, which every band reads, rather than the batch's own list of tiles.
    if (mask && !MaskReaches(*mask, reached)) continue;
    const auto& b = batches[bi];
    const Processed& w = *b->work;
    st = b->st;
    st.limit = area;
    st.mask = mask;
    st.texture = b->textured ? &b->texture : nullptr;
    const size_t count = w.prims.size();
    const Rect* reach = w.reach.data();
    // Of the primitives in the band: most of a batch's lie in other bands, which their rows tell at once,
    // and those over none of the tiles drawn are not set up at all.
    auto inBand = [&](size_t i) {
      if (reach[i].top >= area.bottom || reach[i].bottom <= area.top) return false;
      const Rect r = Intersect(reach[i], area);
      return !r.Empty() && (!mask || MaskReaches(*mask, r));
    };
    auto nextInBand = [&](size_t from) {
      while (from < count && !inBand(from)) ++from;
      return from;
    };
    size_t i = nextInBand(0);
    while (i < count) {
      // The next one to draw is found, and its vertices fetched, while this one is drawn.
      const size_t next = nextInBand(i + 1);
      if (next < count) {
        const char* at = reinterpret_cast<const char*>(&w.prims[next]);
        __builtin_prefetch(at);
        __builtin_prefetch(at + 64);
      }
      if (w.prims[i].kind == 3 && next < count && w.prims[next].kind == 3) {
        // Two triangles in a row are most often a quad's halves, whose rows are shaded once.
        raster::DrawTrianglePair(st, b->target, w.prims[i].v, w.prims[next].v);
        i = nextInBand(next + 1);
        continue;
      }
      raster::DrawPrimitive(st, b->target, w.prims[i].kind, w.prims[i].v);
      i = next;
    }
  }
}

Device::TileCache& Device::CacheFor(Surface* target) {
  const uint64_t now = ++cacheUses_;
  for (auto& c : caches_) {
    if (c->store == target->storeId() && c->width == target->width() && c->height == target->height()) {
      c->used = now;
      return *c;
    }
  }
  // A flip chain alternates two stores; a third one takes the place of the one least recently used.
  if (caches_.size() < 2) caches_.push_back(std::make_unique<TileCache>());
  auto oldest = std::min_element(caches_.begin(), caches_.end(), [](auto& a, auto& b) { return a->used < b->used; });
  (*oldest)->Reset(target);
  (*oldest)->used = now;
  return **oldest;
}

void Device::FlushQueued() {
  if (queue_.empty()) return;
  Batches batches;
  batches.swap(queue_);
  queuedSurfaces_.clear();
  Machine::Get().ClearPending(this);
  Resolve(batches);
  for (auto& b : batches) Recycle(std::move(b));
  for (Surface* s : retained_) s->Release();
  retained_.clear();
}

bool Device::Cacheable(const Batches& batches) const {
  if (!frameCache_ || target_->lost()) return false;
  // Tiles keep no depth, so frames that use it are drawn whole.
  return std::none_of(batches.begin(), batches.end(),
                      [&](const auto& b) { return b->depth || b->target.bits != target_->bits(); });
}

void Device::Resolve(const Batches& batches) {
  lastFlush_ = FlushStats{};
  lastFlush_.batches = static_cast<uint32_t>(batches.size());
  if (!Cacheable(batches)) {
    DrawEverything(batches);
    return;
  }
  Surface* target = target_;
  TileCache& cache = CacheFor(target);
  cache.ForgetWritesOfOthers(*target, this);
  lastFlush_.cached = true;
  lastFlush_.tiles = static_cast<uint32_t>(cache.tiles());
  // The draws in order decide every tile's key (a draw's key holds its primitives and scissor, which
  // decide the tiles it reaches): the same draws find the same tiles kept.
  Hasher draws;
  for (const auto& b : batches) draws.Add(b->key);
  draws.Add(batches.size());
  if (cache.KnownClean(draws.h)) {
    // Every tile is kept, without a look at any.
  } else if (size_t unchanged = 0; DrawnWhole(batches, cache, &unchanged)) {
    RedrawWhole(batches, cache, unchanged);
  } else {
    // After a flush drawn whole every draw counts as changed, and no tile begins from what is under: what
    // that flush found of it holds.
    const bool changesKnown = cache.keysMade;
    TileKeys(batches, cache);
    const TileGroup stale = StaleTiles(cache, cache.keys);
    bool clean = true;
    if (!stale.tiles.empty()) {
      RedrawTiles(batches, stale, cache.keys, cache);
      ++cache.generation;
      lastFlush_.tilesDrawn = static_cast<uint32_t>(stale.tiles.size());
      // Clean when every tile drawn is known to stay as it is now.
      for (uint32_t t : stale.tiles) clean = clean && cache.known[t];
    }
    cache.lastDrawn = static_cast<uint32_t>(stale.tiles.size());
    if (changesKnown) cache.lastUnder = lastFlush_.tilesFromUnder + lastFlush_.tilesKeepingUnder;
    if (clean) cache.NoteClean(draws.h);
  }
  cache.mark = target->damage().Mark();
  tilesSeen_ += lastFlush_.tiles;
  tilesDrawn_ += lastFlush_.tilesDrawn;
}

void Device::DrawEverything(const Batches& batches) {
  // Nothing is known of the pixels afterwards.
  Surface* target = target_;
  int height = 0;
  for (const auto& b : batches) height = std::max(height, b->target.height);
  // Bands of whole tile rows, a few a thread so that one heavy band does not hold up the rest; a small
  // target is drawn on the calling thread alone.
  const int tileRows = (height + kTile - 1) / kTile;
  const int bands = threads_ == 1 || height * static_cast<int>(target->width()) < kMinBandedPixels
                        ? 1
                        : std::clamp(threads_ * kBandsPerThread, 1, std::max(1, tileRows));
  NoteBatchReach(batches);
  const std::function<void(int)> job = [&](int i) {
    constexpr int32_t kAll = raster::State::kUnlimited;
    const int32_t top = i == 0 ? -kAll : tileRows * i / bands * kTile;
    const int32_t bottom = i + 1 == bands ? kAll : tileRows * (i + 1) / bands * kTile;
    DrawBand(batches, 0, batches.size(), Rect{-kAll, top, kAll, bottom}, nullptr);
  };
  RunBands(bands, job);
  const uint64_t all = ((target->width() + kTile - 1) / kTile) * ((target->height() + kTile - 1) / kTile);
  tilesSeen_ += all;
  tilesDrawn_ += all;
  if (Surface* zs = target->zBuffer()) zs->NoteChange(zs->Whole(), this);
  for (auto& c : caches_)
    if (c->store == target->storeId()) c->ForgetAll();
  target->NoteChange(target->Whole(), this);
}

Device::DrawChanges Device::ChangedDraws(const Batches& batches, const TileCache& cache,
                                         std::vector<uint8_t>* differs) const {
  const size_t n = cache.keyedDraws.size(), m = batches.size();
  auto same = [&](size_t i, size_t j) {
    const TileCache::DrawRef& d = cache.keyedDraws[i];
    const Batch& b = *batches[j];
    return d.work == b.work && d.key == b.key && d.scissor == b.st.scissor;
  };
  DrawChanges c;
  size_t& head = c.head;
  size_t& tail = c.tail;
  while (head < n && head < m && same(head, head)) ++head;
  while (tail < n - head && tail < m - head && same(n - 1 - tail, m - 1 - tail)) ++tail;
  if (n == m) {
    if (differs) differs->assign(n, 0);
    for (size_t i = head; i < n - tail; ++i) {
      const bool d = !same(i, i);
      c.count += d;
      if (differs) (*differs)[i] = d;
    }
  } else {
    c.count = (n - head - tail) + (m - head - tail);
  }
  return c;
}

bool Device::DrawnWhole(const Batches& batches, const TileCache& cache, size_t* unchanged) const {
  if (threads_ == 1 || cache.width * cache.height < static_cast<uint32_t>(kMinBandedPixels)) return false;
  // Drawn whole, a flush keys its tiles in its bands rather than before them, but draws every tile its
  // draws reach from the start: that pays only where drawing tile by tile finds next to nothing to spare,
  // nearly every tile drawn again and hardly any begun from the pixels under its changed draws or
  // keeping them. (A picture fading in over one that stands still begins most of its tiles from the
  // pixels of that one.)
  if (cache.keyedDraws.empty() || cache.lastDrawn * 8 < cache.tiles() * 7 || cache.lastUnder * 8 > cache.lastDrawn)
    return false;
  const DrawChanges c = ChangedDraws(batches, cache, nullptr);
  *unchanged = c.head;
  return c.count * 2 > batches.size();
}

void Device::TileKeys(const Batches& batches, TileCache& cache) {
  FlushKeys& out = cache.keys;
  const size_t n = cache.keyedDraws.size(), m = batches.size();
  // A tile's key is made from the draws reaching it, in order. Against the last keyed flush: the draws
  // both begin with and end with are the same draws (the same record, key and scissor: the same tiles
  // reached); of those between, when the two have as many, each differs from the one at its place or
  // not. A tile that no draw which differs reaches, before or now, has the same draws in the same order:
  // its key is as it was.
  size_t head = 0, tail = 0, count = m;
  std::vector<uint8_t>& differs = differsScratch_;
  differs.clear();
  if (cache.keysMade) {
    const DrawChanges c = ChangedDraws(batches, cache, &differs);
    head = c.head;
    tail = c.tail;
    count = c.count;
  }
  // Whether the draw differs from the last keyed flush's, as far as that tells.
  auto changed = [&](size_t i) {
    if (!cache.keysMade) return true;
    if (i < head || i >= m - tail) return false;
    return n != m || differs[i] != 0;
  };
  // Past a share of the draws, making every key again costs less than finding which.
  const bool whole = !cache.keysMade || out.key.size() != cache.tiles() || count * 4 > m + 16;
  if (whole) {
    out.key.assign(cache.tiles(), 0);
    out.reached.assign(cache.tiles(), 0);
  }
  out.listedBy.assign(cache.tiles(), -1);
  std::vector<uint8_t>& redo = redoScratch_;
  Rect area{0, 0, 0, 0};  // in tiles: what holds every tile made again
  if (!whole) {
    redo.assign(cache.tiles(), 0);
    auto mark = [&](const Rect& bounds, const Rect& scissor) {
      const Rect r = Intersect(Intersect(bounds, scissor), cache.Whole());
      if (r.Empty()) return;
      const Rect t{r.left / kTile, r.top / kTile, (r.right - 1) / kTile + 1, (r.bottom - 1) / kTile + 1};
      for (int32_t ty = t.top; ty < t.bottom; ++ty)
        std::fill_n(redo.begin() + static_cast<size_t>(ty) * cache.cols + t.left, t.right - t.left, uint8_t{1});
      area = area.Empty() ? t
                          : Rect{std::min(area.left, t.left), std::min(area.top, t.top), std::max(area.right, t.right),
                                 std::max(area.bottom, t.bottom)};
    };
    for (size_t i = head; i < n - tail; ++i)
      if (n != m || differs[i]) mark(cache.keyedDraws[i].work->bounds, cache.keyedDraws[i].scissor);
    for (size_t j = head; j < m - tail; ++j)
      if (n != m || differs[j]) mark(batches[j]->work->bounds, batches[j]->st.scissor);
    for (size_t t = 0; t < redo.size(); ++t)
      if (redo[t]) {
        out.key[t] = 0;
        out.reached[t] = 0;
      }
  }
  // Of each tile made here, the key of the draws reaching it before the first changed one that does.
  constexpr uint32_t kNotYet = ~0u;
  out.under.resize(cache.tiles());
  out.underAt.assign(cache.tiles(), kNotYet);
  out.underKnown.assign(cache.tiles(), 0);
  for (size_t t = 0; t < cache.tiles(); ++t)
    if (whole || redo[t]) out.underKnown[t] = 1;
  const Rect areaPixels{area.left * kTile, area.top * kTile, area.right * kTile, area.bottom * kTile};
  for (size_t i = 0; i < m; ++i) {
    const Batch& b = *batches[i];
    // A draw over none of the tiles made again is passed over.
    if (!whole && Intersect(Intersect(b.work->bounds, b.st.scissor), areaPixels).Empty()) continue;
    const bool differing = changed(i);
    for (uint32_t t : b.work->TilesIn(cache, b.st.scissor, out.listedBy, static_cast<int32_t>(i))) {
      if (!whole && !redo[t]) continue;
      if (differing && out.underAt[t] == kNotYet) {
        out.under[t] = out.key[t];
        out.underAt[t] = static_cast<uint32_t>(i);
      }
      Hasher h;
      h.Add(out.key[t]);
      h.Add(b.key);
      out.key[t] = h.h;
      out.reached[t] = 1;
    }
  }
  for (size_t t = 0; t < cache.tiles(); ++t)
    if (out.underKnown[t] && out.underAt[t] == kNotYet) {
      out.under[t] = out.key[t];
      out.underAt[t] = static_cast<uint32_t>(m);
    }
  cache.NoteKeyedDraws(batches, true);
}

Device::TileGroup Device::GroupOf(const TileCache& cache, const std::vector<uint32_t>& tiles) {
  TileGroup g;
  g.cols = cache.cols;
  g.rows = cache.rows;
  g.in.assign(cache.tiles(), 0);
  g.rowAny.assign(static_cast<size_t>(g.rows), 0);
  g.runStart.assign(static_cast<size_t>(g.rows) + 1, 0);
  g.tiles = tiles;
  Rect area{g.cols * kTile, g.rows * kTile, 0, 0};
  for (uint32_t t : tiles) {
    const int tx = static_cast<int>(t % static_cast<uint32_t>(g.cols)),
              ty = static_cast<int>(t / static_cast<uint32_t>(g.cols));
    g.in[t] = 1;
    area = Rect{std::min(area.left, tx * kTile), std::min(area.top, ty * kTile), std::max(area.right, (tx + 1) * kTile),
                std::max(area.bottom, (ty + 1) * kTile)};
  }
  if (!tiles.empty()) g.MakeRuns(area.top / kTile, area.bottom / kTile);
  g.area = Intersect(area, cache.Whole());
  return g;
}

Device::TileGroup Device::StaleTiles(const TileCache& cache, const FlushKeys& keys) const {
  std::vector<uint32_t> tiles;
  for (size_t t = 0; t < cache.tiles(); ++t) {
    // A tile no draw of the flush reaches is left as it is, and so is what is known of it: a frame
    // split in flushes (or a flush over a few tiles) must not make the others' tiles look new.
    if (!keys.reached[t] || cache.Keeps(t, keys.key[t])) continue;
    tiles.push_back(static_cast<uint32_t>(t));
  }
  return GroupOf(cache, tiles);
}

void Device::HidingDraws(const Batches& batches, const TileGroup& group, const TileCache& cache,
                         std::vector<int32_t>& last) const {
  last.assign(cache.tiles(), -1);
  const Rect whole = cache.Whole();
  for (size_t i = 0; i < batches.size() && !group.tiles.empty(); ++i) {
    const Batch& b = *batches[i];
    if (!b.MayHide()) continue;
    if (Intersect(Intersect(b.st.scissor, b.work->bounds), group.area).Empty()) continue;
    for (const Processed::Cover& c : b.work->Covers()) {
      const Rect r = b.Hidden(c, whole);
      if (r.Empty()) continue;
      const Rect inside = cache.TilesInside(r);
      for (int ty = inside.top; ty < inside.bottom; ++ty) {
        if (!group.rowAny[static_cast<size_t>(ty)]) continue;
        for (int tx = inside.left; tx < inside.right; ++tx) {
          const size_t t = static_cast<size_t>(ty) * cache.cols + tx;
          if (group.in[t]) last[t] = static_cast<int32_t>(i);
        }
      }
    }
  }
}

namespace {

// Changes of tiles noted run by run of neighbouring tiles in a row, so that far-apart changes stay apart
// (the flip compares what they note, and a particle at either end of a row would have it all compared).
class TileChanges {
 public:
  TileChanges(Surface* target, const void* origin) : target_(target), origin_(origin) {}
  ~TileChanges() {
    if (!run_.Empty()) target_->NoteChange(run_, origin_);
  }
  // Tiles come row by row, left to right.
  void Add(const Rect& tile) {
    if (!run_.Empty() && (run_.top != tile.top || run_.right != tile.left)) {
      target_->NoteChange(run_, origin_);
      run_ = Rect{0, 0, 0, 0};
    }
    run_ = run_.Empty() ? tile : Rect{run_.left, tile.top, tile.right, tile.bottom};
  }

 private:
  Surface* target_;
  const void* origin_;
  Rect run_{0, 0, 0, 0};
};

}  // namespace

void Device::RedrawTiles(const Batches& batches, const TileGroup& group, const FlushKeys& keys, TileCache& cache) {
  Surface* target = target_;
  const size_t bytes = target->codec().bytes;
  const size_t tileBytes = static_cast<size_t>(kTile) * kTile * bytes;
  auto row = [&](int32_t y, const Rect& r) {
    return target->bits() + static_cast<ptrdiff_t>(y) * target->pitch() + r.left * bytes;
  };
  const size_t count = group.tiles.size();
  const size_t m = batches.size();
  // A tile is drawn from the last draw that hides all of it. Where the draws reaching it before its first
  // changed draw are those that left the pixels kept under them (and one of them hid it), it begins from
  // those pixels there; where one of them hides it, the pixels they leave are kept for the next time.
  std::vector<int32_t>& hiding = hidingScratch_;
  HidingDraws(batches, group, cache, hiding);
  enum : uint8_t { kDraw = 0, kKeepUnder = 1, kFromUnder = 2 };
  // Of each tile drawn: as it was, changed, or made whole by its draws (and perhaps changed).
  enum : uint8_t { kChanged = 0, kSame = 1, kMadeWhole = 2 };
  std::vector<uint8_t>& mode = tileModeScratch_;
  mode.assign(count, kDraw);
  const bool underMade = keys.underKnown.size() == cache.tiles();
  size_t fromUnder = 0, keepUnder = 0;
  for (size_t i = 0; i < count && underMade; ++i) {
    const uint32_t t = group.tiles[i];
    if (!keys.underKnown[t] || keys.underAt[t] == 0) continue;
    if (cache.underKnown[t] && cache.underKey[t] == keys.under[t]) {
      mode[i] = kFromUnder;
      ++fromUnder;
    } else if (hiding[t] >= 0 && static_cast<uint32_t>(hiding[t]) < keys.underAt[t]) {
      mode[i] = kKeepUnder;
      ++keepUnder;
    }
  }
  if (keepUnder) cache.underPixels.Grow(cache.tiles() * tileBytes);
  lastFlush_.tilesFromUnder = static_cast<uint32_t>(fromUnder);
  lastFlush_.tilesKeepingUnder = static_cast<uint32_t>(keepUnder);
  // Bands of whole tile rows with about the same number of tiles to draw; a few tiles are drawn on the
  // calling thread alone.
  struct Band {
    size_t first, end;  // of group.tiles
    int32_t top, bottom;
  };
  std::vector<Band> bands;
  const size_t wanted = threads_ == 1 || count < minBandedTiles_
                            ? 1
                            : std::min(static_cast<size_t>(threads_) * kBandsPerThread, count / minBandTiles_);
  // The bands' shares of the tiles shrink from the first to the last, so that at the end the threads
  // still drawing (and any woken late) share small bands rather than wait for one large one. A band ends
  // at the end of the row nearest its share: bands of rows only partly drawn would otherwise take up to
  // a row more, and the frame waits for its longest band.
  const auto rowOf = [&](size_t i) { return group.tiles[i] / static_cast<uint32_t>(group.cols); };
  std::vector<size_t>& rowStarts = rowStartScratch_;
  rowStarts.clear();
  for (size_t i = 0; i < count; ++i)
    if (i == 0 || rowOf(i) != rowOf(i - 1)) rowStarts.push_back(i);
  rowStarts.push_back(count);
  const size_t last = rowStarts.size() - 1;
  for (size_t k = 1, from = 0; k <= wanted && from < last; ++k) {
    // The first k of n bands take 1 - (1 - k/n)^1.5 of the tiles: the first band about 1.5/n of them.
    const double left = 1.0 - static_cast<double>(k) / static_cast<double>(wanted);
    const size_t share = static_cast<size_t>(static_cast<double>(count) * (1.0 - left * std::sqrt(left)));
    size_t to = from + 1;
    if (k == wanted) to = last;
    while (to < last && rowStarts[to] < share &&
           (rowStarts[to + 1] <= share || rowStarts[to + 1] - share < share - rowStarts[to]))
      ++to;
    const size_t first = rowStarts[from], end = rowStarts[to];
    bands.push_back(
        Band{first, end, static_cast<int32_t>(rowOf(first)) * kTile, static_cast<int32_t>(rowOf(end - 1) + 1) * kTile});
    from = to;
  }
  saveScratch_.Grow(count * tileBytes);
  sameScratch_.assign(count, 0);
  // Whether the pixels before are kept to learn if drawing leaves the tile as it was: only where its
  // draws are those that made its pixels (a tile others wrote, or one its draws changed the last time).
  // Under other draws it all but always changes, and if it happens not to, the next flush with these
  // draws learns it: a tile a draw hides is what its draws make of it, whatever it held.
  const auto compared = [&](uint32_t t) { return hiding[t] < 0 && cache.key[t] == keys.key[t]; };
  NoteBatchReach(batches);
  const raster::TileMask mask = group.Mask();
  auto copyTile = [&](const Rect& r, uint8_t* kept, bool intoTile) {
    const size_t rowBytes = static_cast<size_t>(r.Width()) * bytes;
    for (int32_t y = r.top; y < r.bottom; ++y) {
      uint8_t* px = row(y, r);
      uint8_t* k = kept + (y - r.top) * rowBytes;
      if (intoTile)
        std::memcpy(px, k, rowBytes);
      else
        std::memcpy(k, px, rowBytes);
    }
  };
  const std::function<void(int)> job = [&](int bi) {
    const Band& band = bands[static_cast<size_t>(bi)];
    const Rect area = Intersect(group.area, Rect{group.area.left, band.top, group.area.right, band.bottom});
    // Where each tile's drawing begins, and what is kept or taken from under its changed draws.
    struct Step {
      size_t at;     // before this draw
      size_t i;      // of group.tiles
      uint8_t what;  // 0 let the tile through, 1 keep what is under, 2 begin from what is under
    };
    std::vector<Step> steps;
    size_t first = m;
    for (size_t i = band.first; i < band.end; ++i) {
      const uint32_t t = group.tiles[i];
      // The pixels before, to learn which tiles drawing leaves as they were; a tile that a draw hides is
      // what its draws make of it, whatever it held, and drawing them once more leaves it so.
      if (compared(t)) copyTile(cache.TileRect(t), saveScratch_.data() + i * tileBytes, false);
      const size_t from = hiding[t] >= 0 ? static_cast<size_t>(hiding[t]) : 0;
      if (mode[i] == kFromUnder && from <= keys.underAt[t]) {
        steps.push_back(Step{keys.underAt[t], i, 2});
        first = std::min<size_t>(first, keys.underAt[t]);
        continue;
      }
      steps.push_back(Step{from, i, 0});
      if (mode[i] == kKeepUnder) steps.push_back(Step{keys.underAt[t], i, 1});
      first = std::min(first, from);
    }
    const bool plain = fromUnder == 0 && keepUnder == 0;
    if (plain) {
      // Every tile from the band's earliest draw that hides one.
      DrawBand(batches, first, m, area, &mask);
    } else {
      std::sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.at < b.at; });
      // The band's own mask, whose tiles are let through one after another as the pass over the draws
      // reaches them.
      TileGroup own = GroupOf(cache, {});
      raster::TileMask ownMask = own.Mask();
      size_t at = first;
      bool any = false;
      for (size_t k = 0; k < steps.size();) {
        const size_t next = steps[k].at;
        if (any && at < next) DrawBand(batches, at, next, area, &ownMask);
        at = next;
        for (; k < steps.size() && steps[k].at == next; ++k) {
          const uint32_t t = group.tiles[steps[k].i];
          uint8_t* under = cache.underPixels.data() + t * tileBytes;
          if (steps[k].what == 1) {
            copyTile(cache.TileRect(t), under, false);
            cache.underKey[t] = keys.under[t];
            cache.underKnown[t] = 1;
            continue;
          }
          if (steps[k].what == 2) copyTile(cache.TileRect(t), under, true);
          own.in[t] = 1;
          any = true;
        }
        own.MakeRuns(band.top / kTile, band.bottom / kTile);
        ownMask = own.Mask();
      }
      if (any && at < m) DrawBand(batches, at, m, area, &ownMask);
    }
    for (size_t i = band.first; i < band.end; ++i) {
      if (hiding[group.tiles[i]] >= 0) {
        sameScratch_[i] = kMadeWhole;
        continue;
      }
      if (!compared(group.tiles[i])) {
        sameScratch_[i] = kChanged;
        continue;
      }
      const Rect r = cache.TileRect(group.tiles[i]);
      const size_t rowBytes = static_cast<size_t>(r.Width()) * bytes;
      bool same = true;
      for (int32_t y = r.top; y < r.bottom && same; ++y)
        same = std::memcmp(saveScratch_.data() + i * tileBytes + (y - r.top) * rowBytes, row(y, r), rowBytes) == 0;
      sameScratch_[i] = same ? kSame : kChanged;
    }
  };
  RunBands(static_cast<int>(bands.size()), job);
  TileChanges changes(target, this);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t t = group.tiles[i];
    cache.key[t] = keys.key[t];
    cache.known[t] = sameScratch_[i] != kChanged;
    if (sameScratch_[i] != kSame) changes.Add(cache.TileRect(t));
  }
}

void Device::RedrawWhole(const Batches& batches, TileCache& cache, size_t unchanged) {
  Surface* target = target_;
  const size_t m = batches.size();
  FlushKeys& keys = cache.keys;
  keys.key.resize(cache.tiles());
  keys.reached.assign(cache.tiles(), 0);
  std::vector<int32_t>& hiding = hidingScratch_;
  hiding.assign(cache.tiles(), -1);
  // The covers of the draws that may hide are found here, once, since the bands read them at once.
  for (const auto& b : batches)
    if (b->MayHide()) b->work->Covers();
  NoteBatchReach(batches);
  const Rect whole = cache.Whole();
  // Fewer bands than a flush of tiles takes: every band walks every draw twice, and a primitive over
  // several bands is set up in each.
  const int bands = std::clamp(threads_ * kWholeBandsPerThread, 1, cache.rows);
  const std::function<void(int)> job = [&](int i) {
    const int r0 = cache.rows * i / bands, r1 = cache.rows * (i + 1) / bands;
    const Rect rows = Intersect(whole, Rect{whole.left, r0 * kTile, whole.right, r1 * kTile});
    constexpr int32_t kAll = raster::State::kUnlimited;
    DrawBand(batches, 0, m, Rect{-kAll, i == 0 ? -kAll : rows.top, kAll, i + 1 == bands ? kAll : rows.bottom}, nullptr);
    // The keys of the band's tiles, as TileKeys makes them: each draw reaching a tile, in order, once.
    thread_local std::vector<int32_t> listedBy;
    const size_t first = static_cast<size_t>(r0) * cache.cols, count = static_cast<size_t>(r1 - r0) * cache.cols;
    listedBy.assign(count, -1);
    std::fill_n(keys.key.begin() + first, count, 0);
    for (size_t bi = 0; bi < m; ++bi) {
      if (Intersect(batchReach_[bi], rows).Empty()) continue;
      const Batch& b = *batches[bi];
      const Rect within = Intersect(Intersect(b.st.scissor, whole), rows);
      for (const Rect& primReach : b.work->reach) {
        if (primReach.top >= rows.bottom || primReach.bottom <= rows.top) continue;
        const Rect r = Intersect(primReach, within);
        if (r.Empty()) continue;
        for (int ty = r.top / kTile; ty <= (r.bottom - 1) / kTile; ++ty)
          for (int tx = r.left / kTile; tx <= (r.right - 1) / kTile; ++tx) {
            const size_t t = static_cast<size_t>(ty) * cache.cols + tx;
            if (listedBy[t - first] == static_cast<int32_t>(bi)) continue;
            listedBy[t - first] = static_cast<int32_t>(bi);
            Hasher h;
            h.Add(keys.key[t]);
            h.Add(b.key);
            keys.key[t] = h.h;
            keys.reached[t] = 1;
          }
      }
      // A tile a draw hides whole is what its draws make of it, whatever it held: drawing them again
      // leaves it so.
      if (!b.MayHide()) continue;
      for (const Processed::Cover& c : b.work->covers) {
        // Rows are whole tile rows, so the tiles inside the band's part are the band's tiles inside it all.
        const Rect px = b.Hidden(c, rows);
        if (px.Empty()) continue;
        const Rect inside = cache.TilesInside(px);
        for (int ty = inside.top; ty < inside.bottom; ++ty)
          for (int tx = inside.left; tx < inside.right; ++tx)
            hiding[static_cast<size_t>(ty) * cache.cols + tx] = static_cast<int32_t>(bi);
      }
    }
  };
  RunBands(bands, job);
  uint32_t drawn = 0, under = 0;
  {
    TileChanges changes(target, this);
    for (size_t t = 0; t < cache.tiles(); ++t) {
      // A tile no draw reaches is left as it is, and so is what is known of it.
      if (!keys.reached[t]) continue;
      ++drawn;
      // Hidden by a draw before any changed, drawn tile by tile it would begin from what that draw left.
      under += hiding[t] >= 0 && static_cast<size_t>(hiding[t]) < unchanged;
      cache.key[t] = keys.key[t];
      cache.known[t] = hiding[t] >= 0;
      changes.Add(cache.TileRect(static_cast<uint32_t>(t)));
    }
  }
  ++cache.generation;
  // The next flush makes its keys whole.
  cache.NoteKeyedDraws(batches, false);
  cache.lastDrawn = drawn;
  cache.lastUnder = under;
  lastFlush_.tilesDrawn = drawn;
  lastFlush_.whole = true;
}

// One draw call as the caller made it.
struct DrawCall {
  uint32_t type, fvf;
  const uint8_t* vertices;
  uint32_t vertexCount;
  const uint16_t* indices;  // null: the vertices in order
  uint32_t indexCount;
  Layout layout;
  uint64_t tag = 0;  // DrawPrimitiveKept's
  size_t vertexBytes() const { return static_cast<size_t>(vertexCount) * layout.stride; }
  uint32_t indexWords() const { return indices ? indexCount : 0; }
  // The primitives the call makes unless some are clipped away (or split).
  size_t expectedPrims() const {
    switch (type) {
      case D3DPT_LINELIST: return indexCount / 2;
      case D3DPT_LINESTRIP: return indexCount > 0 ? indexCount - 1 : 0;
      case D3DPT_TRIANGLELIST: return indexCount / 3;
      case D3DPT_TRIANGLESTRIP:
      case D3DPT_TRIANGLEFAN: return indexCount > 2 ? indexCount - 2 : 0;
      default: return indexCount;
    }
  }
};

namespace {

// The device states that vertex processing reads.
struct VertexStates {
  const uint32_t* rs;  // render states
  const Matrix& world;
  const Matrix& view;
  const Matrix& projection;
  const Viewport7& viewport;
  const Material7& material;
};

constexpr size_t kMaxProcessingInput = 512;

// Everything vertex processing reads besides the vertices and indices; with them, what a processed record
// is found by. Returns the number of bytes written to `head`.
size_t ProcessingInput(const VertexStates& s, const DrawCall& c, uint8_t* head) {
  static_assert(7 * 4 + sizeof(Viewport7) + 3 * sizeof(Matrix) + 6 * 4 + sizeof(Material7) <= kMaxProcessingInput);
  size_t at = 0;
  auto put = [&](const void* p, size_t n) {
    std::memcpy(head + at, p, n);
    at += n;
  };
  const uint32_t* rs = s.rs;
  const uint32_t scalars[7] = {c.type,
                               c.fvf,
                               c.vertexCount,
                               c.indexCount,
                               c.indices ? 1u : 0u,
                               rs[D3DRENDERSTATE_CLIPPING] ? 1u : 0u,
                               rs[D3DRENDERSTATE_CULLMODE]};
  put(scalars, sizeof scalars);
  put(&s.viewport, sizeof s.viewport);
  if (!c.layout.transformed) {
    put(&s.world, sizeof s.world);
    put(&s.view, sizeof s.view);
    put(&s.projection, sizeof s.projection);
    const bool lighting = rs[D3DRENDERSTATE_LIGHTING] != 0 && (c.fvf & D3DFVF_NORMAL);
    const uint32_t light[6] = {lighting ? 1u : 0u,
                               lighting ? rs[D3DRENDERSTATE_AMBIENT] : 0u,
                               lighting ? rs[D3DRENDERSTATE_COLORVERTEX] : 0u,
                               lighting ? rs[D3DRENDERSTATE_EMISSIVEMATERIALSOURCE] : 0u,
                               lighting ? rs[D3DRENDERSTATE_AMBIENTMATERIALSOURCE] : 0u,
                               lighting ? rs[D3DRENDERSTATE_DIFFUSEMATERIALSOURCE] : 0u};
    put(light, sizeof light);
    if (lighting) put(&s.material, sizeof s.material);
  }
  return at;
}

uint64_t InputKey(const uint8_t* head, size_t headBytes, const DrawCall& c) {
  // Enough of the input to tell calls apart; a match is confirmed on all of it.
  const size_t vertexBytes = c.vertexBytes();
  Hasher h;
  h.AddBytes(head, headBytes);
  h.Add(vertexBytes);
  h.AddBytes(c.vertices, std::min<size_t>(vertexBytes, 256));
  if (vertexBytes > 256) h.AddBytes(c.vertices + vertexBytes - 64, 64);
  h.AddBytes(c.indices, std::min<size_t>(c.indexWords(), 32) * 2);
  return h.h;
}

// Where a lit vertex's colour comes from: the material or, with colour vertices, the vertex's own.
ColorValue MaterialSource(uint32_t select, const ColorValue& material, bool colorVertex, const Layout& layout,
                          const ClipVertex& v) {
  if (colorVertex && select == D3DMCS_COLOR1 && layout.diffuse >= 0) return FromColor(v.diffuse);
  if (colorVertex && select == D3DMCS_COLOR2 && layout.specular >= 0) return FromColor(v.specular);
  return material;
}

// No lights are modelled: ambient light and emission only.
void Light(const VertexStates& s, const Layout& layout, const ColorValue& ambient, ClipVertex& v) {
  const uint32_t* rs = s.rs;
  const bool cvx = rs[D3DRENDERSTATE_COLORVERTEX] != 0;
  const ColorValue e = MaterialSource(rs[D3DRENDERSTATE_EMISSIVEMATERIALSOURCE], s.material.emissive, cvx, layout, v);
  const ColorValue a = MaterialSource(rs[D3DRENDERSTATE_AMBIENTMATERIALSOURCE], s.material.ambient, cvx, layout, v);
  const ColorValue d = MaterialSource(rs[D3DRENDERSTATE_DIFFUSEMATERIALSOURCE], s.material.diffuse, cvx, layout, v);
  v.diffuse = ToColor(ColorValue{e.r + a.r * ambient.r, e.g + a.g * ambient.g, e.b + a.b * ambient.b, d.a});
  v.specular = 0;
}

// A vertex's colours and texture coordinates from its bytes, white and none where the layout has none.
template <class V>
void ReadColoursAndCoords(const Layout& layout, const uint8_t* p, V& v) {
  v.diffuse = layout.diffuse >= 0 ? Read<uint32_t>(p, layout.diffuse) : 0xFFFFFFFF;
  v.specular = layout.specular >= 0 ? Read<uint32_t>(p, layout.specular) : 0;
  v.u = layout.tex >= 0 ? Read<float>(p, layout.tex) : 0.0f;
  v.v = layout.tex >= 0 ? Read<float>(p, layout.tex + 4) : 0.0f;
}

// The call's vertices in clip space, lit where asked (screen vertices go through ScreenVertices).
void TransformVertices(const VertexStates& s, const DrawCall& c, std::vector<ClipVertex>& cv) {
  const Layout& layout = c.layout;
  cv.resize(c.vertexCount);
  const Matrix wvp = Multiply(Multiply(s.world, s.view), s.projection);
  const bool lit = s.rs[D3DRENDERSTATE_LIGHTING] && layout.normal >= 0;
  const ColorValue ambient = FromColor(s.rs[D3DRENDERSTATE_AMBIENT]);
  for (uint32_t i = 0; i < c.vertexCount; ++i) {
    const uint8_t* p = c.vertices + static_cast<size_t>(i) * layout.stride;
    ClipVertex& v = cv[i];
    ReadColoursAndCoords(layout, p, v);
    const float x = Read<float>(p, 0), y = Read<float>(p, 4), z = Read<float>(p, 8);
    const float* M = wvp.m();
    v.x = x * M[0] + y * M[4] + z * M[8] + M[12];
    v.y = x * M[1] + y * M[5] + z * M[9] + M[13];
    v.z = x * M[2] + y * M[6] + z * M[10] + M[14];
    v.w = x * M[3] + y * M[7] + z * M[11] + M[15];
    if (lit) Light(s, layout, ambient, v);
  }
}

// Screen vertices given as they are (x, y, z and rhw, as the rasteriser takes them).
void ScreenVertices(const DrawCall& c, std::vector<raster::Vertex>& sv) {
  const Layout& layout = c.layout;
  sv.resize(c.vertexCount);
  for (uint32_t i = 0; i < c.vertexCount; ++i) {
    const uint8_t* p = c.vertices + static_cast<size_t>(i) * layout.stride;
    raster::Vertex& v = sv[i];
    ReadColoursAndCoords(layout, p, v);
    v.x = Read<float>(p, 0);
    v.y = Read<float>(p, 4);
    v.z = Read<float>(p, 8);
    v.rhw = Read<float>(p, 12);
  }
}

// Clip-space vertices into screen-space primitives of the call's type: clipped, culled and mapped to
// the viewport. Screen vertices (a transformed layout) are neither clipped nor mapped: they come as
// ScreenVertices made them, without the clip-space vertices' doubles (text is thousands of lines).
class PrimitiveAssembler {
 public:
  PrimitiveAssembler(const VertexStates& s, const DrawCall& c, const std::vector<ClipVertex>& cv,
                     const std::vector<raster::Vertex>& screen, std::vector<ScreenPrim>& out)
      : call_(c),
        cv_(cv),
        screen_(screen),
        out_(out),
        viewport_(s.viewport),
        clipPlanes_(s.rs[D3DRENDERSTATE_CLIPPING] ? 3 : 2),
        cull_(s.rs[D3DRENDERSTATE_CULLMODE]) {}

  void Run() {
    const uint32_t n = call_.indexCount;
    // Grown once, not step by step.
    out_.reserve(call_.expectedPrims());
    switch (call_.type) {
      case D3DPT_POINTLIST:
        for (uint32_t i = 0; i < n; ++i) Point(i);
        break;
      case D3DPT_LINELIST:
        for (uint32_t i = 0; i + 1 < n; i += 2) Line(i, i + 1);
        break;
      case D3DPT_LINESTRIP:
        for (uint32_t i = 0; i + 1 < n; ++i) Line(i, i + 1);
        break;
      case D3DPT_TRIANGLELIST:
        for (uint32_t i = 0; i + 2 < n; i += 3) Triangle(i, i + 1, i + 2);
        break;
      case D3DPT_TRIANGLESTRIP:
        for (uint32_t i = 0; i + 2 < n; ++i) {
          if (i & 1)
            Triangle(i + 1, i, i + 2);
          else
            Triangle(i, i + 1, i + 2);
        }
        break;
      case D3DPT_TRIANGLEFAN:
        for (uint32_t i = 1; i + 1 < n; ++i) Triangle(0, i, i + 1);
        break;
    }
  }

 private:
  bool transformed() const { return call_.layout.transformed; }
  const ClipVertex& At(uint32_t i) const { return cv_[call_.indices ? call_.indices[i] : i]; }
  const raster::Vertex& Screen(uint32_t i) const { return screen_[call_.indices ? call_.indices[i] : i]; }

  raster::Vertex ToScreen(const ClipVertex& c) const {
    raster::Vertex s;
    s.diffuse = c.diffuse;
    s.specular = c.specular;
    s.u = c.u;
    s.v = c.v;
    const float vx = static_cast<float>(viewport_.X), vy = static_cast<float>(viewport_.Y);
    const float vw = static_cast<float>(viewport_.Width), vh = static_cast<float>(viewport_.Height);
    const double iw = 1.0 / c.w;
    s.x = static_cast<float>(vx + (1.0 + c.x * iw) * vw * 0.5);
    s.y = static_cast<float>(vy + (1.0 - c.y * iw) * vh * 0.5);
    s.z = static_cast<float>(viewport_.MinZ + c.z * iw * (viewport_.MaxZ - viewport_.MinZ));
    s.rhw = static_cast<float>(iw);
    return s;
  }

  // The triangle a, b, c on the screen, unless the cull mode drops it.
  void Emit(const raster::Vertex& a, const raster::Vertex& b, const raster::Vertex& c) {
    const double area = (double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y);
    if ((cull_ == D3DCULL_CW && area > 0) || (cull_ == D3DCULL_CCW && area < 0)) return;
    out_.push_back({3, {a, b, c}});
  }

  bool Inside(const ClipVertex& v) const {
    for (int plane = 0; plane < clipPlanes_; ++plane)
      if (PlaneDistance(v, plane) < 0) return false;
    return true;
  }

  void Triangle(uint32_t i0, uint32_t i1, uint32_t i2) {
    if (transformed()) {
      Emit(Screen(i0), Screen(i1), Screen(i2));
      return;
    }
    const ClipVertex &a = At(i0), &b = At(i1), &c = At(i2);
    // Most triangles lie inside every plane: they go to the screen as they are, without the polygon
    // the clipper works on.
    if (Inside(a) && Inside(b) && Inside(c)) {
      Emit(ToScreen(a), ToScreen(b), ToScreen(c));
      return;
    }
    Polygon poly;
    poly.v[0] = a;
    poly.v[1] = b;
    poly.v[2] = c;
    poly.n = 3;
    ClipPolygon(poly, clipPlanes_);
    if (poly.n < 3) return;
    raster::Vertex sv[12];
    for (int i = 0; i < poly.n; ++i) sv[i] = ToScreen(poly.v[i]);
    for (int i = 1; i + 1 < poly.n; ++i) Emit(sv[0], sv[i], sv[i + 1]);
  }

  void Line(uint32_t i0, uint32_t i1) {
    if (transformed()) {
      out_.push_back({2, {Screen(i0), Screen(i1), raster::Vertex{}}});
      return;
    }
    ClipVertex a = At(i0), b = At(i1);
    for (int plane = 0; plane < clipPlanes_; ++plane) {
      const double da = PlaneDistance(a, plane), db = PlaneDistance(b, plane);
      if (da < 0 && db < 0) return;
      const ClipVertex oa = a, ob = b;
      if (da < 0) a = Lerp(oa, ob, da / (da - db));
      if (db < 0) b = Lerp(oa, ob, da / (da - db));
    }
    out_.push_back({2, {ToScreen(a), ToScreen(b), raster::Vertex{}}});
  }

  void Point(uint32_t i) {
    if (transformed()) {
      out_.push_back({1, {Screen(i), raster::Vertex{}, raster::Vertex{}}});
      return;
    }
    const ClipVertex& a = At(i);
    if (!Inside(a)) return;
    out_.push_back({1, {ToScreen(a), raster::Vertex{}, raster::Vertex{}}});
  }

  const DrawCall& call_;
  const std::vector<ClipVertex>& cv_;
  const std::vector<raster::Vertex>& screen_;
  std::vector<ScreenPrim>& out_;
  const Viewport7& viewport_;
  const int clipPlanes_;
  const uint32_t cull_;
};

// The rasteriser's state from the device's render states, stage 0 and the viewport.
raster::State RasterState(const uint32_t* rs, const uint32_t* ts, const Viewport7& vp) {
  raster::State st;
  st.scissor = Rect{static_cast<int32_t>(vp.X), static_cast<int32_t>(vp.Y), static_cast<int32_t>(vp.X + vp.Width),
                    static_cast<int32_t>(vp.Y + vp.Height)};
  st.zEnable = rs[D3DRENDERSTATE_ZENABLE] != 0;
  st.zWrite = rs[D3DRENDERSTATE_ZWRITEENABLE] != 0;
  st.zFunc = rs[D3DRENDERSTATE_ZFUNC];
  st.alphaTest = rs[D3DRENDERSTATE_ALPHATESTENABLE] != 0;
  st.alphaRef = rs[D3DRENDERSTATE_ALPHAREF] & 0xFF;
  st.alphaFunc = rs[D3DRENDERSTATE_ALPHAFUNC];
  st.blend = rs[D3DRENDERSTATE_ALPHABLENDENABLE] != 0;
  st.srcBlend = rs[D3DRENDERSTATE_SRCBLEND];
  st.destBlend = rs[D3DRENDERSTATE_DESTBLEND];
  st.gouraud = rs[D3DRENDERSTATE_SHADEMODE] != D3DSHADE_FLAT;
  st.specular = rs[D3DRENDERSTATE_SPECULARENABLE] != 0;
  st.textureFactor = rs[D3DRENDERSTATE_TEXTUREFACTOR];
  st.colorOp = ts[D3DTSS_COLOROP];
  st.colorArg1 = ts[D3DTSS_COLORARG1];
  st.colorArg2 = ts[D3DTSS_COLORARG2];
  st.alphaOp = ts[D3DTSS_ALPHAOP];
  st.alphaArg1 = ts[D3DTSS_ALPHAARG1];
  st.alphaArg2 = ts[D3DTSS_ALPHAARG2];
  st.addressU = ts[D3DTSS_ADDRESSU];
  st.addressV = ts[D3DTSS_ADDRESSV];
  st.magFilter = ts[D3DTSS_MAGFILTER];
  st.minFilter = ts[D3DTSS_MINFILTER];
  st.mipFilter = ts[D3DTSS_MIPFILTER];
  return st;
}

// The render target, with its depth buffer when that has the target's size.
raster::Target RasterTarget(Surface& target) {
  raster::Target tg;
  tg.bits = target.bits();
  tg.pitch = target.pitch();
  tg.width = static_cast<int>(target.width());
  tg.height = static_cast<int>(target.height());
  tg.codec = target.codec();
  if (Surface* zs = target.zBuffer();
      zs && !zs->lost() && zs->width() == target.width() && zs->height() == target.height()) {
    tg.z = reinterpret_cast<float*>(zs->bits());
    tg.zPitch = zs->pitch() / 4;
  }
  return tg;
}

// A texture's levels as the rasteriser reads them.
void TextureLevels(Surface* first, raster::Texture& t, bool& warnedSlowPath) {
  for (Surface* s = first; s && t.count < raster::Texture::kMaxLevels; s = s->nextMipLevel()) {
    raster::Level& l = t.levels[t.count++];
    l.bits = s->bits();
    l.pitch = s->pitch();
    l.width = static_cast<int>(s->width());
    l.height = static_cast<int>(s->height());
    l.codec = s->codec();
    // Other formats are sampled from a 32-bit copy made once per change of the pixels.
    if (const uint32_t* expanded = s->Expanded()) {
      l.bits = reinterpret_cast<const uint8_t*>(expanded);
      l.pitch = static_cast<int32_t>(s->width() * 4);
      l.codec = PixelCodec(MakeFormat(FormatKind::A8R8G8B8));
    }
    l.alphaSpans = s->AlphaSpans();
    if (l.codec.bytes != 4 || (l.codec.kind != FormatKind::A8R8G8B8 && l.codec.kind != FormatKind::X8R8G8B8)) {
      if (!warnedSlowPath)
        Machine::Get().Notice("pdx: a texture is sampled texel by texel through its format's codec (the slow path)");
      warnedSlowPath = true;
    }
  }
}

}  // namespace

bool Device::Processed::MadeFrom(const uint8_t* in, size_t headBytes, const DrawCall& c) const {
  // Only all of the input tells (kept vertices by their tag and place): a key or a place in the list of
  // calls only says where to look.
  const size_t vertexBytes = c.vertexBytes();
  const uint32_t indexWords = c.indexWords();
  if (this->headBytes != headBytes || this->vertexBytes != vertexBytes || this->indexWords != indexWords) return false;
  if (tag != c.tag || (tag && tagged != c.vertices)) return false;
  const uint8_t* kept = input.data();
  if (std::memcmp(kept, in, headBytes) != 0) return false;
  const size_t keptVertexBytes = tag ? 0 : vertexBytes;
  if (keptVertexBytes && std::memcmp(kept + headBytes, c.vertices, keptVertexBytes) != 0) return false;
  return !indexWords ||
         std::memcmp(kept + headBytes + keptVertexBytes, c.indices, indexWords * sizeof(uint16_t)) == 0;
}

std::shared_ptr<Device::Processed> Device::FindProcessed(uint64_t key, const uint8_t* head, size_t headBytes,
                                                         const DrawCall& c) {
  auto [from, to] = processed_.equal_range(key);
  for (auto it = from; it != to; ++it)
    if (it->second->MadeFrom(head, headBytes, c)) return it->second;
  return nullptr;
}

void Device::FetchNextInLast() const {
  // The caller's work before its next call gives the memory time to bring the record it will most
  // likely be compared with (its input's start) and the one after it (the record itself): the records
  // lie all over the heap, and a frame like the last one compares every call with one.
  if (nextInLast_ + 1 < lastScene_.size()) __builtin_prefetch(lastScene_[nextInLast_ + 1].get());
  if (nextInLast_ < lastScene_.size()) {
    const std::vector<uint8_t>& in = lastScene_[nextInLast_]->input;
    for (size_t at = 0; at < std::min<size_t>(in.size(), 512); at += 64) __builtin_prefetch(in.data() + at);
  }
}

std::shared_ptr<Device::Processed> Device::NoteInScene(std::shared_ptr<Processed> w) {
  w->lastUsed = scenes_;
  w->seenScene = scenes_;
  w->seenAt = thisScene_.size();
  thisScene_.push_back(w);
  return w;
}

void Device::KeepProcessed(const std::shared_ptr<Processed>& w) {
  const size_t bytes = w->Bytes();
  if (processedBytes_ + bytes > kProcessedBudget) return;  // kept for this use only
  w->lastUsed = scenes_;
  w->accounted = bytes;
  processedBytes_ += bytes;
  processed_.emplace(w->key, w);
}

void Device::ForgetUnusedProcessed() {
  // Records not used for a few scenes go: a frame that repeats its calls uses them every scene. Their
  // storage is kept for the calls to come: a moving sprite or particles make a new record every frame.
  for (auto it = processed_.begin(); it != processed_.end();) {
    if (it->second->lastUsed + kProcessedScenes < scenes_) {
      processedBytes_ -= it->second->accounted;
      SpareProcessed(std::move(it->second));
      it = processed_.erase(it);
    } else {
      ++it;
    }
  }
}

std::shared_ptr<Device::Processed> Device::NewProcessed(size_t inputBytes) {
  // A large call takes the large spare that fits it best (the largest when none fits): given a small
  // one, its megabyte of input and primitives would be allocated afresh every frame, and every new
  // page touched faults. Small calls take the small spares, which lose little growing.
  std::shared_ptr<Processed> w;
  if (inputBytes >= kLargeSpare && !spareLarge_.empty()) {
    size_t pick = 0;
    for (size_t i = 1; i < spareLarge_.size(); ++i) {
      const size_t have = spareLarge_[i]->input.capacity(), best = spareLarge_[pick]->input.capacity();
      if (best >= inputBytes ? have >= inputBytes && have < best : have > best) pick = i;
    }
    w = std::move(spareLarge_[pick]);
    spareLarge_[pick] = std::move(spareLarge_.back());
    spareLarge_.pop_back();
  } else if (!spareProcessed_.empty()) {
    w = std::move(spareProcessed_.back());
    spareProcessed_.pop_back();
  } else {
    return std::make_shared<Processed>();
  }
  spareBytes_ -= w->Bytes();
  w->Reset();
  return w;
}

void Device::SpareProcessed(std::shared_ptr<Processed> w) {
  // Only a record no batch or scene list still holds; the spares' storage has a budget of its own.
  if (w.use_count() != 1) return;
  const size_t bytes = w->Bytes();
  if (spareBytes_ + bytes > kSpareBudget) return;
  spareBytes_ += bytes;
  (w->input.capacity() >= kLargeSpare ? spareLarge_ : spareProcessed_).push_back(std::move(w));
}

std::shared_ptr<Device::Processed> Device::ProcessedFor(const DrawCall& call) {
  const VertexStates states{renderStates_, world_, view_, projection_, viewport_, material_};
  std::shared_ptr<Processed> w;
  // Without the cache every call is processed afresh, as the reference the cache is held to.
  if (frameCache_ && callsChange_) {
    // Nothing to match it by later: it takes the place of the last scene's call here all the same, so
    // that the calls after it are looked for after that one.
    ++nextInLast_;
    w = NewProcessed(0);
  } else if (frameCache_) {
    uint8_t head[kMaxProcessingInput];
    const size_t headBytes = ProcessingInput(states, call, head);
    // The call the last scene made at this place first: a frame like the last one matches every call
    // there, without a key.
    if (nextInLast_ < lastScene_.size() && lastScene_[nextInLast_]->MadeFrom(head, headBytes, call)) {
      std::shared_ptr<Processed> same = NoteInScene(lastScene_[nextInLast_++]);
      FetchNextInLast();
      return same;
    }
    const uint64_t key = InputKey(head, headBytes, call);
    if (std::shared_ptr<Processed> kept = FindProcessed(key, head, headBytes, call)) {
      // Found elsewhere (a call left out or moved): the last scene's list is followed on from there.
      if (kept->seenScene + 1 == scenes_) nextInLast_ = kept->seenAt + 1;
      return NoteInScene(std::move(kept));
    }
    // A new call most often takes the place of one that changed: the next call is looked for after it.
    ++nextInLast_;
    const size_t vertexBytes = call.vertexBytes(), indexBytes = call.indexWords() * sizeof(uint16_t);
    const size_t keptVertexBytes = call.tag ? 0 : vertexBytes;
    w = NewProcessed(headBytes + keptVertexBytes + indexBytes);
    w->headBytes = headBytes;
    w->vertexBytes = vertexBytes;
    w->indexWords = call.indexWords();
    w->tag = call.tag;
    w->tagged = call.tag ? call.vertices : nullptr;
    w->input.assign(head, head + headBytes);
    w->input.insert(w->input.end(), call.vertices, call.vertices + keptVertexBytes);
    if (indexBytes) {
      const uint8_t* indices = reinterpret_cast<const uint8_t*>(call.indices);
      w->input.insert(w->input.end(), indices, indices + indexBytes);
    }
    w->key = key;
  } else {
    w = std::make_shared<Processed>();
  }
  if (call.layout.transformed)
    ScreenVertices(call, screenScratch_);
  else
    TransformVertices(states, call, clipScratch_);
  PrimitiveAssembler(states, call, clipScratch_, screenScratch_, w->prims).Run();
  w->reach.resize(w->prims.size());
  for (size_t i = 0; i < w->prims.size(); ++i) {
    const Rect r = Reach(w->prims[i]);
    w->reach[i] = r;
    w->bounds = i == 0 ? r
                       : Rect{std::min(w->bounds.left, r.left), std::min(w->bounds.top, r.top),
                              std::max(w->bounds.right, r.right), std::max(w->bounds.bottom, r.bottom)};
  }
  if (frameCache_) {
    Hasher h;
    h.AddBytes(w->prims.data(), w->prims.size() * sizeof(ScreenPrim));
    w->primsHash = h.h;
    if (!callsChange_) KeepProcessed(w);
    // In the scene's list it is spared when the scene ends, its storage kept for the next frame's.
    NoteInScene(w);
  }
  return w;
}

struct Device::Prepared {
  raster::State st;
  raster::Texture texture;
  bool textured = false;
  uint64_t stateHash = 0;
  // The texture's levels as they were: each surface, its pixel store and the moment of its last change.
  int levels = 0;
  const Surface* surfaces[raster::Texture::kMaxLevels] = {};
  uint64_t stores[raster::Texture::kMaxLevels] = {}, versions[raster::Texture::kMaxLevels] = {};
  bool TextureAsItWas(const Surface* first) const {
    int i = 0;
    for (const Surface* s = first; s && i < raster::Texture::kMaxLevels; s = s->nextMipLevel(), ++i)
      if (i >= levels || surfaces[i] != s || stores[i] != s->storeId() || versions[i] != s->contentVersion())
        return false;
    return i == levels;
  }
};

void Device::PrepareBatch(Batch& b) {
  if (!prepared_) prepared_ = std::make_unique<Prepared>();
  Prepared& p = *prepared_;
  // Every setter of a state read here marks the states changed; the texels are told by their moments.
  if (statesChanged_ || (p.textured && !p.TextureAsItWas(textures_[0]))) {
    p.textured = textures_[0] && stageStates_[0][D3DTSS_COLOROP] != D3DTOP_DISABLE;
    p.texture.count = 0;  // levels past the count are never read
    p.levels = 0;
    if (p.textured) {
      TextureLevels(textures_[0], p.texture, warnedCodecPath_);
      raster::MarkUniform(p.texture);
      for (const Surface* s = textures_[0]; s && p.levels < raster::Texture::kMaxLevels; s = s->nextMipLevel()) {
        p.surfaces[p.levels] = s;
        p.stores[p.levels] = s->storeId();
        p.versions[p.levels++] = s->contentVersion();
      }
    }
    p.st = RasterState(renderStates_, stageStates_[0], viewport_);
    p.stateHash = StateHash(p.st, p.textured, p.texture, textures_[0]);
    statesChanged_ = false;
  }
  b.textured = p.textured;
  b.texture.count = p.texture.count;
  std::copy(p.texture.levels, p.texture.levels + p.texture.count, b.texture.levels);
  b.texture.uniform = p.texture.uniform;
  b.texture.uniformTexel = p.texture.uniformTexel;
  b.stateHash = p.stateHash;
  b.target = RasterTarget(*target_);
  b.st = p.st;
  b.st.texture = b.textured ? &b.texture : nullptr;
  b.depth = b.st.zEnable && b.target.z;
}

void Device::Queue(std::unique_ptr<Batch> batch) {
  auto note = [this](const Surface* s) {
    if (!Uses(s)) queuedSurfaces_.push_back(s);
  };
  note(target_);
  if (batch->textured)
    for (const Surface* s = textures_[0]; s; s = s->nextMipLevel()) note(s);
  queue_.push_back(std::move(batch));
  Machine::Get().NotePending(this);
}

Result Device::DrawPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t count, uint32_t) {
  return Draw(type, fvf, vertices, count, nullptr, count, 0);
}

Result Device::DrawIndexedPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                                    const uint16_t* indices, uint32_t indexCount, uint32_t) {
  if (!indices && indexCount) return DDERR_INVALIDPARAMS;
  return Draw(type, fvf, vertices, vertexCount, indices, indexCount, 0);
}

Result Device::DrawPrimitiveKept(uint32_t type, uint32_t fvf, const void* vertices, uint32_t count, uint64_t tag) {
  return Draw(type, fvf, vertices, count, nullptr, count, tag);
}

Result Device::DrawIndexedPrimitiveKept(uint32_t type, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                                        const uint16_t* indices, uint32_t indexCount, uint64_t tag) {
  if (!indices && indexCount) return DDERR_INVALIDPARAMS;
  return Draw(type, fvf, vertices, vertexCount, indices, indexCount, tag);
}

Result Device::Draw(uint32_t type, uint32_t fvf, const void* vertexData, uint32_t vertexCount, const uint16_t* indices,
                    uint32_t indexCount, uint64_t tag) {
  Machine& m = Machine::Get();
  Lock lock(m.mutex());
  if (!inScene_) return D3DERR_SCENE_NOT_IN_SCENE;
  if (Result r = m.ScriptedFailure(Op::DrawPrimitive); Failed(r)) return r;
  if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return DDERR_INVALIDPARAMS;
  DrawCall call{type, fvf, static_cast<const uint8_t*>(vertexData), vertexCount, indices, indexCount, Layout{}, tag};
  if (!ParseFvf(fvf, &call.layout)) return DDERR_INVALIDPARAMS;
  if (indexCount == 0 || vertexCount == 0) return D3D_OK;
  if (!vertexData) return DDERR_INVALIDPARAMS;
  if (indices)
    for (uint32_t i = 0; i < indexCount; ++i)
      if (indices[i] >= vertexCount) return DDERR_INVALIDPARAMS;
  if (target_->lost()) return DDERR_SURFACELOST;

  std::unique_ptr<Batch> batch = NewBatch();
  PrepareBatch(*batch);
  if (batch->st.scissor.Empty()) {  // an empty viewport draws nothing
    Recycle(std::move(batch));
    return D3D_OK;
  }
  batch->work = ProcessedFor(call);
  if (batch->prims().empty()) {
    Recycle(std::move(batch));
    return D3D_OK;
  }
  if (frameCache_) batch->key = DrawKey(*batch);
  Queue(std::move(batch));
  return D3D_OK;
}

}  // namespace pdx
