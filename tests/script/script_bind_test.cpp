// Native functions and methods bound to scripts: each target kind, the conversions, table temporaries, boxed messages.
#include <cstdint>
#include <string>
#include <vector>

#include "core/script/scriptbind.h"
#include "script_fixture.h"

// The window system's message, reduced to what the binding sees: something native that scripts hold.
class TMessage {
 public:
  explicit TMessage(int kind) : kind_(kind) { ++live; }
  ~TMessage() { --live; }
  int kind_;
  // Constructions minus destructions. Zero at the end of a test shows that each message was
  // deleted, whether by the collector or by the test.
  static int live;
};
int TMessage::live = 0;

namespace {

struct Seen {
  std::string text;
  int number = 0;
  float real = 0;
  double precise = 0;
  bool flag = false;
};
// TakeAll returns nothing to its caller, so the converted arguments are left here for the test to
// read.
Seen seen;

void TakeAll(const TString& text, int number, float real, double precise, bool flag)
{
  seen = {text.CStr(), number, real, precise, flag};
}
TString Echo(TString text)
{
  return text;
}
uint32_t Biggest()
{
  // Above the signed 32-bit range: a result passed through int would reach the script as -1.
  return 4294967295u;
}
bool IsYes(const TString& text)
{
  return text == TString("yes");
}
TString Empty()
{
  return TString();
}

struct Counter {
  int count = 0;
  const Counter* self = nullptr;
  int Add(int by) { return count += by; }
  int Get() const { return count; }
  bool Positive() { return count > 0; }
  TString Name(const TString& prefix) { return prefix + TString("counter"); }
  // Reads and pushes its own values.
  int Spread(lua_State* L)
  {
    // Works on the Lua stack directly: the count is read from argument 1, and the returned n tells
    // Lua how many of the pushed values are results.
    const int n = static_cast<int>(lua_tonumber(L, 1));
    for (int i = 1; i <= n; ++i)
      lua_pushnumber(L, i * 10);
    return n;
  }
};

// A class with two bases: members of the second are reached at an offset.
struct First {
  // Eight bytes ahead of Second, which put that base at a non-zero offset inside Both.
  int64_t padding = 0;
};
struct Second {
  int value = 3;
  const void* calledOn = nullptr;
  int Value()
  {
    // Kept so that the test can compare the object the call really arrived on with the expected
    // address.
    calledOn = this;
    return value;
  }
};
struct Both : First, Second {};

class BindTest : public ScriptTest {
 protected:
  std::string Run(const std::string& expression) { return Eval(host, expression); }

  TScript host;
  // Initialised from host, so it must stay declared after it.
  lua_State* L = host.GetState();
};

} // namespace

