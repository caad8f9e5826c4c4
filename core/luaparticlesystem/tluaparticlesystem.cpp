// The particle system: script state set-up and sharing, effect loading, spawning, animation and drawing.
#include "core/luaparticlesystem/tluaparticlesystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/base/debuglog.h"
#include "core/base/resolvepath.h"
#include "core/base/tasset.h"
#include "core/base/trandom.h"
#include "core/base/tsettings.h"
#include "platform/os/osguid.h"
#include "core/luaparticlesystem/t2dparticlerenderer.h"
#include "core/luaparticlesystem/tparticlenodes.h"
#include "core/luaparticlesystem/tparticlescriptstate.h"
#include "core/render/ttexture.h"
#include "core/script/lua/lauxlib.h"
#include "core/script/lua/lualib.h"
#include "core/script/scriptbind.h"
#include "core/script/scriptprotect.h"
#include "core/script/tscript.h"
#include "core/script/tscriptcode.h"
#include "platform/os/zeroedmemory.h"

// Runs particle effects described by Lua scripts. SetupScript prepares a script state, private or
// shared by several systems, with its node factories, bound functions and library; Load then runs
// an effect in it. Update calls the effect's own Update function and then animates, so particles
// spawned by that call already move in the same step. CreateParticles runs the init program on
// each new record and Animate runs the anim program on the live ones, both through a precomputed
// form where one can be built. Since a state can be shared, its current pointer must name the
// system at work before script code runs.
extern const unsigned char kParticleLibraryChunk[];
extern const std::size_t kParticleLibraryChunk_size;

namespace {

// Counts constructed systems: the first constructor makes the shared random generator, and the
// destructor that brings this to zero deletes it.
int g_liveSystems = 0;
// Numbers are not reused, so each shared system keeps its own global; the third one gets Update2.
int g_nextSystemNumber = 0;
TRandom* g_sharedRandom = nullptr;
// Lives as long as its users count is above zero; ReleaseScript clears it with the last user, and
// the next sharing system then makes a new state.
TParticleScriptState* g_sharedScript = nullptr;

// Reads the message from the top of the Lua stack, so call it before anything else is pushed or
// the stack is restored.
void LogScriptFailure(lua_State* L, const char* what, const TString& text)
{
  DebugLog("DoLuaString Lua Error: %s\n\twhen %s %s", ScriptErrorText(L, -1).CStr(), what, text.CStr());
}

}  // namespace

int TLuaParticleSystem::GetLiveSystemCount() { return g_liveSystems; }

TLuaParticleSystem::TLuaParticleSystem(TParticleRenderer* renderer)
{
  if (!renderer) {
    renderer = new T2dParticleRenderer();
    ownsRenderer_ = true;
  }
  renderer_ = renderer;
  collection_ = std::make_unique<TParticleCollection>();
  if (!g_sharedRandom) {
    g_sharedRandom = new TRandom();
    const plat::Guid guid = plat::NewGuid();
    // All four words of a new GUID seed the generator, so effects differ from run to run.
    const uint32_t key[4] = {guid.Word(0), guid.Word(1), guid.Word(2), guid.Word(3)};
    g_sharedRandom->SeedByArray(key, 4);
    SetParticleRandom(g_sharedRandom);
  }
  ++g_liveSystems;
  sharedState_ = IsEnabled("lpsonescript");
  if (sharedState_)
    systemNumber_ = g_nextSystemNumber++;
  // Comes last because it resets the collection, asks the renderer for its init script and depends
  // on the latched sharing choice.
  SetupScript();
}

TLuaParticleSystem::~TLuaParticleSystem()
{
  if (--g_liveSystems == 0) {
    // The particle functions must let go of the generator before it is deleted.
    SetParticleRandom(nullptr);
    delete g_sharedRandom;
    g_sharedRandom = nullptr;
  }
  ReleaseScript();
  collection_.reset();
  storage_.reset();
  if (ownsRenderer_)
    delete renderer_;
  renderer_ = nullptr;
}

