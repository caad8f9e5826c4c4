// The worker thread, a mixing thread and the main thread working on the sound system at once.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "core/sound/tsound.h"
#include "platform/os/ptime.h"
#include "soundfixture.h"

namespace {

// Runs three threads against one sound manager: its own worker, a mixer that advances the clock
// and pumps the device, and the main thread, which plays, stops, regroups and delivers at random.
// The callback tally needs no lock because finished sounds are reported on the main thread. The
// test asks for little more than that sounds start and finish while the threads overlap.
class TTally : public TSoundCallBack {
 public:
  void OnSoundDone(const std::shared_ptr<TSoundInstance>&, const std::shared_ptr<TSound>&) override { ++done; }
  int done = 0;  // main thread only
};

}  // namespace

TEST(SoundThreads, WorkerMixerAndMainThreadShareTheSoundSystem) {
  TSoundManager::TWorkerOptions options;
  options.startWorker = true;
  // Replaces the worker's sleep with one real millisecond whatever it asks for, so passes come
  // often and collide with the other threads.
  options.sleep = [](uint32_t) { plat::SleepMs(1); };
  TSoundRig rig(true, options);
  ASSERT_TRUE(rig.initResult);

  // The "output": moves the device on as a sound card's callback would, and time with it.
  std::atomic<bool> stop{false};
  std::thread mixer([&] {
    while (!stop.load()) {
      rig.clock.Advance(7);
      rig.audio.Pump();
      plat::SleepMs(1);
    }
  });

  std::vector<std::shared_ptr<TSound>> sounds;
  for (int i = 0; i < 6; ++i) {
    auto sound = TSound::Create(TString::Format("t%d;1;%d", i, i % 3));
    // Lengths run from 4410 frames at 44100 Hz, a tenth of a second, to 114660 at 22050 Hz, 5.2
    // seconds, so some sounds end during the run.
    sound->GetData()->source =
        std::make_shared<TPatternSource>(i % 2 ? 22050 : 44100, 1 + i % 2, 4410u * static_cast<uint32_t>(1 + i * 5));
    sound->GetData()->group = i % 3;
    sounds.push_back(sound);
  }
  TTally tally;
  // The fixed seed repeats the same draws on each run; the interleaving of the threads still
  // varies.
  std::mt19937 random(7);
  std::vector<std::shared_ptr<TSoundInstance>> held;
  int started = 0;
  for (int step = 0; step < 400; ++step) {
    const unsigned pick = random() % 6;
    switch (random() % 8) {
      case 0:
      case 1: {
        auto instance = sounds[pick]->Play(random() % 4 == 0);
        if (instance) {
          ++started;
          instance->SetCallBack(&tally, random() % 3 == 0 ? sounds[(pick + 1) % 6] : nullptr);
          held.push_back(instance);
        }
        break;
      }
      case 2:
        if (!held.empty()) {
          held[random() % held.size()]->Stop();
        }
        break;
      case 3:
        rig.manager->SetGroupVolume(static_cast<int>(pick % 3), static_cast<float>(random() % 100) / 100.0f);
        break;
      case 4:
        rig.manager->SetActive(random() % 4 != 0);
        break;
      default:
        rig.manager->DeliverStreamEvents();
        break;
    }
    // Drops the oldest reference, possibly of a sound still playing, so instances are also
    // released in mid-play.
    if (held.size() > 20) held.erase(held.begin());
    plat::SleepMs(1);
  }
  // The random steps may have left the manager inactive.
  rig.manager->SetActive(true);
  stop.store(true);
  mixer.join();
  rig.manager->DeliverStreamEvents();
  EXPECT_GT(started, 0);
  EXPECT_GT(tally.done, 0);
  held.clear();
  sounds.clear();
}
