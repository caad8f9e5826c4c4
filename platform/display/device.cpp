// The Direct3D-7-style device: scenes, clears, viewport, transforms, render and texture-stage states,
// and DrawPrimitive/DrawIndexedPrimitive on the software rasteriser.
#include "platform/display/device.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>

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

void HashState(Hasher& h, const raster::State& s) {
  const Rect& r = s.scissor;
  h.Add((uint64_t(uint32_t(r.left)) << 32) | uint32_t(r.top));
  h.Add((uint64_t(uint32_t(r.right)) << 32) | uint32_t(r.bottom));
  h.Add(uint64_t(s.zEnable) | uint64_t(s.zWrite) << 1 | uint64_t(s.alphaTest) << 2 | uint64_t(s.blend) << 3 |
        uint64_t(s.gouraud) << 4 | uint64_t(s.specular) << 5 | uint64_t(s.zFunc) << 8 | uint64_t(s.alphaFunc) << 16 |
        uint64_t(s.alphaRef) << 24 | uint64_t(s.srcBlend) << 32 | uint64_t(s.destBlend) << 40);
  h.Add(uint64_t(s.textureFactor) | uint64_t(s.colorOp) << 32 | uint64_t(s.alphaOp) << 48);
  h.Add(uint64_t(s.colorArg1) | uint64_t(s.colorArg2) << 16 | uint64_t(s.alphaArg1) << 32 |
        uint64_t(s.alphaArg2) << 48);
  h.Add(uint64_t(s.addressU) | uint64_t(s.addressV) << 8 | uint64_t(s.magFilter) << 16 |
        uint64_t(s.minFilter) << 24 | uint64_t(s.mipFilter) << 32);
}

Rect Intersect(const Rect& a, const Rect& b) {
  return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

}  // namespace

// The screen-space primitives one draw call's vertices make, and what they were made from. A call
// made again with the same vertices, indices and vertex-processing states (frames that do not change
// repeat their calls) takes them from here instead of processing the vertices once more.
struct Device::Processed {
  struct Prim {
    uint32_t kind;  // 1 point, 2 line, 3 triangle (a whole word: the hash reads no padding)
    raster::Vertex v[3];
  };
  std::vector<Prim> prims;
  uint64_t primsHash = 0;
  // What they were made from: the scalar inputs, the vertex bytes and the indices.
  std::vector<uint8_t> head, vertices;
  std::vector<uint16_t> indices;
  uint64_t key = 0;
  uint64_t lastUsed = 0;
  size_t accounted = 0;  // bytes counted against the budget while kept
  // The tiles the primitives reach in a target of this size (order of first touch), made on demand.
  uint32_t tilesWidth = 0, tilesHeight = 0;
  bool tilesKnown = false;
  std::vector<uint32_t> tiles;
  size_t Bytes() const {
    return prims.capacity() * sizeof(Prim) + head.capacity() + vertices.capacity() + indices.capacity() * 2 +
           tiles.capacity() * 4;
  }
};

// Screen-space primitives of one draw call with the state they were drawn with.
struct Device::Batch {
  raster::State st;
  raster::Texture texture;
  bool textured = false;
  raster::Target target;
  using Prim = Processed::Prim;
  std::shared_ptr<Processed> work;
  const std::vector<Prim>& prims() const { return work->prims; }
  std::vector<Surface*> held;  // referenced until the batch has run
  uint64_t hash = 0;           // state, texture contents and vertices
  bool depth = false;          // reads or writes the depth buffer
  ~Batch() { Clear(); }
  void Clear() {
    for (Surface* s : held) s->Release();
    held.clear();
    work.reset();
  }
  // The pixels a primitive may touch (a pixel more on each side than its vertices span).
  static Rect Bounds(const Prim& p) {
    const int n = p.kind;
    float x0 = p.v[0].x, x1 = x0, y0 = p.v[0].y, y1 = y0;
    for (int i = 1; i < n; ++i) {
      x0 = std::min(x0, p.v[i].x);
      x1 = std::max(x1, p.v[i].x);
      y0 = std::min(y0, p.v[i].y);
      y1 = std::max(y1, p.v[i].y);
    }
    // Vertices that are no numbers draw nothing; they must still give a rectangle.
    auto clamp = [](float v) { return static_cast<int32_t>(raster::ClampToI64(v, raster::State::kUnlimited)); };
    return Rect{clamp(std::floor(x0)) - 1, clamp(std::floor(y0)) - 1, clamp(std::ceil(x1)) + 2,
                clamp(std::ceil(y1)) + 2};
  }
};

