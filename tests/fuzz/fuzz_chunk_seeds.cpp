// Writes forged precompiled chunks for the chunk loader and script host fuzzers:
// fuzz_chunk_seeds OUTPUT_FOLDER makes undump/ and host/ under it. The shapes are the hostile
// ones: counts far beyond the file, a string longer than memory, nesting past the bound, code
// the verifier must refuse, the wrong byte order and every cut of a real chunk.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/script/lua/lauxlib.h"
#include "core/script/lua/lua.h"

namespace {

bool g_failed = false;

void Write(const std::string &folder, const std::string &name, const std::string &bytes) {
  mkdir(folder.c_str(), 0755);
  const std::string path = folder + "/" + name;
  FILE *out = std::fopen(path.c_str(), "wb");
  if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "fuzz_chunk_seeds: cannot write %s\n", path.c_str());
    g_failed = true;
  }
}

std::string Dump(const char *source) {
  std::string chunk;
  lua_State *L = lua_open();
  if (L && luaL_loadbuffer(L, source, std::char_traits<char>::length(source), "=seed") == 0)
    lua_dump(L, [](lua_State *, const void *p, size_t n, void *ud) {
      static_cast<std::string *>(ud)->append(static_cast<const char *>(p), n);
      return 0;
    }, &chunk);
  if (L) lua_close(L);
  return chunk;
}

// Writes function records by hand after the header of a real chunk, in its sizes and byte order.
struct Forge {
  std::string out;
  int intSize = 4, sizeSize = 8;
  bool little = true;

  explicit Forge(const std::string &real) {
    const size_t header = 4 + 1 + 1 + 8 + 8;  // signature, version, byte order, eight sizes, test number
    out = real.substr(0, header);
    if (real.size() > 7) {
      little = real[5] != 0;
      intSize = real[6];
      sizeSize = real[7];
    }
  }
  void Bytes(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) {
      const int shift = little ? 8 * i : 8 * (n - 1 - i);
      out.push_back(static_cast<char>((v >> shift) & 0xFF));
    }
  }
  Forge &Int(uint64_t v) { Bytes(v, intSize); return *this; }
  Forge &Size(uint64_t v) { Bytes(v, sizeSize); return *this; }
  Forge &Byte(uint8_t v) { out.push_back(static_cast<char>(v)); return *this; }
  Forge &String(const std::string &s) {
    Size(s.size() + 1);
    out += s;
    out.push_back('\0');
    return *this;
  }
  // source, line, nups, params, vararg, stack size
  Forge &Head(uint8_t stack) { return String("=forged").Int(0).Byte(0).Byte(0).Byte(1).Byte(stack); }
};

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_chunk_seeds OUTPUT_FOLDER\n");
    return 2;
  }
  const std::string root = argv[1];
  mkdir(root.c_str(), 0755);
  const std::string real = Dump(
      "local t = {1, 'two', 3.5}\n"
      "local function f(a, ...) local s = 0 for i = 1, arg.n do s = s + arg[i] end return a, s end\n"
      "local up = 0\n"
      "local function g() up = up + 1 return function() return up end end\n"
      "return f(1, 2, 3), g()(), t[2] .. 'x'\n");
  if (real.size() < 40) {
    std::fprintf(stderr, "fuzz_chunk_seeds: the seed script does not compile\n");
    return 1;
  }
  std::vector<std::pair<std::string, std::string>> seeds;
  seeds.push_back({"real.out", real});
  for (size_t cut = 1; cut < real.size(); cut += real.size() / 12 + 1)
    seeds.push_back({"cut" + std::to_string(cut) + ".out", real.substr(0, cut)});
  std::string flipped = real;
  flipped[5] = static_cast<char>(flipped[5] ^ 1);
  seeds.push_back({"byteorder.out", flipped});

  // Counts far beyond the file: lines, locals, constants, functions, code.
  seeds.push_back({"lines_count.out", Forge(real).Head(2).Int(0x7FFFFFFF).Int(1).Int(2).out});
  seeds.push_back({"locals_count.out", Forge(real).Head(2).Int(0).Int(0x7FFFFFF0).String("x").out});
  seeds.push_back({"constants_count.out", Forge(real).Head(2).Int(0).Int(0).Int(0).Int(0x7FFFFFFF).Byte(3).out});
  seeds.push_back({"negative_count.out", Forge(real).Head(2).Int(0).Int(0).Int(0).Int(0xFFFFFFFF).out});
  seeds.push_back({"code_count.out", Forge(real).Head(2).Int(0).Int(0).Int(0).Int(0).Int(0).Int(0x40000000).out});
  // A string constant that claims more than memory holds.
  {
    Forge f(real);
    f.Head(2).Int(0).Int(0).Int(0).Int(1).Byte(4).Size(uint64_t(1) << 40);
    f.out += "short";
    seeds.push_back({"string_length.out", f.out});
  }
  // Functions nested far past the loader's bound.
  {
    Forge f(real);
    for (int depth = 0; depth < 300; ++depth) f.Head(2).Int(0).Int(0).Int(0).Int(0).Int(1);
    seeds.push_back({"nested.out", f.out});
  }
  // Code the verifier must refuse: a register past the stack size, a jump out of the code,
  // no final return, a constant index past the constants.
  for (const auto &[name, word] : std::vector<std::pair<const char *, uint32_t>>{
           {"bad_register.out", 0xFFFFFFC0u}, {"bad_jump.out", 0x7FFFFFD6u}, {"no_return.out", 0},
           {"bad_constant.out", 0x00FFFFC1u}}) {
    Forge f(real);
    f.Head(2).Int(0).Int(0).Int(0).Int(0).Int(0).Int(2);
    f.Bytes(word, 4);
    f.Bytes(name == std::string("no_return.out") ? 0 : 0x0000001Fu, 4);
    seeds.push_back({name, f.out});
  }

  for (const char *folder : {"undump", "host"})
    for (const auto &[name, bytes] : seeds) Write(root + "/" + folder, name, bytes);
  return g_failed ? 1 : 0;
}