// Clears script_ first, so a second call returns at once. A private state is deleted here; a
// shared one only loses a user until the last system leaves.
void TLuaParticleSystem::ReleaseScript()
{
  TParticleScriptState* state = script_;
  script_ = nullptr;
  if (!state)
    return;
  // In a shared state another system may be current; only a pointer to this one has to go.
  if (state->current == this)
    state->current = nullptr;
  lua_State* L = state->script ? state->script->GetState() : nullptr;
  if (L) {
    // The cached Update chunk goes with the system.
    LuaStackGuard guard(L);
    ScriptProtect(L, 0, 0, [this](lua_State* s) {
      // The registry key is this system's address, and storing nil removes the entry, so a
      // surviving shared state does not keep the chunk alive.
      lua_pushlightuserdata(s, this);
      lua_pushnil(s);
      lua_rawset(s, LUA_REGISTRYINDEX);
    });
  }
  if (state == g_sharedScript) {
    if (--state->users > 0) {
      if (L) {
        LuaStackGuard guard(L);
        state->script->DoLuaString(TString::Format("Update%d=nil", systemNumber_));
        // A threshold of 0 is below whatever is in use, so Lua collects at once and frees what
        // this system dropped; the second call then raises the threshold to 20 KB.
        lua_setgcthreshold(L, 0);
        lua_setgcthreshold(L, 20);
      }
      return;
    }
    g_sharedScript = nullptr;
  }
  delete state;
}

void TLuaParticleSystem::SetupScript()
{
  arena_.clear();
  arenaFill_ = 0;
  statement_.clear();
  statementBroken_ = false;
  animStream_.clear();
  initStream_.clear();
  valueFunctions_.clear();
  memberSizes_.clear();
  // The collection points into storage_, so it must be reset before that memory is freed.
  collection_->Reset();
  storage_.reset();
  pendingCapacity_ = -1;
  // FastFor recognises a program by its step count and record length alone, so without this a new
  // program of the same size would run the old one's precomputed form.
  fastInit_ = TFastCache();
  fastAnim_ = TFastCache();
  // An empty text means nothing is cached, which makes the next Update compile its call in the new
  // state.
  updateText_ = TString();

  bool created = false;
  if (sharedState_ && g_sharedScript) {
    // A repeated set-up already holds the shared state, so users counts systems, not calls.
    if (script_ != g_sharedScript) {
      ReleaseScript();
      script_ = g_sharedScript;
      ++script_->users;
    }
  } else {
    ReleaseScript();
    script_ = new TParticleScriptState();
    script_->script = std::make_unique<TScript>(nullptr);
    script_->users = 1;
    created = true;
    if (sharedState_)
      g_sharedScript = script_;
  }
  script_->current = this;
  lua_State* L = GetState();
  if (!L)
    return;

  if (created) {
    LuaStackGuard guard(L);
    const int status = ScriptProtect(L, 0, 0, [](lua_State* s) {
      luaopen_math(s);
      lua_settop(s, 0);
      lua_pushliteral(s, "ParticleMemberMT");
      lua_newtable(s);
      lua_settable(s, LUA_GLOBALSINDEX);
      BindParticleRandomFunctions(s);
    });
    if (status != 0)
      DebugLog("Lua error: %s", ScriptErrorText(L, -1).CStr());
  }

  // Operators go straight into the map, named functions through RegisterFactory. Some share a
  // node: "lt" and "fLess" both make FLt, "le" and "fLessEqual" both make FLe.
  factories_.clear();
  factories_["assign"] = &FAssign::Create;
  factories_["lt"] = &FLt::Create;
  factories_["le"] = &FLe::Create;
  factories_["add"] = &FAdd::Create;
  factories_["unm"] = &FUnm::Create;
  factories_["mul"] = &FMul::Create;
  factories_["div"] = &FDiv::Create;
  factories_["sub"] = &FSub::Create;
  factories_["index"] = &FIndex::Create;
  factories_["vindex"] = &FVIndex::Create;
  factories_["newindex"] = &FNewIndex::Create;
  RegisterFactory("fTimeScale", &FTimeScale::Create);
  RegisterFactory("fAge", &FAge::Create);
  RegisterFactory("fPick", &FPick::Create);
  RegisterFactory("fFade", &FFade::Create);
  RegisterFactory("fOpenCycle", &FOpenCycle::Create);
  RegisterFactory("fClosedCycle", &FClosedCycle::Create);
  RegisterFactory("fAlpha", &FAlpha::Create);
  RegisterFactory("fDebug", &FDebug::Create);
  RegisterFactory("fDistance", &FDistance::Create);
  RegisterFactory("f2dRadius", &F2dRadius::Create);
  RegisterFactory("f2dRotation", &F2dRotation::Create);
  RegisterFactory("fVec", &FVec::Create);
  RegisterFactory("fRange", &FRange::Create);
  RegisterFactory("fExpire", &FExpire::Create);
  RegisterFactory("fLess", &FLt::Create);
  RegisterFactory("fLessEqual", &FLe::Create);

  // Must precede the library and the renderer's init script, which run below and may call these
  // functions.
  BindScriptFunctions();

  // Once per state: a system that joins the shared state finds the library already loaded.
  if (created) {
    LuaStackGuard guard(L);
    ScriptProtect(L, 0, 0, [](lua_State* s) {
      lua_dobuffer(s, reinterpret_cast<const char*>(kParticleLibraryChunk), kParticleLibraryChunk_size,
                   "particles.lua");
    });
  }
  // The renderer's members are allocated from zero, ahead of the effect's, because CreateParticles
  // copies the renderer's default particle to the front of the record.
  floatsPerParticle_ = 0;
  {
    LuaStackGuard guard(L);
    const char* init = renderer_->GetInitScript();
    ScriptProtect(L, 0, 0, [init](lua_State* s) {
      lua_dobuffer(s, init, std::strlen(init), "TLuaParticleSystem ParticleRenderer init string");
    });
  }
}