// What the cache knows of one pixel store of a target, tile by tile.
struct Device::TileCache {
  uint64_t store = 0;
  uint32_t width = 0, height = 0;
  uint64_t mark = 0;  // the target's changes are known up to this moment
  int cols = 0, rows = 0;
  std::vector<uint64_t> hash;  // the draws that made the tile's pixels
  std::vector<uint8_t> known;  // 1: and drawing them again leaves the tile as it is
  uint64_t used = 0;
  void Reset(Surface* target) {
    store = target->storeId();
    width = target->width();
    height = target->height();
    mark = target->damage().Mark();
    cols = static_cast<int>((width + kTile - 1) / kTile);
    rows = static_cast<int>((height + kTile - 1) / kTile);
    hash.assign(static_cast<size_t>(cols) * rows, 0);
    known.assign(hash.size(), 0);
  }
  void Forget(const Rect& r) {
    const int c0 = std::max(0, r.left / kTile), c1 = std::min(cols - 1, (r.right - 1) / kTile);
    const int r0 = std::max(0, r.top / kTile), r1 = std::min(rows - 1, (r.bottom - 1) / kTile);
    if (r.Empty() || r.right <= 0 || r.bottom <= 0) return;
    for (int y = r0; y <= r1; ++y)
      for (int x = c0; x <= c1; ++x) known[static_cast<size_t>(y) * cols + x] = 0;
  }
  void ForgetAll() { std::fill(known.begin(), known.end(), 0); }
};

// Worker threads that each run one band of a job; the calling thread runs band 0.
class Device::RasterPool {
 public:
  explicit RasterPool(int threads) : threads_(threads) {
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this, i] { Loop(i); });
  }
  ~RasterPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      ++generation_;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
  }
  int threads() const { return threads_; }
  void Run(const std::function<void(int)>& job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = &job;
      remaining_ = threads_ - 1;
      ++generation_;
    }
    wake_.notify_all();
    job(0);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return remaining_ == 0; });
    job_ = nullptr;
  }

 private:
  void Loop(int band) {
    uint64_t seen = 0;
    for (;;) {
      const std::function<void(int)>* job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return generation_ != seen; });
        seen = generation_;
        if (stop_) return;
        job = job_;
      }
      (*job)(band);
      std::lock_guard<std::mutex> lock(mutex_);
      if (--remaining_ == 0) done_.notify_one();
    }
  }
  int threads_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* job_ = nullptr;
  int remaining_ = 0;
  uint64_t generation_ = 0;
  bool stop_ = false;
};

Device::Device(Direct3D* d3d, const Guid& guid, Surface* target) : d3d_(d3d), guid_(guid), target_(target) {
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
  pool_.reset();
  if (threads_ > 1) pool_ = std::make_unique<RasterPool>(threads_);
}

void Device::SetFrameCache(bool on) {
  Lock lock(Machine::Get().mutex());
  FlushQueued();
  frameCache_ = on;
  caches_.clear();
  processed_.clear();
  processedBytes_ = 0;
}

bool Device::Uses(const Surface* surface) const {
  return std::find(queuedSurfaces_.begin(), queuedSurfaces_.end(), surface) != queuedSurfaces_.end();
}

std::unique_ptr<Device::Batch> Device::NewBatch() {
  if (spare_.empty()) return std::make_unique<Batch>();
  std::unique_ptr<Batch> b = std::move(spare_.back());
  spare_.pop_back();
  return b;
}

void Device::DrawBatches(const std::vector<std::unique_ptr<Batch>>& batches, const Rect* limit,
                         const raster::TileMask* mask) {
  const int bands = pool_ ? pool_->threads() : 1;
  const std::function<void(int)> job = [&](int band) {
    for (const auto& b : batches) {
      raster::State st = b->st;
      if (limit) {
        st.limit = *limit;
        st.mask = mask;
        const Rect reach = Intersect(st.scissor, *limit);
        if (reach.Empty()) continue;
      }
      st.texture = b->textured ? &b->texture : nullptr;
      st.bandCount = bands;
      st.bandIndex = band;
      if (mask && b->work->tilesKnown) {
        // A batch over none of the tiles drawn is passed over whole.
        bool any = false;
        for (uint32_t t : b->work->tiles)
          if (mask->tiles[t]) {
            any = true;
            break;
          }
        if (!any) continue;
      }
      for (const Batch::Prim& p : b->prims()) {
        if (limit) {
          const Rect r = Intersect(Batch::Bounds(p), *limit);
          if (r.Empty()) continue;
          if (mask) {
            // Primitives over none of the tiles drawn are not set up at all.
            bool any = false;
            for (int ty = r.top >> mask->shift; ty <= (r.bottom - 1) >> mask->shift && !any; ++ty) {
              if (!mask->rowAny[ty]) continue;
              for (int tx = r.left >> mask->shift; tx <= (r.right - 1) >> mask->shift && !any; ++tx)
                any = mask->tiles[static_cast<size_t>(ty) * mask->cols + tx] != 0;
            }
            if (!any) continue;
          }
        }
        if (p.kind == 3)
          raster::DrawTriangle(st, b->target, p.v[0], p.v[1], p.v[2]);
        else if (p.kind == 2)
          raster::DrawLine(st, b->target, p.v[0], p.v[1]);
        else
          raster::DrawPoint(st, b->target, p.v[0]);
      }
    }
  };
  if (pool_)
    pool_->Run(job);
  else
    job(0);
}

