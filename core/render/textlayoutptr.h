// TextLayoutPtr: an owning pointer to a text layout, deleted the way layouts are, so that a layout
// goes with the object that holds it and a second reset deletes nothing twice.
#pragma once

#include <memory>

#include "core/render/ttextlayout.h"

struct TextLayoutDeleter {
  void operator()(TTextLayout* layout) const { TTextLayout::Delete(layout); }
};
using TextLayoutPtr = std::unique_ptr<TTextLayout, TextLayoutDeleter>;
