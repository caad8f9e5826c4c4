// The scripted event source tests drive the event pump with, and the letterbox mapping.
#include <algorithm>

#include "platform/window/eventsource.h"

namespace plat {

bool ScriptedEventSource::Poll(WindowEvent* event) {
  if (queue.empty()) return false;
  *event = queue.front();
  queue.pop_front();
  return true;
}

bool ScriptedEventSource::GetMouse(int* x, int* y, int* width, int* height) {
  if (!hasWindow) return false;
  *x = mouseX;
  *y = mouseY;
  *width = windowWidth;
  *height = windowHeight;
  return true;
}

bool ScriptedEventSource::SetClipboardText(const std::string& text) {
  if (!clipboardWorks) return false;
  clipboard = text;
  return true;
}

void MapWindowToFrame(int x, int y, int windowWidth, int windowHeight, int frameWidth, int frameHeight, int* outX,
                      int* outY) {
  if (windowWidth <= 0 || windowHeight <= 0 || frameWidth <= 0 || frameHeight <= 0 ||
      (windowWidth == frameWidth && windowHeight == frameHeight)) {
    *outX = x;
    *outY = y;
    return;
  }
  // The same placement the presenter draws with: the largest aspect-keeping size, centred.
  const double scale = std::min(double(windowWidth) / frameWidth, double(windowHeight) / frameHeight);
  const int shownWidth = static_cast<int>(frameWidth * scale + 0.5);
  const int shownHeight = static_cast<int>(frameHeight * scale + 0.5);
  const int left = (windowWidth - shownWidth) / 2;
  const int top = (windowHeight - shownHeight) / 2;
  *outX = static_cast<int>((x - left) / scale);
  *outY = static_cast<int>((y - top) / scale);
  if (x < left) *outX = static_cast<int>((x - left) / scale) - 1;
  if (y < top) *outY = static_cast<int>((y - top) / scale) - 1;
}

}  // namespace plat