Device::TileCache& Device::CacheFor(Surface* target) {
  const uint64_t uses = ++cacheUses_;
  for (auto& c : caches_) {
    if (c->store == target->storeId() && c->width == target->width() && c->height == target->height()) {
      c->used = uses;
      return *c;
    }
  }
  // A flip chain alternates two stores; a third one takes the place of the one least recently used.
  if (caches_.size() < 2) caches_.push_back(std::make_unique<TileCache>());
  auto oldest = std::min_element(caches_.begin(), caches_.end(), [](auto& a, auto& b) { return a->used < b->used; });
  (*oldest)->Reset(target);
  (*oldest)->used = uses;
  return **oldest;
}

namespace {

uint64_t InputKey(const uint8_t* head, size_t headBytes, const uint8_t* vertices, size_t vertexBytes,
                  const uint16_t* indices, uint32_t indexCount) {
  // Enough of the input to tell calls apart; a match is confirmed on all of it.
  Hasher h;
  h.AddBytes(head, headBytes);
  h.Add(vertexBytes);
  h.AddBytes(vertices, std::min<size_t>(vertexBytes, 256));
  if (vertexBytes > 256) h.AddBytes(vertices + vertexBytes - 64, 64);
  h.AddBytes(indices, std::min<size_t>(indexCount, 32) * 2);
  return h.h;
}

}  // namespace

std::shared_ptr<Device::Processed> Device::FindProcessed(uint64_t key, const uint8_t* head, size_t headBytes,
                                                         const uint8_t* vertices, size_t vertexBytes,
                                                         const uint16_t* indices, uint32_t indexCount) {
  auto [from, to] = processed_.equal_range(key);
  for (auto it = from; it != to; ++it) {
    Processed& w = *it->second;
    if (w.head.size() != headBytes || w.vertices.size() != vertexBytes || w.indices.size() != indexCount) continue;
    if (std::memcmp(w.head.data(), head, headBytes) != 0) continue;
    if (vertexBytes && std::memcmp(w.vertices.data(), vertices, vertexBytes) != 0) continue;
    if (indexCount && std::memcmp(w.indices.data(), indices, indexCount * sizeof(uint16_t)) != 0) continue;
    w.lastUsed = scenes_;
    return it->second;
  }
  return nullptr;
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
  // Records not used for a few scenes go: a frame that repeats its calls uses them every scene.
  for (auto it = processed_.begin(); it != processed_.end();) {
    if (it->second->lastUsed + kProcessedScenes < scenes_) {
      processedBytes_ -= it->second->accounted;
      it = processed_.erase(it);
    } else {
      ++it;
    }
  }
}

void Device::FlushQueued() {
  if (queue_.empty()) return;
  std::vector<std::unique_ptr<Batch>> batches;
  batches.swap(queue_);
  queuedSurfaces_.clear();
  Machine::Get().ClearPending(this);
  Resolve(batches);
  for (auto& b : batches) {
    b->Clear();
    spare_.push_back(std::move(b));
  }
}

