// TLuaParticleSystem: one particle effect: its script state, compiled programs, particle pool and renderer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/base/tstring.h"
#include "core/base/tvec.h"
#include "core/luaparticlesystem/tparticlecollection.h"
#include "core/luaparticlesystem/tparticlefunction.h"
#include "core/script/lua/lua.h"

class TParticleRenderer;
class TScript;
class TScriptCode;
struct TParticleScriptState;

// Whoever places an effect in a scene answers the effect script's "CreateFx".
class TParticleFxHost {
 public:
  virtual ~TParticleFxHost() = default;
  // The script's table argument is at index 1; leaves the stack as it found it.
  virtual void CreateFx(lua_State* L) = 0;
};

class TLuaParticleSystem {
 public:
  // Limits that keep a record, the pool and a program's steps inside what they can address.
  static constexpr int kMaxRecordFloats = 4096;
  static constexpr int kMaxParticles = 1 << 20;
  static constexpr int64_t kMaxPoolFloats = int64_t{1} << 26;
  static constexpr int kArenaBlock = 1024;

  // Without a renderer the system makes and owns a T2dParticleRenderer.
  explicit TLuaParticleSystem(TParticleRenderer* renderer = nullptr);
  virtual ~TLuaParticleSystem();
  TLuaParticleSystem(const TLuaParticleSystem&) = delete;
  TLuaParticleSystem& operator=(const TLuaParticleSystem&) = delete;

  // An effect file (a name with ".lua") or script text; false when the file is missing or does
  // not compile.
  virtual bool Load(const TString& name);
  // The effect's Update, then the anim program on every live particle.
  virtual void Update(int32_t milliseconds);

  // Back to the constructed state: no programs, members or particles; a fresh script state
  // (or the shared one) with the library and the renderer's members.
  void SetupScript();
  void Animate(int32_t milliseconds);
  void SetAlpha(float value);
  float GetAlpha() const { return alpha_; }
  void Render(const TVec3& offset);
  bool IsDone() const { return done_; }

  // The compiler (script functions and native registration).
  void RegisterFactory(const TString& name, TParticleFactory factory);
  std::shared_ptr<TParticleFunction> CreateValueNode(const TString& name);
  // The node is not owned; returns the member base (-1 for the first).
  int RegisterValueFunction(const TString& name, TParticleFunction* node);
  int Allocate(int n);
  int CompileParam(lua_State* L);
  void AccumulateInitStream();
  void AccumulateAnimStream();

  // Script functions of the effect.
  void SetRendererOption(const TString& name, const float values[4]);
  // False, with the pool as it was, when the count or the pool size is refused.
  bool SetNumParticles(int n);
  void SetTextureByName(const TString& name);
  void CreateParticles(float n);
  int GetParticleCount() const { return collection_->GetLiveCount(); }
  void Done() { done_ = true; }

  // The host that answers "CreateFx" (not owned); null removes the function's target.
  void SetFxHost(TParticleFxHost* host);
  TParticleFxHost* GetFxHost() const { return fxHost_; }

  TScript* GetScript() const;
  lua_State* GetState() const;
  TParticleRenderer* GetRenderer() const { return renderer_; }
  TParticleCollection& GetCollection()
  {
    EnsurePool();
    return *collection_;
  }
  const TParticleProgram& GetInitProgram() const { return initStream_; }
  const TParticleProgram& GetAnimProgram() const { return animStream_; }
  const TParticleProgram& GetStatement() const { return statement_; }
  int GetFloatsPerParticle() const { return floatsPerParticle_; }
  const std::vector<uint8_t>& GetMemberSizes() const { return memberSizes_; }
  const std::vector<TParticleFunction*>& GetValueFunctions() const { return valueFunctions_; }
  float GetAccumulator() const { return accumulator_; }
  int GetArenaFill() const { return arenaFill_; }
  const TString& GetFolder() const { return folder_; }
  int GetSystemNumber() const { return systemNumber_; }
  bool IsSharedState() const { return sharedState_; }

  static int GetLiveSystemCount();
  // Programs run through their precomputed form where they have one (on unless turned off; the
  // tests compare both ways).
  static void SetFastPrograms(bool on);

 private:
  void BindScriptFunctions();
  void Accumulate(TParticleProgram* program, const char* which);
  uint8_t* ArenaBytes(int n);
  void PrepareContext(TParticleContext* context) const;
  void RunUpdateChunk(const char* call);
  void ReleaseScript();
  // The pool asked for, laid out when first needed: members allocated after "SetNumParticles" then
  // cost nothing until the records are used, however many there are.
  void EnsurePool();
  int PoolCapacity() const { return pendingCapacity_ >= 0 ? pendingCapacity_ : collection_->GetCapacity(); }
  struct TStorageFree {
    void operator()(float* p) const;
  };

  bool ownsRenderer_ = false;
  TParticleRenderer* renderer_ = nullptr;
  std::unique_ptr<TParticleCollection> collection_;
  TParticleScriptState* script_ = nullptr;
  int systemNumber_ = 0;
  std::shared_ptr<TScriptCode> effect_;
  TString folder_;
  std::unique_ptr<float[], TStorageFree> storage_;
  int pendingCapacity_ = -1;  // records asked for and not laid out yet; -1 when none are
  int floatsPerParticle_ = 0;
  std::vector<uint8_t> memberSizes_;
  std::vector<TParticleFunction*> valueFunctions_;
  std::map<TString, TParticleFactory> factories_;
  // Argument sizes of steps with four or more arguments; blocks never move or wrap.
  std::vector<std::unique_ptr<uint8_t[]>> arena_;
  int arenaFill_ = 0;
  TParticleProgram initStream_;
  TParticleProgram animStream_;
  // A program's precomputed form, remade when the program or the record length changes; programs
  // only grow by statements, and SetupScript empties them and forgets these.
  struct TFastCache {
    TFastProgram program;
    size_t steps = SIZE_MAX;  // the program's length it was made for; SIZE_MAX when never made
    int recordLength = -1;
    bool usable = false;
  };
  const TFastProgram* FastFor(const TParticleProgram& program, TFastCache* cache, int recordLength);
  TFastCache fastInit_, fastAnim_;
  TParticleProgram statement_;
  bool statementBroken_ = false;
  float alpha_ = 1.0f;
  bool done_ = false;
  float accumulator_ = 0.0f;
  bool sharedState_ = false;  // latched at construction
  TParticleFxHost* fxHost_ = nullptr;
  TString updateText_;        // the text of the cached Update chunk
  int32_t updateMilliseconds_ = 0;  // the step that text was written for
};