void TLuaParticleSystem::BindScriptFunctions()
{
  lua_State* L = GetState();
  LuaStackGuard guard(L);
  // The functions are bound to the state record, not to this system, so they can serve every
  // system that shares it.
  const int status = ScriptProtect(L, 0, 0, [this](lua_State* s) { BindParticleSystemFunctions(s, script_); });
  if (status != 0)
    DebugLog("Lua error: %s", ScriptErrorText(L, -1).CStr());
}

TScript* TLuaParticleSystem::GetScript() const
{
  return script_ ? script_->script.get() : nullptr;
}

lua_State* TLuaParticleSystem::GetState() const
{
  TScript* script = GetScript();
  return script ? script->GetState() : nullptr;
}

void TLuaParticleSystem::SetFxHost(TParticleFxHost* host)
{
  fxHost_ = host;
}

// Returns false only without a script state or when a file is missing or cannot be loaded. Script
// text that does not parse, or an error while running, is logged or dropped and still gives true.
bool TLuaParticleSystem::Load(const TString& name)
{
  // A fraction of a particle owed by the previous effect must not carry over.
  accumulator_ = 0.0f;
  TScript* script = GetScript();
  if (!script)
    return false;
  script_->current = this;
  lua_State* L = script->GetState();
  int status = 0;
  // A name containing ".lua" is a file; anything else is itself the script text.
  if (name.Find(".lua") < 0) {
    LuaStackGuard guard(L);
    // The single result is the compiled chunk, left on the stack for RunFunction to call.
    status = ScriptProtect(L, 0, 1, [&name](lua_State* s) {
      if (luaL_loadtextbuffer(s, name.CStr(), static_cast<size_t>(name.Length()), name.CStr()) != 0)
        lua_error(s);
    });
    if (status == 0)
      status = script->RunFunction(0, 0);
    else
      LogScriptFailure(L, "parsing", name);
  } else {
    if (!FileExists(name))
      return false;
    // Finds the last slash: "fx/fire/a.lua" gives 7 and the folder "fx/fire/"; without a slash it
    // gives -1 and an empty folder.
    const int slash = [&name] {
      int at = -1;
      for (int i = 0; i < name.Length(); ++i)
        if (name.CharAt(i) == '/')
          at = i;
      return at;
    }();
    folder_ = slash >= 0 ? name.Substr(0, slash + 1) : TString();
    TString error;
    std::shared_ptr<TScriptCode> code = TScriptCode::Load(name, folder_ + "?;assets/?;assets/fx/?", &error);
    if (!code) {
      DebugLog("Particle effect %s did not load: %s", name.CStr(), error.CStr());
      return false;
    }
    effect_ = code;
    LuaStackGuard guard(L);
    const std::vector<char>& bytes = code->GetBytes();
    status = ScriptProtect(L, 0, 1, [&bytes, &name](lua_State* s) {
      if (luaL_loadbuffer(s, bytes.data(), bytes.size(), name.CStr()) != 0)
        lua_error(s);
    });
    if (status == 0)
      status = script->RunFunction(0, 0);
    else
      LogScriptFailure(L, "parsing", name);
  }
  if (status != 0 && (!statement_.empty() || statementBroken_)) {
    // A statement a script error cut short must not become the front of the next one.
    DebugLog("Particle statement left unfinished by %s was dropped", name.CStr());
    statement_.clear();
    statementBroken_ = false;
  }
  // Effects in a shared state all define the same global Update, so it is copied to a numbered
  // name before another Load replaces it.
  if (sharedState_) {
    LuaStackGuard guard(L);
    script->DoLuaString(TString::Format("Update%d=Update", systemNumber_));
  }
  done_ = false;
  return true;
}