void Device::Resolve(std::vector<std::unique_ptr<Batch>>& batches) {
  Surface* target = target_;
  lastFlush_ = FlushStats{};
  lastFlush_.batches = static_cast<uint32_t>(batches.size());
  const PixelCodec& codec = target->codec();
  bool cacheable = frameCache_ && !target->lost();
  for (const auto& b : batches) cacheable = cacheable && !b->depth && b->target.bits == target->bits();
  if (!cacheable) {
    // Everything is drawn, and nothing is known of the pixels afterwards.
    DrawBatches(batches, nullptr);
    const uint64_t all = ((target->width() + kTile - 1) / kTile) * ((target->height() + kTile - 1) / kTile);
    tilesSeen_ += all;
    tilesDrawn_ += all;
    if (Surface* zs = target->zBuffer()) zs->NoteChange(zs->Whole(), this);
    for (auto& c : caches_)
      if (c->store == target->storeId()) c->ForgetAll();
    target->NoteChange(Rect{0, 0, static_cast<int32_t>(target->width()), static_cast<int32_t>(target->height())},
                       this);
    return;
  }
  TileCache& cache = CacheFor(target);
  // Whatever others wrote since the last flush is drawn again.
  if (!target->damage().Since(cache.mark, this, [&](const Rect& r) { cache.Forget(r); })) cache.ForgetAll();

  // Each tile's draws in order, as one hash.
  const int cols = cache.cols, rows = cache.rows;
  const size_t tiles = static_cast<size_t>(cols) * rows;
  std::vector<uint64_t> hash(tiles, 0);
  std::vector<int32_t> last(tiles, -1);
  const Rect whole{0, 0, static_cast<int32_t>(target->width()), static_cast<int32_t>(target->height())};
  for (size_t i = 0; i < batches.size(); ++i) {
    const Batch& b = *batches[i];
    Processed& w = *b.work;
    if (!w.tilesKnown || w.tilesWidth != target->width() || w.tilesHeight != target->height()) {
      // The tiles a batch reaches depend only on its primitives, its scissor (both fixed by what the
      // record was made from) and the target's size, so they are found once per record.
      w.tiles.clear();
      w.tilesWidth = target->width();
      w.tilesHeight = target->height();
      w.tilesKnown = true;
      const Rect reach = Intersect(b.st.scissor, whole);
      if (!reach.Empty())
        for (const Batch::Prim& p : w.prims) {
          const Rect r = Intersect(Batch::Bounds(p), reach);
          if (r.Empty()) continue;
          for (int ty = r.top / kTile; ty <= (r.bottom - 1) / kTile; ++ty)
            for (int tx = r.left / kTile; tx <= (r.right - 1) / kTile; ++tx) {
              const size_t t = static_cast<size_t>(ty) * cols + tx;
              if (last[t] == static_cast<int32_t>(i)) continue;
              last[t] = static_cast<int32_t>(i);
              w.tiles.push_back(static_cast<uint32_t>(t));
            }
        }
    }
    for (uint32_t t : w.tiles) {
      Hasher h;
      h.Add(hash[t]);
      h.Add(b.hash);
      hash[t] = h.h;
    }
  }
  std::vector<uint8_t> dirty(tiles);
  for (size_t t = 0; t < tiles; ++t) dirty[t] = !(cache.known[t] && cache.hash[t] == hash[t]);

  // The dirty tiles are drawn in one pass over the draws, through a mask of them: each primitive is set
  // up once however many tiles it spans.
  lastFlush_.cached = true;
  lastFlush_.tiles = static_cast<uint32_t>(tiles);
  const int32_t bytes = static_cast<int32_t>(codec.bytes);
  std::vector<uint8_t> rowAny(static_cast<size_t>(rows), 0);
  Rect area{cols * kTile, rows * kTile, 0, 0};
  std::vector<uint32_t> drawn;
  for (int ty = 0; ty < rows; ++ty)
    for (int tx = 0; tx < cols; ++tx) {
      const size_t t = static_cast<size_t>(ty) * cols + tx;
      if (!dirty[t]) continue;
      drawn.push_back(static_cast<uint32_t>(t));
      rowAny[ty] = 1;
      area = Rect{std::min(area.left, tx * kTile), std::min(area.top, ty * kTile),
                  std::max(area.right, (tx + 1) * kTile), std::max(area.bottom, (ty + 1) * kTile)};
    }
  if (!drawn.empty()) {
    area = Intersect(area, whole);
    auto tileRect = [&](uint32_t t) {
      const int tx = static_cast<int>(t % cols), ty = static_cast<int>(t / cols);
      return Intersect(Rect{tx * kTile, ty * kTile, (tx + 1) * kTile, (ty + 1) * kTile}, whole);
    };
    // The pixels before, to learn which tiles drawing leaves as they were.
    const size_t tileBytes = static_cast<size_t>(kTile) * kTile * bytes;
    saveScratch_.resize(drawn.size() * tileBytes);
    for (size_t i = 0; i < drawn.size(); ++i) {
      const Rect r = tileRect(drawn[i]);
      const size_t rowBytes = static_cast<size_t>(r.Width()) * bytes;
      for (int32_t y = r.top; y < r.bottom; ++y)
        std::memcpy(saveScratch_.data() + i * tileBytes + (y - r.top) * rowBytes,
                    target->bits() + static_cast<ptrdiff_t>(y) * target->pitch() + r.left * bytes, rowBytes);
    }
    raster::TileMask mask;
    mask.tiles = dirty.data();
    mask.rowAny = rowAny.data();
    mask.cols = cols;
    mask.rows = rows;
    mask.shift = kTileShift;
    std::vector<uint32_t> runs;
    std::vector<uint32_t> runStart(static_cast<size_t>(rows) + 1, 0);
    for (int ty = 0; ty < rows; ++ty) {
      runStart[ty] = static_cast<uint32_t>(runs.size() / 2);
      const uint8_t* row = dirty.data() + static_cast<size_t>(ty) * cols;
      for (int tx = 0; tx < cols;) {
        if (!row[tx]) {
          ++tx;
          continue;
        }
        const int first = tx;
        while (tx < cols && row[tx]) ++tx;
        runs.push_back(static_cast<uint32_t>(first));
        runs.push_back(static_cast<uint32_t>(tx));
      }
    }
    runStart[rows] = static_cast<uint32_t>(runs.size() / 2);
    mask.runs = runs.data();
    mask.runStart = runStart.data();
    DrawBatches(batches, &area, &mask);
    Rect changedArea{0, 0, 0, 0};
    for (size_t i = 0; i < drawn.size(); ++i) {
      const Rect r = tileRect(drawn[i]);
      const size_t rowBytes = static_cast<size_t>(r.Width()) * bytes;
      bool same = true;
      for (int32_t y = r.top; y < r.bottom && same; ++y)
        same = std::memcmp(saveScratch_.data() + i * tileBytes + (y - r.top) * rowBytes,
                           target->bits() + static_cast<ptrdiff_t>(y) * target->pitch() + r.left * bytes,
                           rowBytes) == 0;
      cache.hash[drawn[i]] = hash[drawn[i]];
      cache.known[drawn[i]] = same;
      if (!same) {
        // Changes are noted tile row by tile row, so that far-apart changes stay apart.
        if (!changedArea.Empty() && changedArea.top != r.top) {
          target->NoteChange(changedArea, this);
          changedArea = Rect{0, 0, 0, 0};
        }
        changedArea = changedArea.Empty() ? r
                                          : Rect{std::min(changedArea.left, r.left), r.top,
                                                 std::max(changedArea.right, r.right), r.bottom};
      }
    }
    if (!changedArea.Empty()) target->NoteChange(changedArea, this);
    lastFlush_.tilesDrawn = static_cast<uint32_t>(drawn.size());
  }
  cache.mark = target->damage().Mark();
  tilesSeen_ += lastFlush_.tiles;
  tilesDrawn_ += lastFlush_.tilesDrawn;
}