TEST_F(BindTest, ArgumentConversions)
{
  ScriptBindFunction(L, "TakeAll", &TakeAll);
  struct Case {
    const char* call;
    // Fractions are cut toward zero (2.9 gives 2, -2.9 gives -2) and 1e300 is clamped to the
    // largest int. Numeric strings convert, while other unsuitable values give zero or empty text.
    // Flags follow Lua's truth rule, so 0 and 'no' are true and only nil, false or a missing
    // argument is false. Surplus arguments are ignored.
    Seen expected;
  } cases[] = {
      {"TakeAll('hi', 2.9, 0.1, 0.1, 0)", {"hi", 2, 0.1f, 0.1, true}},
      {"TakeAll(12, -2.9, 1, 1, false)", {"12", -2, 1.f, 1.0, false}},
      {"TakeAll(nil, nil, nil, nil, nil)", {"", 0, 0.f, 0.0, false}},
      {"TakeAll({}, 'x', {}, '2.5', 'no')", {"", 0, 0.f, 2.5, true}},
      {"TakeAll()", {"", 0, 0.f, 0.0, false}},
      {"TakeAll(L\"wide\", 1e300, 0, 0, true, 'extra')", {"", 2147483647, 0.f, 0.0, true}},
  };
  for (const Case& c : cases) {
    // No row expects 'unset' or 99, so a call that never reached TakeAll cannot pass on values
    // left by the row before.
    seen = Seen{"unset", 99, 99, 99, false};
    host.DoLuaString(c.call);
    EXPECT_EQ(seen.text, c.expected.text) << c.call;
    EXPECT_EQ(seen.number, c.expected.number) << c.call;
    EXPECT_FLOAT_EQ(seen.real, c.expected.real) << c.call;
    EXPECT_DOUBLE_EQ(seen.precise, c.expected.precise) << c.call;
    EXPECT_EQ(seen.flag, c.expected.flag) << c.call;
  }
  // Unsuitable plain values are converted silently, without a log line.
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(BindTest, ResultConversions)
{
  ScriptBindFunction(L, "Echo", &Echo);
  ScriptBindFunction(L, "Biggest", &Biggest);
  ScriptBindFunction(L, "IsYes", &IsYes);
  ScriptBindFunction(L, "Empty", &Empty);
  ScriptBindFunction(L, "TakeAll", &TakeAll);
  EXPECT_EQ(Run("Echo(12) .. type(Echo(12))"), "12string");
  EXPECT_EQ(Run("string.format('%.0f', Biggest())"), "4294967295");
  EXPECT_EQ(Run("tostring(IsYes('yes')) .. tostring(IsYes('no'))"), "truefalse");
  EXPECT_EQ(Run("type(Empty()) .. '[' .. Empty() .. ']'"), "string[]");
  host.DoLuaString("function count(...) return arg.n end");
  // A void function must return no values at all. Had it returned nil, the call would expand to
  // one argument and count would give 1.
  EXPECT_EQ(Run("count(TakeAll())"), "0");
}

TEST_F(BindTest, MemberTargets)
{
  Counter counter;
  // Refers to the same object as counter, so Get, bound through the const pointer, sees what Add
  // changed.
  const Counter& constCounter = counter;
  ScriptBindMethod(L, "Add", &counter, &Counter::Add);
  ScriptBindMethod(L, "Get", &constCounter, &Counter::Get);
  ScriptBindMethod(L, "Spread", &counter, &Counter::Spread);
  // The argument is cut to 2 before the addition. The total stays in the native object, so the
  // next call gives 2 + 3 = 5.
  EXPECT_EQ(Run("Add(2.7)"), "2");
  EXPECT_EQ(Run("Add(3)"), "5");
  EXPECT_EQ(Run("Get()"), "5");
  EXPECT_EQ(counter.count, 5);
  // The table constructor collects every result of the call, which shows that all three pushed
  // values arrive in order.
  EXPECT_EQ(Run("table.concat({Spread(3)}, ',')"), "10,20,30");
}

TEST_F(BindTest, MemberOfSecondBaseIsCalledOnAdjustedObject)
{
  Both both;
  Second* second = &both;
  // Converting to the second base moves the pointer past First. The difference is what the binding
  // must add to the object's address before the call.
  const std::ptrdiff_t adjustment = reinterpret_cast<char*>(second) - reinterpret_cast<char*>(&both);
  ASSERT_EQ(adjustment, 8);
  // The address given is that of the whole object. Without the adjustment, Value would read
  // First's padding as its own fields.
  ScriptBindAdjustedMethod(L, "Value", &both, &Second::Value, adjustment);
  EXPECT_EQ(Run("Value()"), "3");
  EXPECT_EQ(both.calledOn, static_cast<const void*>(reinterpret_cast<char*>(&both) + 8));
}

TEST_F(BindTest, SharedAdapters)
{
  Counter counter;
  counter.count = 1;
  using StringRecord = scriptbind::MemberRecord<Counter, TString (Counter::*)(const TString&)>;
  using BoolRecord = scriptbind::MemberRecord<Counter, bool (Counter::*)()>;
  using PairRecord = scriptbind::PlainRecord<void (*)(const TString&, const TString&)>;
  // Static, so the lambda below can write to it without a capture. Only a captureless lambda
  // converts to the function pointer that PairRecord holds.
  static std::string pair;
  // The record carries the object and the member pointer, and the adapter is named explicitly, so
  // the record's signature has to match what that adapter calls.
  scriptbind::RegisterRecord(L, "Name", StringRecord{&counter, &Counter::Name}, &ScriptCallStringMethod<Counter>);
  scriptbind::RegisterRecord(L, "Positive", BoolRecord{&counter, &Counter::Positive}, &ScriptCallBoolMethod<Counter>);
  scriptbind::RegisterRecord(
      L, "Pair", PairRecord{[](const TString& a, const TString& b) { pair = std::string(a.CStr()) + "|" + b.CStr(); }},
      &ScriptCallTwoStrings);
  EXPECT_EQ(Run("Name('my ')"), "my counter");
  EXPECT_EQ(Run("tostring(Positive())"), "true");
  host.DoLuaString("Pair('a', 7)");
  EXPECT_EQ(pair, "a|7");
}

namespace {

struct TableUser {
  TScript* host = nullptr;
  TLuaTable* kept = nullptr;
  double before = 0, after = 0;

  // Calls back into scripts while holding its table argument.
  void Use(TLuaTable* table)
  {
    kept = table;
    // The default of -1 differs from the values 1 and 2 used by the scripts, so a failed read
    // cannot look like a good one.
    before = table->GetNumberField("v", -1);
    host->DoLuaString("other = 1");
    // Creates a second table argument while the first is still in use. Neither this nested call
    // nor the plain chunk before it may release the outer table.
    host->DoLuaString("Nested({v = 2})");
    after = table->GetNumberField("v", -1);
  }
  void Nested(TLuaTable* table) { nestedValue = table->GetNumberField("v", -1); }
  double nestedValue = 0;
};

} // namespace

TEST_F(BindTest, TableArgumentsLiveUntilTheirCallReturns)
{
  TableUser user;
  user.host = &host;
  ScriptBindMethod(L, "Use", &user, &TableUser::Use);
  ScriptBindMethod(L, "Nested", &user, &TableUser::Nested);
  host.DoLuaString("Use({v = 1})");
  EXPECT_EQ(user.before, 1);
  EXPECT_EQ(user.after, 1); // still valid after the callbacks
  EXPECT_EQ(user.nestedValue, 2);
  // One temporary for Use and one for Nested. They outlast their calls and are counted until the
  // host runs something again.
  EXPECT_EQ(host.GetTemporaryCount(), 2u);
  host.DoLuaString("x = 1");
  EXPECT_EQ(host.GetTemporaryCount(), 0u); // gone at the host's next call
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(BindTest, TableArgumentOnStateWithoutHostStaysWithTheCall)
{
  // Opened without a TScript, so there is no host to keep the temporary table handle.
  lua_State* bare = lua_open();
  static double got = 0;
  // The plus sign turns the lambda into a plain function pointer, from which the binding can
  // deduce the signature. It has no capture, hence the static result.
  ScriptBindFunction(bare, "Read", +[](TLuaTable* t) { got = t->GetNumberField("v", -1); });
  lua_pushliteral(bare, "Read");
  lua_gettable(bare, LUA_GLOBALSINDEX);
  lua_newtable(bare);
  lua_pushliteral(bare, "v");
  lua_pushnumber(bare, 4);
  // Pops key and value and leaves the table on top of the function, the layout lua_pcall expects
  // for one argument.
  lua_settable(bare, -3);
  EXPECT_EQ(lua_pcall(bare, 1, 0, 0), 0);
  EXPECT_EQ(got, 4);
  lua_close(bare);
}

namespace {

int deleted = 0;
int DeleteMessage(lua_State* L)
{
  // The argument is the message pointer itself. A null one is harmless to delete but still adds to
  // the count below.
  delete static_cast<TMessage*>(lua_touserdata(L, 1));
  ++deleted;
  return 0;
}
int MessageKind(lua_State* L)
{
  auto* message = static_cast<TMessage*>(lua_touserdata(L, 1));
  // A boxed null message is possible, so reading its kind gives nil instead of dereferencing it.
  if (message)
    lua_pushnumber(L, message->kind_);
  else
    lua_pushnil(L);
  return 1;
}

TMessage* made = nullptr;
TMessage* received = nullptr;
TMessage* Make(int kind)
{
  // A negative kind produces a null message, and the pointer is remembered so that tests can
  // compare identity.
  return made = (kind < 0 ? nullptr : new TMessage(kind));
}
void Receive(TMessage* message)
{
  received = message;
}
TMessage* taken = nullptr;
int Take(lua_State* L)
{
  // Needs the stack index of the box, so Take is registered as a raw Lua function and not through
  // the argument conversions.
  taken = ScriptTakeMessage(L, 1);
  return 0;
}

class MessageTest : public BindTest {
 protected:
  void SetUp() override
  {
    BindTest::SetUp();
    deleted = 0;
    // These globals outlive each test, so they are cleared before the next one starts.
    made = received = taken = nullptr;
    ASSERT_TRUE(ScriptSetMessageMetatable(L, DeleteMessage, MessageKind));
    ScriptBindFunction(L, "Make", &Make);
    ScriptBindFunction(L, "Receive", &Receive);
    lua_register(L, "Take", Take);
  }
};

} // namespace

TEST_F(MessageTest, MessageCrossesAsTheSamePointerAndTheCollectorOwnsIt)
{
  host.DoLuaString("m = Make(7); Receive(m); kind = m.type");
  EXPECT_NE(made, nullptr);
  EXPECT_EQ(received, made);
  EXPECT_EQ(Run("kind"), "7");
  host.DoLuaString("m = nil");
  // The box can be collected only once m no longer refers to it. The finalizer then runs once and
  // deletes the message.
  Collect(L);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(TMessage::live, 0);

  host.DoLuaString("Receive(Make(-1))"); // a null message is boxed too
  EXPECT_EQ(received, nullptr);
}

TEST_F(MessageTest, ValuesThatAreNotMessagesArriveAsNull)
{
  const char* const impostors[] = {"Receive({})", "Receive(newproxy())", "Receive(_SCRIPT)", "Receive('m')", "Receive(3)"};
  for (const char* call : impostors) {
    // A non-null marker that is never dereferenced. Finding null afterwards proves that Receive
    // was called with null, not skipped.
    received = reinterpret_cast<TMessage*>(1);
    host.DoLuaString(call);
    EXPECT_EQ(received, nullptr) << call;
  }
  EXPECT_TRUE(Logged("where a message was expected"));
  log.Clear();
  received = reinterpret_cast<TMessage*>(1);
  host.DoLuaString("Receive(nil)");
  EXPECT_EQ(received, nullptr);
  // Unlike the values above, nil is an accepted way to pass no message and leaves no log line.
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(MessageTest, TakenMessageIsNoLongerTheScripts)
{
  host.DoLuaString("m = Make(3); Take(m); Receive(m)");
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken, made);
  EXPECT_EQ(received, nullptr); // the box no longer reads as a message
  host.DoLuaString("m = nil");
  Collect(L);
  EXPECT_EQ(deleted, 0); // the collector leaves it to its new owner
  // Taking the message moved ownership here, so the test has to delete it.
  delete taken;
  EXPECT_EQ(TMessage::live, 0);
}