void TLuaParticleSystem::RunUpdateChunk(const char* call)
{
  TScript* script = GetScript();
  if (!script || !script->GetState())
    return;
  lua_State* L = script->GetState();
  LuaStackGuard guard(L);
  // The text changes only with the step length, so it is compiled once and kept in the registry;
  // no call text means the step is the last one's.
  if (call != nullptr && (std::strcmp(call, updateText_.CStr()) != 0 || updateText_.Length() == 0)) {
    const TString text(call);
    const int status = ScriptProtect(L, 0, 0, [this, &text](lua_State* s) {
      // The key goes under the compiled chunk, the order lua_rawset expects.
      lua_pushlightuserdata(s, this);
      if (luaL_loadtextbuffer(s, text.CStr(), static_cast<size_t>(text.Length()), text.CStr()) != 0)
        lua_error(s);
      lua_rawset(s, LUA_REGISTRYINDEX);
    });
    if (status != 0) {
      LogScriptFailure(L, "parsing", text);
      // Forgetting the text forces a new compile next time; otherwise the chunk of an earlier step
      // could run in its place.
      updateText_ = TString();
      return;
    }
    updateText_ = text;
  }
  lua_pushlightuserdata(L, this);
  lua_rawget(L, LUA_REGISTRYINDEX);
  script->RunFunction(0, 0);
}

void TLuaParticleSystem::Update(int32_t milliseconds)
{
  // A 16 ms step becomes "Update(0.016000);", or "Update2(0.016000);" for shared system 2. Six
  // decimals keep whole milliseconds distinct.
  const double seconds = milliseconds / 1000.0;
  if (script_)
    script_->current = this;
  // Frames mostly repeat the step: its text is written again only when it changes.
  if (updateText_.Length() > 0 && milliseconds == updateMilliseconds_) {
    RunUpdateChunk(nullptr);
  } else {
    char call[96];
    if (sharedState_)
      std::snprintf(call, sizeof call, "Update%d(%f);", systemNumber_, seconds);
    else
      std::snprintf(call, sizeof call, "Update(%f);", seconds);
    // Recorded even if compiling then fails: the text is empty in that case, so the test above
    // still rejects the shortcut.
    updateMilliseconds_ = milliseconds;
    RunUpdateChunk(call);
  }
  Animate(milliseconds);
}

