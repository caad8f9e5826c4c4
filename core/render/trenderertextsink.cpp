// The text sink over the renderer: span lines as line lists, texture unbinding, the self-test target.
#include "core/render/trenderertextsink.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>

#include "core/render/trenderer.h"

// The span vertices are copied into renderer vertices byte for byte; this holds only while the
// two layouts agree field by field.
static_assert(sizeof(TSpanVertex) == sizeof(TVertex));
static_assert(offsetof(TSpanVertex, x) == offsetof(TVertex, x) && offsetof(TSpanVertex, rhw) == offsetof(TVertex, w) &&
              offsetof(TSpanVertex, diffuse) == offsetof(TVertex, diffuse) &&
              offsetof(TSpanVertex, specular) == offsetof(TVertex, specular) &&
              offsetof(TSpanVertex, u) == offsetof(TVertex, u) && offsetof(TSpanVertex, v) == offsetof(TVertex, v));

namespace {
constexpr int kSelfTestStripWidth = 800;
constexpr int kSelfTestStripHeight = 4;

struct TRendererKeptLines : TKeptLineList {
  using TKeptLineList::TKeptLineList;
  mutable std::vector<TVertex> vertices;  // a vertex list points at them while it is drawn
  // Unchanged while they keep their tag: the display knows them again by it.
  uint64_t tag = TVertexList::NewKeptTag();
};
}  // namespace

TRendererTextSink::~TRendererTextSink() { FinishSelfTest(); }

void TRendererTextSink::UnbindTexture() {
  if (TRenderer* renderer = TRenderer::Peek()) renderer->SetTexture(TRenderTextureRef());
}

void TRendererTextSink::DrawLineList(const TSpanVertex* vertices, int count) {
  TRenderer* renderer = TRenderer::Peek();
  if (renderer == nullptr || vertices == nullptr || count < 2) return;
  const size_t n = size_t(count) & ~size_t(1);  // a line list takes whole pairs
  m_lineVertices.resize(std::max(m_lineVertices.size(), n));
  std::memcpy(static_cast<void*>(m_lineVertices.data()), vertices, n * sizeof(TVertex));
  TVertexList list;
  list.InitFormat3(m_lineVertices.data(), int(n));
  renderer->DrawVertices(kPrimLineList, &list);
}

void TRendererTextSink::SetLinesChangeEveryFrame(bool changing) {
  if (TRenderer* renderer = TRenderer::Peek()) renderer->SetDrawsChangeEveryFrame(changing);
}

std::unique_ptr<TKeptLineList> TRendererTextSink::KeepLineList(const TSpanVertex* vertices, int count) {
  if (vertices == nullptr || count < 2) return nullptr;
  const size_t n = size_t(count) & ~size_t(1);
  auto kept = std::make_unique<TRendererKeptLines>(this);
  kept->vertices.resize(n);
  std::memcpy(static_cast<void*>(kept->vertices.data()), vertices, n * sizeof(TVertex));
  return kept;
}

void TRendererTextSink::DrawKeptLineList(const TKeptLineList& kept, int piece) {
  TRenderer* renderer = TRenderer::Peek();
  if (renderer == nullptr || kept.owner != this) return;
  const TRendererKeptLines& lines = static_cast<const TRendererKeptLines&>(kept);
  std::vector<TVertex>& vertices = lines.vertices;
  const size_t n = vertices.size();
  // Pieces keep whole pairs.
  const size_t step = piece >= 2 ? size_t(piece) & ~size_t(1) : n;
  for (size_t at = 0; at < n; at += step) {
    TVertexList list;
    list.InitFormat3(vertices.data() + at, int(std::min(step, n - at)));
    list.SetKeptTag(lines.tag);
    renderer->DrawVertices(kPrimLineList, &list);
  }
}

