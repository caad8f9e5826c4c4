// The model asset: the ".mesh" reader, the cache by file name and the asset map's loader.
#include "core/sprite/tmodel.h"

#include <utility>

#include "core/base/debuglog.h"
#include "core/sprite/tbytereader.h"

namespace {

bool RegisterModelKind()
{
  TAssetLoader loader;
  loader.kind = &TModel::ClassId;
  // The key is the plain file name, matching what Get looks up and registers.
  loader.makeKey = [](const TString& fullName, const TString&) { return fullName; };
  loader.load = [](const TString& loadName) -> std::shared_ptr<TAsset> { return TModel::Get(loadName); };
  TAssetMap::RegisterLoader("mesh", std::move(loader));
  return true;
}
[[maybe_unused]] const bool g_modelKindRegistered = RegisterModelKind();

// Eight 16-bit values per vertex.
constexpr size_t kVertexBytes = 8 * 2;
constexpr size_t kTriangleBytes = 3 * 2;

}  // namespace

std::shared_ptr<TModel> AssetAsModel(TAsset* asset)
{
  return AssetAs<TModel>(asset);
}

std::shared_ptr<TModel> TModel::Get(const TString& fileName)
{
  TAssetManager* manager = GetAssetManager();
  if (manager)
    if (auto live = AssetAsModel(manager->Find(fileName).get()))
      return live;
  auto model = std::make_shared<TModel>();
  if (!model->Init(fileName))
    return nullptr;
  // Registered after Init has succeeded, so a file that fails never takes the key.
  if (manager)
    manager->Register(fileName, model);
  return model;
}

bool TModel::Init(const TString& path)
{
  mesh_.reset();
  if (path.Find(".mesh") < 0)
    return false;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) {
    DebugLog("TModel::Init: Failed to load %s", path.CStr());
    return false;
  }
  return InitFromBytes(bytes.data(), bytes.size(), path);
}

bool TModel::InitFromBytes(const uint8_t* data, size_t size, const TString& path)
{
  // Dropped before anything is checked, so a failed read leaves no mesh instead of the old one.
  mesh_.reset();
  TByteReader in(data, data ? size : 0);
  if (!in.TakeTag("TRIS"))
    return false;
  // Three vertices and one triangle need 3 * 16 + 1 * 6 = 54 bytes after the counts; extra bytes
  // are accepted.
  uint16_t vertexCount = 0, triangleCount = 0;
  // The counts must fit the bytes that follow: a damaged mesh is refused whole.
  if (!in.ReadUInt16(vertexCount) || !in.ReadUInt16(triangleCount) ||
      in.Remaining() < vertexCount * kVertexBytes + triangleCount * kTriangleBytes) {
    DebugLog("TModel::Init: %s is damaged (shorter than its counts)", path.CStr());
    return false;
  }
  auto mesh = std::make_unique<TModelMesh>();
  mesh->vertexCount = vertexCount;
  mesh->vertices.resize(vertexCount);
  for (TModelVertex& vertex : mesh->vertices) {
    float values[8];
    for (float& value : values) {
      int16_t raw = 0;
      // The result needs no test, because the size check above covers every vertex and index read.
      in.ReadInt16(raw);
      // Values are stored in thousandths: 1500 becomes 1.5, and the range is -32.768 to 32.767.
      value = static_cast<float>(raw / 1000.0);
    }
    vertex.first = TVec3(values[0], values[1], values[2]);
    vertex.second = TVec3(values[3], values[4], values[5]);
    vertex.third = TVec2(values[6], values[7]);
  }
  mesh->indexCount = triangleCount * 3;
  mesh->indices.resize(static_cast<size_t>(mesh->indexCount));
  for (uint16_t& index : mesh->indices) {
    in.ReadUInt16(index);
    // Keeps the rule that each index names an existing vertex. The mesh is still local here, so
    // returning discards it and leaves mesh_ null.
    if (index >= vertexCount) {
      DebugLog("TModel::Init: %s is damaged (index %d of %d vertices)", path.CStr(), index, vertexCount);
      return false;
    }
  }
  mesh->path = path;
  // Stored on success alone, so after a failed reload Restore still has the last path that worked.
  path_ = path;
  mesh_ = std::move(mesh);
  return true;
}

void TModel::Restore()
{
  // A model that has never been read has no path and is left alone.
  if (path_.Length() > 0)
    Init(path_);
}
