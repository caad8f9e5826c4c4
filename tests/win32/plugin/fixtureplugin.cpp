// A game-state plug-in the tests load: it answers a few states so the host can tell it is called.
#include <cstring>

#include "core/base/tgamestate.h"

namespace {

int* g_destroyed = nullptr;

class TFixtureHandler : public TGameStateHandler {
 public:
  ~TFixtureHandler() override {
    if (g_destroyed != nullptr) ++*g_destroyed;
  }
  bool OnStateChanged(const char* name, const char*) override { return strcmp(name, "plugintakes") == 0; }
  const char* QueryState(const char* name, const char* value) override {
    return strcmp(name, "plugin") == 0 ? "fixture" : value;
  }
  bool IsRestartRequested() override { return true; }
};

}  // namespace

#define FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))

FIXTURE_EXPORT TGameStateHandler* CreateHandler() {
#ifdef FIXTURE_DECLINES
  return nullptr;
#else
  return new TFixtureHandler;
#endif
}

#ifndef FIXTURE_WITHOUT_DESTROY
FIXTURE_EXPORT void DestroyHandler(TGameStateHandler* handler) { delete handler; }
#endif

// The test hands over a counter that the handler's destructor increments.
FIXTURE_EXPORT void FixtureCountDestroys(int* counter) { g_destroyed = counter; }
