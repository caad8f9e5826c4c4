// Shared by the fuzz targets that run scripts with their libraries: a capped allocator, an
// instruction budget that reaches coroutines, and a prelude that keeps scripts off the disk.
#ifndef tests_fuzz_fuzz_scriptlibs_h
#define tests_fuzz_fuzz_scriptlibs_h

#include "core/script/lua/lua.h"

namespace fuzzlibs {

// Instructions run since the last Begin, across every thread of the state.
extern int g_steps;

// Without the file functions: nothing a script names is read from the disk.
extern const char kNoFiles[];
// The file functions reach the fuzz files ("fuzz/..." names) and nothing else.
extern const char kFuzzFilesOnly[];

// Puts "print" out of the way and a coroutine.create that hooks its threads in place, rebuilds
// coroutine.wrap on it, then runs files, the text that decides what the file functions reach;
// false when that fails.
bool Prepare(lua_State *L, const char *files = kNoFiles);

// From here on the state's blocks count against a cap of a few megabytes.
void StartCap(lua_State *L);

// Starts the instruction budget on the thread (count hook, counter reset).
void Begin(lua_State *L);

// Takes the budget's hook off the thread.
void End(lua_State *L);

// Calls the function on top of the stack under the budget; errors are expected and ignored.
void Run(lua_State *L);

}  // namespace fuzzlibs

#endif