Result Device::DrawPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t count, uint32_t) {
  return Draw(type, fvf, vertices, count, nullptr, count);
}

Result Device::DrawIndexedPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                                    const uint16_t* indices, uint32_t indexCount, uint32_t) {
  if (!indices && indexCount) return DDERR_INVALIDPARAMS;
  return Draw(type, fvf, vertices, vertexCount, indices, indexCount);
}

Result Device::Draw(uint32_t type, uint32_t fvf, const void* vertexData, uint32_t vertexCount, const uint16_t* indices,
                    uint32_t indexCount) {
  Machine& m = Machine::Get();
  Lock lock(m.mutex());
  if (!inScene_) return D3DERR_SCENE_NOT_IN_SCENE;
  if (Result r = m.ScriptedFailure(Op::DrawPrimitive); Failed(r)) return r;
  if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return DDERR_INVALIDPARAMS;
  Layout layout;
  if (!ParseFvf(fvf, &layout)) return DDERR_INVALIDPARAMS;
  if (indexCount == 0 || vertexCount == 0) return D3D_OK;
  if (!vertexData) return DDERR_INVALIDPARAMS;
  if (indices)
    for (uint32_t i = 0; i < indexCount; ++i)
      if (indices[i] >= vertexCount) return DDERR_INVALIDPARAMS;
  if (target_->lost()) return DDERR_SURFACELOST;

  const uint32_t* rs = renderStates_;
  const uint32_t* ts = stageStates_[0];
  raster::Target tg;
  tg.bits = target_->bits();
  tg.pitch = target_->pitch();
  tg.width = static_cast<int>(target_->width());
  tg.height = static_cast<int>(target_->height());
  tg.codec = target_->codec();
  if (Surface* zs = target_->zBuffer();
      zs && !zs->lost() && zs->width() == target_->width() && zs->height() == target_->height()) {
    tg.z = reinterpret_cast<float*>(zs->bits());
    tg.zPitch = zs->pitch() / 4;
  }

  raster::Texture texture;
  raster::State st;
  st.scissor =
      Rect{static_cast<int32_t>(viewport_.X), static_cast<int32_t>(viewport_.Y),
           static_cast<int32_t>(viewport_.X + viewport_.Width), static_cast<int32_t>(viewport_.Y + viewport_.Height)};
  Hasher hasher;
  if (textures_[0] && ts[D3DTSS_COLOROP] != D3DTOP_DISABLE) {
    for (Surface* s = textures_[0]; s && texture.count < raster::Texture::kMaxLevels; s = s->nextMipLevel()) {
      raster::Level& l = texture.levels[texture.count++];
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
      if (l.codec.bytes != 4 ||
          (l.codec.kind != FormatKind::A8R8G8B8 && l.codec.kind != FormatKind::X8R8G8B8)) {
        if (!warnedCodecPath_)
          m.Notice("pdx: a texture is sampled texel by texel through its format's codec (the slow path)");
        warnedCodecPath_ = true;
      }
      hasher.Add(s->storeId());
      hasher.Add(s->contentVersion());
      hasher.Add((uint64_t(s->width()) << 32) | s->height());
      hasher.Add(static_cast<uint64_t>(l.codec.kind));
    }
    st.texture = &texture;
  }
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
  if (st.scissor.Empty()) return D3D_OK;  // an empty viewport draws nothing

  // The primitives are queued with a copy of the state, so that drawing them notes what changed.
  std::unique_ptr<Batch> batch;
  {
    batch = NewBatch();
    batch->st = st;
    batch->texture = texture;
    batch->textured = st.texture != nullptr;
    batch->target = tg;
    batch->depth = st.zEnable && tg.z;
    target_->AddRef();
    batch->held.push_back(target_);
    if (st.texture) {
      textures_[0]->AddRef();
      batch->held.push_back(textures_[0]);
    }
  }
  const uint8_t* base = static_cast<const uint8_t*>(vertexData);
  const bool transformedFvf = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
  std::vector<Batch::Prim>* out = nullptr;
  if (batch) {
    // What the primitives are made from besides the vertices and indices.
    uint8_t head[512];
    size_t at = 0;
    auto put = [&](const void* p, size_t n) {
      std::memcpy(head + at, p, n);
      at += n;
    };
    const uint32_t scalars[7] = {type, fvf, vertexCount, indexCount, indices ? 1u : 0u,
                                 rs[D3DRENDERSTATE_CLIPPING] ? 1u : 0u, rs[D3DRENDERSTATE_CULLMODE]};
    put(scalars, sizeof scalars);
    put(&viewport_, sizeof viewport_);
    if (!transformedFvf) {
      put(&world_, sizeof world_);
      put(&view_, sizeof view_);
      put(&projection_, sizeof projection_);
      const bool lighting = rs[D3DRENDERSTATE_LIGHTING] != 0 && (fvf & D3DFVF_NORMAL);
      const uint32_t light[6] = {lighting ? 1u : 0u,
                                 lighting ? rs[D3DRENDERSTATE_AMBIENT] : 0u,
                                 lighting ? rs[D3DRENDERSTATE_COLORVERTEX] : 0u,
                                 lighting ? rs[D3DRENDERSTATE_EMISSIVEMATERIALSOURCE] : 0u,
                                 lighting ? rs[D3DRENDERSTATE_AMBIENTMATERIALSOURCE] : 0u,
                                 lighting ? rs[D3DRENDERSTATE_DIFFUSEMATERIALSOURCE] : 0u};
      put(light, sizeof light);
      if (lighting) put(&material_, sizeof material_);
    }
    const size_t vertexBytes = static_cast<size_t>(vertexCount) * layout.stride;
    const uint32_t indexWords = indices ? indexCount : 0;
    const uint64_t key = InputKey(head, at, base, vertexBytes, indices, indexWords);
    // Without the cache every call is processed afresh, as the reference the cache is held to.
    if (frameCache_) batch->work = FindProcessed(key, head, at, base, vertexBytes, indices, indexWords);
    if (!batch->work) {
      auto w = std::make_shared<Processed>();
      w->head.assign(head, head + at);
      w->vertices.assign(base, base + vertexBytes);
      if (indices) w->indices.assign(indices, indices + indexCount);
      w->key = key;
      batch->work = w;
      out = &w->prims;
    }
  }
  if (!batch || out) {
  // Vertex processing.
  clipScratch_.resize(vertexCount);
  std::vector<ClipVertex>& cv = clipScratch_;
  const Matrix wvp = Multiply(Multiply(world_, view_), projection_);
  const bool lit = rs[D3DRENDERSTATE_LIGHTING] && layout.normal >= 0 && !layout.transformed;
  const ColorValue ambient = FromColor(rs[D3DRENDERSTATE_AMBIENT]);
  for (uint32_t i = 0; i < vertexCount; ++i) {
    const uint8_t* p = base + static_cast<size_t>(i) * layout.stride;
    ClipVertex& v = cv[i];
    v.diffuse = layout.diffuse >= 0 ? Read<uint32_t>(p, layout.diffuse) : 0xFFFFFFFF;
    v.specular = layout.specular >= 0 ? Read<uint32_t>(p, layout.specular) : 0;
    v.u = layout.tex >= 0 ? Read<float>(p, layout.tex) : 0.0f;
    v.v = layout.tex >= 0 ? Read<float>(p, layout.tex + 4) : 0.0f;
    const float x = Read<float>(p, 0), y = Read<float>(p, 4), z = Read<float>(p, 8);
    if (layout.transformed) {
      v.x = x;
      v.y = y;
      v.z = z;
      v.w = Read<float>(p, 12);  // rhw, kept as it is for screen vertices
      continue;
    }
    const float* M = wvp.m();
    v.x = x * M[0] + y * M[4] + z * M[8] + M[12];
    v.y = x * M[1] + y * M[5] + z * M[9] + M[13];
    v.z = x * M[2] + y * M[6] + z * M[10] + M[14];
    v.w = x * M[3] + y * M[7] + z * M[11] + M[15];
    if (lit) {
      // No lights are modelled: ambient light and emission only.
      const bool cvx = rs[D3DRENDERSTATE_COLORVERTEX] != 0;
      auto source = [&](uint32_t sel, const ColorValue& mat) {
        if (cvx && sel == D3DMCS_COLOR1 && layout.diffuse >= 0) return FromColor(v.diffuse);
        if (cvx && sel == D3DMCS_COLOR2 && layout.specular >= 0) return FromColor(v.specular);
        return mat;
      };
      const ColorValue e = source(rs[D3DRENDERSTATE_EMISSIVEMATERIALSOURCE], material_.emissive);
      const ColorValue a = source(rs[D3DRENDERSTATE_AMBIENTMATERIALSOURCE], material_.ambient);
      const ColorValue d = source(rs[D3DRENDERSTATE_DIFFUSEMATERIALSOURCE], material_.diffuse);
      v.diffuse = ToColor(ColorValue{e.r + a.r * ambient.r, e.g + a.g * ambient.g, e.b + a.b * ambient.b, d.a});
      v.specular = 0;
    }
  }

  const float vx = static_cast<float>(viewport_.X), vy = static_cast<float>(viewport_.Y);
  const float vw = static_cast<float>(viewport_.Width), vh = static_cast<float>(viewport_.Height);
  auto toScreen = [&](const ClipVertex& c) {
    raster::Vertex s;
    s.diffuse = c.diffuse;
    s.specular = c.specular;
    s.u = c.u;
    s.v = c.v;
    if (layout.transformed) {
      s.x = static_cast<float>(c.x);
      s.y = static_cast<float>(c.y);
      s.z = static_cast<float>(c.z);
      s.rhw = static_cast<float>(c.w);
      return s;
    }
    const double iw = 1.0 / c.w;
    s.x = static_cast<float>(vx + (1.0 + c.x * iw) * vw * 0.5);
    s.y = static_cast<float>(vy + (1.0 - c.y * iw) * vh * 0.5);
    s.z = static_cast<float>(viewport_.MinZ + c.z * iw * (viewport_.MaxZ - viewport_.MinZ));
    s.rhw = static_cast<float>(iw);
    return s;
  };
  auto emitTriangle = [&](const raster::Vertex& a, const raster::Vertex& b, const raster::Vertex& c) {
    if (out)
      out->push_back({3, {a, b, c}});
    else
      raster::DrawTriangle(st, tg, a, b, c);
  };
  auto emitLine = [&](const raster::Vertex& a, const raster::Vertex& b) {
    if (out)
      out->push_back({2, {a, b, raster::Vertex{}}});
    else
      raster::DrawLine(st, tg, a, b);
  };
  auto emitPoint = [&](const raster::Vertex& a) {
    if (out)
      out->push_back({1, {a, raster::Vertex{}, raster::Vertex{}}});
    else
      raster::DrawPoint(st, tg, a);
  };
  const int clipPlanes = rs[D3DRENDERSTATE_CLIPPING] ? 3 : 2;
  const uint32_t cull = rs[D3DRENDERSTATE_CULLMODE];
  auto vertexAt = [&](uint32_t i) -> const ClipVertex& { return cv[indices ? indices[i] : i]; };

  auto triangle = [&](uint32_t i0, uint32_t i1, uint32_t i2) {
    Polygon poly;
    poly.v[0] = vertexAt(i0);
    poly.v[1] = vertexAt(i1);
    poly.v[2] = vertexAt(i2);
    poly.n = 3;
    if (!layout.transformed) ClipPolygon(poly, clipPlanes);
    if (poly.n < 3) return;
    raster::Vertex sv[12];
    for (int i = 0; i < poly.n; ++i) sv[i] = toScreen(poly.v[i]);
    for (int i = 1; i + 1 < poly.n; ++i) {
      const double area = (double(sv[i].x) - sv[0].x) * (double(sv[i + 1].y) - sv[0].y) -
                          (double(sv[i + 1].x) - sv[0].x) * (double(sv[i].y) - sv[0].y);
      if ((cull == D3DCULL_CW && area > 0) || (cull == D3DCULL_CCW && area < 0)) continue;
      emitTriangle(sv[0], sv[i], sv[i + 1]);
    }
  };
  auto line = [&](uint32_t i0, uint32_t i1) {
    ClipVertex a = vertexAt(i0), b = vertexAt(i1);
    if (!layout.transformed) {
      for (int plane = 0; plane < clipPlanes; ++plane) {
        const double da = PlaneDistance(a, plane), db = PlaneDistance(b, plane);
        if (da < 0 && db < 0) return;
        const ClipVertex oa = a, ob = b;
        if (da < 0) a = Lerp(oa, ob, da / (da - db));
        if (db < 0) b = Lerp(oa, ob, da / (da - db));
      }
    }
    emitLine(toScreen(a), toScreen(b));
  };
  auto point = [&](uint32_t i) {
    const ClipVertex& a = vertexAt(i);
    if (!layout.transformed)
      for (int plane = 0; plane < clipPlanes; ++plane)
        if (PlaneDistance(a, plane) < 0) return;
    emitPoint(toScreen(a));
  };

  const uint32_t n = indexCount;
  switch (type) {
    case D3DPT_POINTLIST:
      for (uint32_t i = 0; i < n; ++i) point(i);
      break;
    case D3DPT_LINELIST:
      for (uint32_t i = 0; i + 1 < n; i += 2) line(i, i + 1);
      break;
    case D3DPT_LINESTRIP:
      for (uint32_t i = 0; i + 1 < n; ++i) line(i, i + 1);
      break;
    case D3DPT_TRIANGLELIST:
      for (uint32_t i = 0; i + 2 < n; i += 3) triangle(i, i + 1, i + 2);
      break;
    case D3DPT_TRIANGLESTRIP:
      for (uint32_t i = 0; i + 2 < n; ++i) {
        if (i & 1)
          triangle(i + 1, i, i + 2);
        else
          triangle(i, i + 1, i + 2);
      }
      break;
    case D3DPT_TRIANGLEFAN:
      for (uint32_t i = 1; i + 1 < n; ++i) triangle(0, i, i + 1);
      break;
  }
  }
  if (out) {
    Processed& w = *batch->work;
    Hasher ph;
    ph.AddBytes(w.prims.data(), w.prims.size() * sizeof(Batch::Prim));
    w.primsHash = ph.h;
    if (frameCache_) KeepProcessed(batch->work);
  }
  if (batch && !batch->prims().empty()) {
    HashState(hasher, st);
    hasher.Add(batch->textured);
    hasher.Add(batch->work->primsHash);
    hasher.Add(batch->work->prims.size());
    batch->hash = hasher.h;
    auto note = [this](const Surface* s) {
      if (!Uses(s)) queuedSurfaces_.push_back(s);
    };
    note(target_);
    if (batch->textured)
      for (const Surface* s = textures_[0]; s; s = s->nextMipLevel()) note(s);
    queue_.push_back(std::move(batch));
    m.NotePending(this);
  } else if (batch) {
    batch->Clear();
    spare_.push_back(std::move(batch));
  }
  return D3D_OK;
}

}  // namespace pdx
