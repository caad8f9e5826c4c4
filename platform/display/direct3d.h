// The Direct3D-7-style object: device enumeration, z-buffer and texture formats, device creation, evict.
#pragma once

#include <cstdint>

#include "platform/display/object.h"
#include "platform/display/pdxtypes.h"

namespace pdx {

class DirectDraw;
class Device;
class Surface;

using EnumDevicesCallback7 = Result (*)(const char* description, const char* name, DeviceDesc7* desc, void* context);
using EnumPixelFormatsCallback = Result (*)(PixelFormat* format, void* context);

class Direct3D : public Object {
 public:
  // Software device first, then the hardware one and the transform-and-light one when the profile has them.
  Result EnumDevices(EnumDevicesCallback7 callback, void* context);
  Result EnumZBufferFormats(const Guid& device, EnumPixelFormatsCallback callback, void* context);
  Result EnumTextureFormats(const Guid& device, EnumPixelFormatsCallback callback, void* context);
  // The render target needs DDSCAPS_3DDEVICE; its attached z-buffer is used when present.
  Result CreateDevice(const Guid& device, Surface* renderTarget, Device** out);
  Result EvictManagedTextures();

  DirectDraw* directDraw() const { return dd_; }
  // The description of an enumerated device; false for an unknown GUID.
  static bool DescribeDevice(const Guid& device, DeviceDesc7* out);

 private:
  friend class DirectDraw;
  explicit Direct3D(DirectDraw* dd);
  ~Direct3D() override;
  DirectDraw* dd_;  // referenced
};

}  // namespace pdx