bool TRendererTextSink::SetKeptAlphas(TKeptLineList& kept, const uint8_t* alphas, int pairs) {
  if (kept.owner != this || alphas == nullptr) return false;
  TRendererKeptLines& lines = static_cast<TRendererKeptLines&>(kept);
  std::vector<TVertex>& vertices = lines.vertices;
  if (pairs < 0 || size_t(pairs) * 2 != vertices.size()) return false;
  for (size_t p = 0; p < size_t(pairs); ++p) {
    const uint32_t alpha = uint32_t(alphas[p]) << 24;
    vertices[2 * p].diffuse = (vertices[2 * p].diffuse & 0x00FFFFFFu) | alpha;
    vertices[2 * p + 1].diffuse = (vertices[2 * p + 1].diffuse & 0x00FFFFFFu) | alpha;
  }
  lines.tag = TVertexList::NewKeptTag();
  return true;
}

void TRendererTextSink::InvalidateWindows() {
  if (m_invalidate) m_invalidate();
}

TPoint TRendererTextSink::GetViewportOrigin() {
  TRenderer* renderer = TRenderer::Peek();
  if (renderer == nullptr) return TPoint();
  const TRect viewport = renderer->GetViewport();
  return TPoint(viewport.left, viewport.top);
}

float TRendererTextSink::GetHostScale() { return m_hostScale ? m_hostScale() : 0.0f; }

bool TRendererTextSink::GetVisibleRows(int& top, int& bottom) {
  TRenderer* renderer = TRenderer::Peek();
  top = bottom = 0;
  if (renderer == nullptr) return true;  // spans are dropped
  const TRect viewport = renderer->GetViewport();
  if (viewport.bottom <= viewport.top) return true;
  // Spans in a host window are in its pixels: the viewport scaled by the host's scale, rounded
  // outwards so that no row that shows is left out.
  const double host = GetHostScale();
  const double scale = host > 0.0 && std::isfinite(host) ? host : 1.0;
  const double first = std::floor(viewport.top * scale), last = std::ceil(viewport.bottom * scale);
  top = int(std::clamp(first, double(INT_MIN / 2), double(INT_MAX / 2)));
  bottom = int(std::clamp(last, double(INT_MIN / 2), double(INT_MAX / 2)));
  return true;
}

bool TRendererTextSink::CreateSelfTestTarget(int width, int height) {
  FinishSelfTest();  // a test left half done must not keep its target
  if (TRenderer::Peek() == nullptr) return false;
  m_selfTestTarget = TTexture::CreateRenderTarget(width, height, true);
  return m_selfTestTarget != nullptr;
}

bool TRendererTextSink::BeginSelfTestTarget() {
  TRenderer* renderer = TRenderer::Peek();
  if (renderer == nullptr || !m_selfTestTarget) return false;
  if (!renderer->BeginRenderTarget(m_selfTestTarget, 0)) return false;
  renderer->FillRect(TRect(0, 0, kSelfTestStripWidth, kSelfTestStripHeight), TVec4(0, 0, 0, 1), TRenderTextureRef());
  if (!renderer->Begin2d()) {
    renderer->EndRenderTarget();
    return false;
  }
  return true;
}

bool TRendererTextSink::EndSelfTestTarget(TLockedPixels& out) {
  out = TLockedPixels();
  TRenderer* renderer = TRenderer::Peek();
  if (renderer == nullptr || !m_selfTestTarget) return false;
  renderer->End2d();
  renderer->EndRenderTarget();
  uint32_t* pixels = nullptr;
  int pitch = 0;
  if (!m_selfTestTarget->Lock(&pixels, &pitch)) return false;
  m_selfTestLocked = true;
  if (pixels == nullptr || pitch < m_selfTestTarget->GetWidth()) return false;  // unlocked by FinishSelfTest
  out.pixels = reinterpret_cast<uint8_t*>(pixels);
  out.pitch = pitch * 4;
  out.width = m_selfTestTarget->GetWidth();
  out.height = m_selfTestTarget->GetHeight();
  return true;
}

void TRendererTextSink::FinishSelfTest() {
  if (!m_selfTestTarget) return;
  if (m_selfTestLocked) m_selfTestTarget->Unlock();
  m_selfTestLocked = false;
  m_selfTestTarget.reset();
  // The screen strip the test stood for is left clear.
  if (TRenderer* renderer = TRenderer::Peek())
    renderer->FillRect(TRect(0, 0, kSelfTestStripWidth, kSelfTestStripHeight), TVec4(0, 0, 0, 0), TRenderTextureRef());
}
