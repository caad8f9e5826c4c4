// Fuzz target: arbitrary bytes as a mesh file; a mesh that loads must hold what its counts say,
// every index naming one of its vertices.
#include <cstddef>
#include <cstdint>

#include "core/base/resolvepath.h"
#include "core/base/tasset.h"
#include "core/sprite/tmodel.h"

namespace {

void Check(const TModel &model) {
  const TModelMesh *mesh = model.GetMesh();
  if (!mesh) return;
  if (mesh->vertices.size() != static_cast<size_t>(mesh->vertexCount) ||
      mesh->indices.size() != static_cast<size_t>(mesh->indexCount) || mesh->indexCount % 3 != 0)
    __builtin_trap();
  for (uint16_t index : mesh->indices)
    if (index >= mesh->vertexCount) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 256 * 1024) return 0;
  TAssetManager assets;
  SetAssetManager(&assets);
  ClearAssetPaths();
  RegisterMemoryFile("fuzz/model.mesh", data, static_cast<uint32_t>(size));
  {
    TModel model;
    model.Init("fuzz/model.mesh");
    Check(model);
    model.Restore();
    Check(model);
    if (auto shared = TModel::Get("fuzz/model.mesh")) Check(*shared);
  }
  ClearAssetPaths();
  SetAssetManager(nullptr);
  return 0;
}