namespace {
bool g_fastPrograms = true;
}  // namespace

void TLuaParticleSystem::SetFastPrograms(bool on) { g_fastPrograms = on; }

// Null tells the caller to interpret the program with RunParticleProgram. A failed build is cached
// too, so it is not tried again every frame.
const TFastProgram* TLuaParticleSystem::FastFor(const TParticleProgram& program, TFastCache* cache, int recordLength)
{
  if (!g_fastPrograms)
    return nullptr;
  if (cache->steps != program.size() || cache->recordLength != recordLength) {
    cache->steps = program.size();
    cache->recordLength = recordLength;
    cache->usable = BuildFastProgram(program, recordLength, &cache->program);
  }
  return cache->usable ? &cache->program : nullptr;
}

void TLuaParticleSystem::PrepareContext(TParticleContext* context) const
{
  context->SetLayout(0, memberSizes_.data(), static_cast<int>(memberSizes_.size()));
}

void TLuaParticleSystem::Animate(int32_t milliseconds)
{
  TParticleList& live = collection_->GetLive();
  if (live.empty())
    return;
  TParticleContext context;
  PrepareContext(&context);
  // The elapsed time is unsigned, so a negative step must become 0; -5 would otherwise turn into
  // 4294967291.
  context.elapsed = milliseconds > 0 ? static_cast<uint32_t>(milliseconds) : 0;
  TValueStackStorage storage;
  TValueStack stack(&storage, &valueFunctions_);
  if (const TFastProgram* fast = FastFor(animStream_, &fastAnim_, context.RecordLength())) {
    // A batch of particles at a time, step by step; then the dead leave, in list order.
    const int batch = FastBatchSize(*fast);
    float* particles[kFastBatch];
    TParticleList::iterator at[kFastBatch];
    uint8_t alive[kFastBatch];
    for (auto it = live.begin(); it != live.end();) {
      int n = 0;
      for (; n < batch && it != live.end(); ++it, ++n) {
        particles[n] = *it;
        at[n] = it;
      }
      // By now the iterator stands past the whole batch, so the kills below never remove the
      // element it points to. This needs a list whose other iterators stay valid when one element
      // leaves.
      RunFastProgramBatch(*fast, particles, n, context.elapsed, alive);
      for (int i = 0; i < n; ++i)
        if (!alive[i])
          collection_->Kill(at[i]);
    }
    return;
  }
  for (auto it = live.begin(); it != live.end();) {
    RunParticleProgram(animStream_, *it, context, stack);
    // Kill returns the following position; advancing as well would skip a particle.
    if (context.alive == 0)
      it = collection_->Kill(it);
    else
      ++it;
  }
}

void TLuaParticleSystem::CreateParticles(float n)
{
  EnsurePool();
  // A NaN would stay in the accumulator and stop all later spawning, and an infinity would never
  // count down.
  if (collection_->GetCapacity() == 0 || !std::isfinite(n))
    return;
  // Fractions carry over between calls. With 0.25 per call from zero, the first call spawns one
  // and leaves -0.75; the next three reach 0 and spawn none, and the fifth spawns again.
  accumulator_ += n;
  TParticleContext context;
  PrepareContext(&context);
  context.elapsed = 0;
  TValueStackStorage storage;
  TValueStack stack(&storage, &valueFunctions_);
  // The smaller size wins, so a record shorter than the renderer's particle is not overrun: sizes
  // 8 and 6 copy 6 floats.
  const int defaults = std::min(renderer_->GetParticleSize(), floatsPerParticle_);
  const float* defaultParticle = renderer_->GetDefaultParticle();
  const TFastProgram* fast = FastFor(initStream_, &fastInit_, context.RecordLength());
  while (accumulator_ > 0.0f) {
    accumulator_ -= 1.0f;
    float* particle = collection_->Spawn();
    // The pool is full. With 5 owed and 2 records free, the third try fails and 2 stay owed to the
    // next call.
    if (!particle)
      break;
    // Records are reused, so a dead particle's values are wiped first; then come the defaults, and
    // the init program has the last word.
    std::memset(particle, 0, sizeof(float) * static_cast<size_t>(floatsPerParticle_));
    if (defaults > 0)
      std::memcpy(particle, defaultParticle, sizeof(float) * static_cast<size_t>(defaults));
    uint8_t alive = 1;  // an init program cannot kill its particle
    if (fast)
      RunFastProgramBatch(*fast, &particle, 1, context.elapsed, &alive);
    else
      RunParticleProgram(initStream_, particle, context, stack);
  }
}

