// The sound manager's mutex as every stream, spooler and data-source operation takes it.
#pragma once

// Both do nothing while no sound manager exists. The mutex is recursive for its holder.
void LockSoundMutex();
void UnlockSoundMutex();

class TSoundMutexLock {
 public:
  TSoundMutexLock() { LockSoundMutex(); }
  ~TSoundMutexLock() { UnlockSoundMutex(); }
  TSoundMutexLock(const TSoundMutexLock&) = delete;
  TSoundMutexLock& operator=(const TSoundMutexLock&) = delete;
};
