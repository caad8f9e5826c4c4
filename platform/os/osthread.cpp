// Threads and mutexes on the standard library; named mutexes live in one process-wide table.
#include "platform/os/osthread.h"

#include <chrono>
#include <map>

namespace plat {

Thread::~Thread() { Join(); }

bool Thread::Start(std::function<void()> body, ThreadPriority priority) {
  if (thread_.joinable() || !body)
    return false;
  priority_ = priority;
  running_.store(true, std::memory_order_release);
  try {
    thread_ = std::thread([this, body = std::move(body)]() {
      body();
      running_.store(false, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    running_.store(false, std::memory_order_release);
    return false;
  }
  return true;
}

void Thread::Join() {
  if (!thread_.joinable())
    return;
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach(); // a body that ends its own Thread cannot wait for itself
  else
    thread_.join();
}

bool RecursiveMutex::TryLockFor(uint32_t ms) {
  if (ms == 0)
    return mutex_.try_lock();
  return mutex_.try_lock_for(std::chrono::milliseconds(ms));
}

std::shared_ptr<RecursiveMutex> NamedMutex(const std::string& name) {
  if (name.empty())
    return std::make_shared<RecursiveMutex>();
  static std::mutex tableLock;
  static std::map<std::string, std::weak_ptr<RecursiveMutex>> table;
  std::lock_guard<std::mutex> guard(tableLock);
  // Drop names whose mutexes are gone, so the table does not grow with fresh GUID names.
  for (auto it = table.begin(); it != table.end();) {
    if (it->second.expired())
      it = table.erase(it);
    else
      ++it;
  }
  auto& slot = table[name];
  if (auto existing = slot.lock())
    return existing;
  auto created = std::make_shared<RecursiveMutex>();
  slot = created;
  return created;
}

} // namespace plat