void TLuaParticleSystem::SetAlpha(float value)
{
  // The comparison is false for NaN, which therefore becomes 0, as do negative values; 1.7 becomes
  // 1.
  alpha_ = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
}

void TLuaParticleSystem::Render(const TVec3& offset)
{
  if (collection_->GetLiveCount() > 0)
    renderer_->Render(offset, alpha_, collection_->GetLive(), collection_->GetCapacity());
}

void TLuaParticleSystem::SetRendererOption(const TString& name, const float values[4])
{
  renderer_->SetOption(name, values);
}

// This memory comes from AllocateZeroed, so delete[] must not be used on it.
void TLuaParticleSystem::TStorageFree::operator()(float* p) const { plat::FreeZeroed(p); }

bool TLuaParticleSystem::SetNumParticles(int n)
{
  // Multiplied in 64 bits: 1048576 particles of 4096 floats make 4294967296, too large for an int.
  // At that record length the pool limit allows 16384 particles.
  const int64_t floats = static_cast<int64_t>(n) * floatsPerParticle_;
  if (n < 0 || n > kMaxParticles || floats > kMaxPoolFloats) {
    DebugLog("SetNumParticles: %d particles of %d floats refused", n, floatsPerParticle_);
    return false;
  }
  // Every record becomes free now; the records themselves are laid out when first needed.
  collection_->Reset();
  storage_.reset();
  pendingCapacity_ = n;
  return true;
}

void TLuaParticleSystem::EnsurePool()
{
  if (pendingCapacity_ < 0)
    return;
  const int n = pendingCapacity_;
  // Cleared before allocating, so a failed allocation is not repeated until SetNumParticles asks
  // again.
  pendingCapacity_ = -1;
  // Asking for at least one float keeps an empty pool from looking like a failed allocation.
  const size_t floats = std::max<size_t>(static_cast<size_t>(n) * static_cast<size_t>(floatsPerParticle_), 1);
  // Fresh zeroed pages: a large pool costs only the pages its particles touch.
  storage_.reset(static_cast<float*>(plat::AllocateZeroed(floats * sizeof(float))));
  if (!storage_) {
    DebugLog("SetNumParticles: no memory for %d particles of %d floats", n, floatsPerParticle_);
    return;
  }
  // The collection only borrows this memory; storage_ stays the owner.
  collection_->Resize(n, floatsPerParticle_, storage_.get());
}

// Tries the name as given, then inside the effect's folder: "spark.png" with folder "fx/fire/"
// becomes "fx/fire/spark.png". If neither is found, the renderer is left as it was.
void TLuaParticleSystem::SetTextureByName(const TString& name)
{
  TAssetMap assets;
  // Quiet: a name found only in the effect's folder is no failure.
  assets.AddAsset(name, nullptr, true);
  std::shared_ptr<TTexture> texture;
  if (assets.HasAsset(name))
    texture = assets.GetTexture(name);
  if (!texture) {
    // The second name was never added to the map, so it has to load on request.
    assets.SetAutoLoad(true);
    texture = assets.GetTexture(folder_ + name);
  }
  if (texture)
    renderer_->SetTexture(texture);
}
