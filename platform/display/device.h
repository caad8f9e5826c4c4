// The Direct3D-7-style device: scenes, clears, viewport, transforms, render and texture-stage states,
// and DrawPrimitive/DrawIndexedPrimitive on the software rasteriser.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/display/object.h"
#include "platform/display/pdxtypes.h"

namespace pdx {

class Direct3D;
class Surface;
struct ClipVertex;
struct DrawCall;
namespace raster {
struct TileMask;
struct Vertex;
}

class Device : public Object {
 public:
  Result GetCaps(DeviceDesc7* out);
  Result BeginScene();
  Result EndScene();
  // Clears the viewport (limited to the rectangles when count > 0): D3DCLEAR_TARGET and/or D3DCLEAR_ZBUFFER.
  Result Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z, uint32_t stencil);
  Result GetRenderTarget(Surface** out);
  Result SetRenderTarget(Surface* target, uint32_t flags);
  // A viewport must lie inside the render target; an empty one is accepted and draws nothing.
  Result SetViewport(const Viewport7* viewport);
  Result GetViewport(Viewport7* out);
  Result SetTransform(uint32_t state, const Matrix* matrix);
  Result GetTransform(uint32_t state, Matrix* out);
  Result SetRenderState(uint32_t state, uint32_t value);
  Result GetRenderState(uint32_t state, uint32_t* out);
  Result SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
  Result GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* out);
  // Null unbinds; an unbound stage samples opaque white.
  Result SetTexture(uint32_t stage, Surface* texture);
  Result GetTexture(uint32_t stage, Surface** out);
  Result SetMaterial(const Material7* material);
  Result GetMaterial(Material7* out);
  Result DrawPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t count, uint32_t flags);
  Result DrawIndexedPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                              const uint16_t* indices, uint32_t indexCount, uint32_t flags);
  // As the two above, for vertices their caller keeps unchanged under a tag of its own for as long as
  // it uses the tag (text laid out once and drawn in every frame): a call with the tag and its vertices
  // at the same place as a call before it has the same vertex bytes, which the frame cache then does
  // not compare. A tag is never given to other vertices; 0 is no tag.
  Result DrawPrimitiveKept(uint32_t type, uint32_t fvf, const void* vertices, uint32_t count, uint64_t tag);
  Result DrawIndexedPrimitiveKept(uint32_t type, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                                  const uint16_t* indices, uint32_t indexCount, uint64_t tag);
  Result EnumTextureFormats(Result (*callback)(PixelFormat* format, void* context), void* context);

  // Raster threads: 1 draws on the calling thread. With more, a flush with enough to draw shares bands
  // of whole tile rows out to that many threads; callers see the same pixels as with one thread. A device
  // starts with one a processor the process may run on, up to 8 (PDX_RASTER_THREADS sets another count).
  void SetRasterThreads(int threads);
  // The least a flush's tiles to draw are shared out at, and the least a band holds (see kMinBandedTiles);
  // tests set small figures to see small frames shared out.
  void SetBandedTiles(size_t atLeast, size_t perBand);
  int rasterThreads() const { return threads_; }
  // Draws are queued and drawn when anything reads or writes the pixels they touch (EndScene, Clear,
  // Lock, Blt, Flip, GetDC, ...). With the frame cache (on unless turned off) only the tiles of the target
  // whose draws differ from those that made their present pixels are drawn then. The pixels are exactly
  // those of drawing everything: a tile is kept only when its draws, their states, textures and
  // vertices are the same, nothing else wrote to it, and drawing them once more left it as it was.
  void SetFrameCache(bool on);
  // Calls made while this is set change every frame (a text moving by fractions of a pixel): each is
  // processed and drawn as any other, but not kept to be matched by the next frame's calls, which saves
  // copying its vertices and the fresh memory a kept copy takes every frame.
  void SetCallsChangeEveryFrame(bool changing);
  // Draw calls kept to be matched by later frames' calls.
  size_t keptCalls() const { return processed_.size(); }
  void FlushQueued();
  // True while queued draws read or write the surface.
  bool Uses(const Surface* surface) const;
  bool inScene() const { return inScene_; }
  Direct3D* direct3D() const { return d3d_; }

  // What the last flush of queued draws did, for tests and benchmarks.
  struct FlushStats {
    uint32_t batches = 0;
    uint32_t tiles = 0;       // tiles of the target
    uint32_t tilesDrawn = 0;  // of them, drawn again
    bool cached = false;      // false: everything was drawn (depth in use, or the cache off)
    uint32_t bands = 0;       // the drawing was cut into this many bands for the raster threads
    uint32_t tilesFromUnder = 0;  // of those drawn again, begun from what their unchanged draws left
    uint32_t tilesKeepingUnder = 0;  // of those drawn again, keeping what their unchanged draws leave
    bool whole = false;       // drawn whole, each band keying its own tiles (most of the frame changed)
  };
  const FlushStats& lastFlush() const { return lastFlush_; }
  // Sums over every flush so far: tiles of the target, and of them drawn again.
  uint64_t tilesSeen() const { return tilesSeen_; }
  uint64_t tilesDrawn() const { return tilesDrawn_; }
  static constexpr int kTileShift = 4;
  static constexpr int kTile = 1 << kTileShift;

 private:
  friend class Direct3D;
  Device(Direct3D* d3d, const Guid& guid, Surface* target);
  ~Device() override;
  void ResetStates();
  struct Batch;
  struct TileCache;
  struct TileGroup;
  struct Processed;
  using Batches = std::vector<std::unique_ptr<Batch>>;

  // The frame cache in four steps, each keeping one part of its promise (SetFrameCache):
  // queue: a draw call becomes a batch of screen-space primitives with everything it is drawn with;
  // key: DrawKey holds what decides the pixels a batch leaves, TileKeys the draws reaching each tile;
  // flush: FlushQueued, whenever the pixels the queue touches are read or written;
  // resolve: Resolve draws the tiles not kept, after forgetting those others wrote, and keeps those that
  // drawing left as they were (RedrawTiles).
  Result Draw(uint32_t type, uint32_t fvf, const void* vertices, uint32_t vertexCount, const uint16_t* indices,
              uint32_t indexCount, uint64_t tag);
  std::unique_ptr<Batch> NewBatch();
  void Recycle(std::unique_ptr<Batch> batch);
  void PrepareBatch(Batch& batch);
  std::shared_ptr<Processed> ProcessedFor(const DrawCall& call);
  std::shared_ptr<Processed> FindProcessed(uint64_t key, const uint8_t* head, size_t headBytes, const DrawCall& call);
  // The call's records in the order of the scene's calls; NoteInScene lists one.
  std::shared_ptr<Processed> NoteInScene(std::shared_ptr<Processed> w);
  void FetchNextInLast() const;
  void KeepProcessed(const std::shared_ptr<Processed>& w);
  void ForgetUnusedProcessed();
  std::shared_ptr<Processed> NewProcessed(size_t inputBytes);
  void SpareProcessed(std::shared_ptr<Processed> w);
  void Queue(std::unique_ptr<Batch> batch);
  static uint64_t DrawKey(const Batch& batch);
  void Resolve(const Batches& batches);
  bool Cacheable(const Batches& batches) const;
  void DrawEverything(const Batches& batches);
  TileCache& CacheFor(Surface* target);
  // Of each tile of the target, the key of the flush's draws reaching it, and whether any does.
  // Also, of the tiles whose keys were made, the key of the draws reaching them before the first of
  // those that differs from the last keyed flush's draw at its place.
  struct FlushKeys {
    std::vector<uint64_t> key;
    std::vector<uint8_t> reached;
    std::vector<int32_t> listedBy;  // scratch of TilesIn
    std::vector<uint64_t> under;
    std::vector<uint32_t> underAt;  // the place of that first changed draw (the flush's size: none)
    std::vector<uint8_t> underKnown;
  };
  void TileKeys(const Batches& batches, TileCache& cache);
  // The draws that differ from the last keyed flush's (see TileKeys): those both begin and end with are
  // the same; of those between, when the two have as many, each that differs from the one at its place.
  struct DrawChanges {
    size_t head = 0, tail = 0;
    size_t count = 0;  // the draws that differ, before and now
  };
  DrawChanges ChangedDraws(const Batches& batches, const TileCache& cache, std::vector<uint8_t>* differs) const;
  // Whether the flush is drawn whole (RedrawWhole) rather than tile by tile: where most draws changed
  // after a flush that drew nearly every tile again, hardly any of them from the pixels under its changed
  // draws, finding which tiles to draw costs the calling thread more than drawing the few kept ones costs
  // the bands. When it is, *unchanged is the number of draws before the first that changed.
  bool DrawnWhole(const Batches& batches, const TileCache& cache, size_t* unchanged) const;
  // Draws every batch in bands of whole tile rows, each band making its tiles' keys as TileKeys does and
  // keeping those a draw hides; the next flush makes its keys whole. `unchanged`: as DrawnWhole found.
  void RedrawWhole(const Batches& batches, TileCache& cache, size_t unchanged);
  TileGroup StaleTiles(const TileCache& cache, const FlushKeys& keys) const;
  void RedrawTiles(const Batches& batches, const TileGroup& group, const FlushKeys& keys, TileCache& cache);
  // Of each tile of the group, the last draw that hides all of it (-1 for none): what comes before is
  // covered whatever it left.
  void HidingDraws(const Batches& batches, const TileGroup& group, const TileCache& cache,
                   std::vector<int32_t>& last) const;
  static TileGroup GroupOf(const TileCache& cache, const std::vector<uint32_t>& tiles);
  // The drawing is cut into bands of whole tile rows that the raster threads share (RunBands); a band
  // draws every batch into its own pixels only, through the limit, so the pixels do not depend on how
  // the frame was cut.
  void RunBands(int count, const std::function<void(int)>& job);
  // Notes where each batch of the flush reaches (its scissor and its primitives' bounds), for DrawBand.
  void NoteBatchReach(const Batches& batches);
  // Draws batches [from, to) of those NoteBatchReach noted last.
  void DrawBand(const Batches& batches, size_t from, size_t to, const Rect& area, const raster::TileMask* mask);

  Direct3D* d3d_;  // referenced
  Guid guid_;
  Surface* target_ = nullptr;  // referenced
  Surface* textures_[kMaxTextureStages] = {};
  uint32_t renderStates_[kRenderStateCount] = {};
  uint32_t stageStates_[kMaxTextureStages][kTextureStageStateCount] = {};
  Matrix world_, view_, projection_;
  Viewport7 viewport_;
  Material7 material_;
  bool inScene_ = false;
  int threads_ = 1;
  bool frameCache_ = true;
  bool callsChange_ = false;
  class RasterPool;
  Batches queue_;
  Batches spare_;                               // emptied batches kept for their storage
  std::vector<const Surface*> queuedSurfaces_;  // what the queue reads or writes
  std::vector<Surface*> retained_;              // textures unbound while queued draws read them, referenced
  std::vector<std::unique_ptr<TileCache>> caches_;
  uint64_t cacheUses_ = 0;  // for the least recently used cache
  // Processed draw calls, by a key of their input, for calls made again unchanged.
  std::unordered_multimap<uint64_t, std::shared_ptr<Processed>> processed_;
  // The records of the last scene's calls and of this one's, in the order of the calls: a frame that
  // repeats the last one makes its calls in the same order, so the record at the place the last scene
  // reached is tried first, before any key is made or looked up.
  std::vector<std::shared_ptr<Processed>> lastScene_, thisScene_;
  size_t nextInLast_ = 0;
  size_t processedBytes_ = 0;
  // Forgotten records, emptied for their storage: the small ones, and apart from them the few whose input
  // took kLargeSpare bytes or more (a particle system's thousands of vertices), kept for calls as large.
  std::vector<std::shared_ptr<Processed>> spareProcessed_, spareLarge_;
  size_t spareBytes_ = 0;
  static constexpr size_t kLargeSpare = 16u << 10;
  static constexpr size_t kSpareBudget = 16u << 20;
  uint64_t scenes_ = 0;
  static constexpr size_t kProcessedBudget = 48u << 20;
  static constexpr uint64_t kProcessedScenes = 8;
  std::vector<ClipVertex> clipScratch_;
  std::vector<raster::Vertex> screenScratch_;
  // Pixels that are always written before they are read: grown without being cleared, so that the
  // first frame to need megabytes of them (a dialog fading in over most of the screen) does not fill
  // them with zeros first.
  struct RawBytes {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    uint8_t* data() const { return bytes.get(); }
    // At least n bytes; what they held is lost when they grow.
    void Grow(size_t n) {
      if (n <= size) return;
      bytes.reset(new uint8_t[n]);
      size = n;
    }
    void Release() {
      bytes.reset();
      size = 0;
    }
  };
  RawBytes saveScratch_;
  std::vector<uint8_t> differsScratch_, redoScratch_;  // of TileKeys, kept for their storage
  std::vector<uint8_t> sameScratch_;  // of each tile redrawn: drawing left it as it was
  std::vector<int32_t> hidingScratch_;
  std::vector<Rect> batchReach_;  // of each batch of the flush drawn: its scissor and its primitives' bounds
  std::vector<uint8_t> tileModeScratch_;
  std::vector<size_t> rowStartScratch_;
  // Work below these is drawn on the calling thread alone: waking the others would cost more.
  // A band walks every batch again, and each thread woken costs the system a switch or two (many
  // times a plain switch's cost in a virtual machine, where waking a sleeping processor traps): a
  // band of tiles is worth its own thread only with a fair number of tiles in it, and a standing
  // screen's few changed tiles (smoke, dust, a lamp's motes) cost less drawn on one thread.
  static constexpr size_t kMinBandedTiles = 320;
  static constexpr size_t kMinBandTiles = 96;
  size_t minBandedTiles_ = kMinBandedTiles, minBandTiles_ = kMinBandTiles;
  static constexpr int kMinBandedPixels = 96 * 96;
  static constexpr int kBandsPerThread = 3;
  static constexpr int kWholeBandsPerThread = 2;
  std::unique_ptr<RasterPool> pool_;
  FlushStats lastFlush_;
  uint64_t tilesSeen_ = 0, tilesDrawn_ = 0;
  bool warnedCodecPath_ = false;
  // What PrepareBatch made of the states last, taken again while no state, texture or texel changed:
  // runs of calls with one state (text comes in many small calls) do not read every state again.
  struct Prepared;
  std::unique_ptr<Prepared> prepared_;
  bool statesChanged_ = true;
  struct ZCleared {
    uint64_t store = 0, version = ~0ull;
    float value = 0;
  } zCleared_;
};

}  // namespace pdx
