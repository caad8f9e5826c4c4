// TModel: a triangle mesh asset read from a ".mesh" file (eight values per vertex, three indices per triangle).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/tasset.h"
#include "core/base/tstring.h"
#include "core/base/tvec.h"

struct TModelVertex {
  TVec3 first;
  TVec3 second;
  TVec2 third;
};

struct TModelMesh {
  std::vector<TModelVertex> vertices;
  int vertexCount = 0;
  std::vector<uint16_t> indices;
  int indexCount = 0;
  TString path;
};

class TModel : public TAsset {
 public:
  MG_CLASS_IDENTITY(TModel, TAsset)

  // The live model under the file name, else a new one read and registered; empty on failure.
  static std::shared_ptr<TModel> Get(const TString& fileName);

  TModel() = default;
  // Reads the mesh; false (and no mesh) for a path without ".mesh", a missing file, a wrong tag
  // or a damaged file.
  bool Init(const TString& path);
  // The reader over a mesh file's bytes already in memory; path names it in log lines and is
  // kept for Restore.
  bool InitFromBytes(const uint8_t* data, size_t size, const TString& path);

  void ReleaseDeviceData() override {}
  // Reads the file again from the stored path.
  void Restore() override;

  // Null until a file has been read.
  const TModelMesh* GetMesh() const { return mesh_.get(); }

 private:
  std::unique_ptr<TModelMesh> mesh_;
  TString path_;
};
