// The line between the game and a portal's host window: event words out, command codes in.
#include "win32/hostchannel.h"

#include "core/base/tgamestate.h"

namespace {

TNullHostChannel g_nullChannel;
THostChannel* g_channel = nullptr;
std::function<void(uint32_t)> g_sink;

}  // namespace

void THostChannel::DeliverCommand(uint32_t code) {
  if (g_sink) {
    g_sink(code);
    return;
  }
  if (TGameState* state = GetGameState()) state->SetStateInt("windowmessage", static_cast<int>(code));
}

std::vector<uint8_t> TRecordingHostChannel::Bytes() const {
  std::vector<uint8_t> bytes;
  for (const auto& [first, second] : m_messages)
    for (uint32_t word : {first, second})
      for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(word >> shift));
  return bytes;
}

std::vector<std::string> TRecordingHostChannel::Texts() const {
  std::vector<std::string> texts;
  const std::vector<uint8_t> bytes = Bytes();
  // Each text ends in the message that carries its zero; the rest of that message is filler.
  std::string current;
  for (size_t at = 0; at < bytes.size(); at += 8) {
    for (size_t i = at; i < at + 8; ++i) {
      if (bytes[i] == 0) {
        texts.push_back(current);
        current.clear();
        break;
      }
      current.push_back(static_cast<char>(bytes[i]));
    }
  }
  return texts;
}

void SetHostChannel(THostChannel* channel) { g_channel = channel; }

THostChannel& GetHostChannel() { return g_channel != nullptr ? *g_channel : g_nullChannel; }

void SetHostCommandSink(std::function<void(uint32_t code)> sink) { g_sink = std::move(sink); }
