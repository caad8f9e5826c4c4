// Reference-counted base of every display-layer object (surfaces, clippers, DirectDraw, Direct3D, devices).
#pragma once

#include <atomic>
#include <cstdint>

namespace pdx {

class Object {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  uint32_t AddRef() { return ++refs_; }
  // Deletes the object when the last reference goes; returns the references left.
  uint32_t Release() {
    const uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  Object() = default;
  virtual ~Object() = default;

 private:
  std::atomic<uint32_t> refs_{1};
};

// Releases a held reference and clears the pointer.
template <class T>
void SafeRelease(T*& object) {
  if (object) {
    object->Release();
    object = nullptr;
  }
}

}  // namespace pdx
