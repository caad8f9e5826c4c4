// The line between the game and a portal's host window: event words out, command codes in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// There are no host windows here; the program talks to a channel. The null channel is the
// default; tests record what is posted and play the host's part through DeliverCommand.
class THostChannel {
 public:
  virtual ~THostChannel() = default;
  // One message to the host window: the two parameter words of a WM_USER.
  virtual void Post(uint32_t first, uint32_t second) = 0;
  // Whether the host window still exists.
  virtual bool IsHostAlive() const = 0;
  // A command code from the host, handled as the event pump handles a WM_USER that reaches
  // the main window.
  void DeliverCommand(uint32_t code);
};

class TNullHostChannel : public THostChannel {
 public:
  void Post(uint32_t, uint32_t) override {}
  bool IsHostAlive() const override { return false; }
};

class TRecordingHostChannel : public THostChannel {
 public:
  void Post(uint32_t first, uint32_t second) override { m_messages.emplace_back(first, second); }
  bool IsHostAlive() const override { return m_alive; }

  void SetAlive(bool alive) { m_alive = alive; }
  const std::vector<std::pair<uint32_t, uint32_t>>& Messages() const { return m_messages; }
  // The posted words as the bytes they carry, 8 a message, in order.
  std::vector<uint8_t> Bytes() const;
  // The zero-terminated texts the bytes spell, in order; an unfinished text is left out.
  std::vector<std::string> Texts() const;
  void Clear() { m_messages.clear(); }

 private:
  std::vector<std::pair<uint32_t, uint32_t>> m_messages;
  bool m_alive = true;
};

// Null puts the null channel back. The caller keeps ownership.
void SetHostChannel(THostChannel* channel);
THostChannel& GetHostChannel();

// Where delivered commands go; the event pump installs its own. Without one a command sets the
// game state "windowmessage" to the code, as the pump does. An empty function restores that.
void SetHostCommandSink(std::function<void(uint32_t code)> sink);
