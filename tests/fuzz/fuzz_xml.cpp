// Fuzz target: arbitrary bytes as an XML document (from memory and through a memory file, plain
// or packed) and as a string table, whose labels are then formatted.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/base/resolvepath.h"
#include "core/base/tstring.h"
#include "core/base/tstringtable.h"
#include "core/base/txmlnode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 64 * 1024) return 0;
  const char *text = reinterpret_cast<const char *>(data);

  {
    TXmlNode root;
    TGetCharString source(text, static_cast<int>(size));
    root.Parse(source);
    root.ToString();
  }
  {
    TXmlNode packed;
    if (packed.LoadPacked(data, size)) packed.ToString();
  }

  ClearAssetPaths();
  RegisterMemoryFile("fuzz/input.xml", data, static_cast<uint32_t>(size));
  {
    TXmlNode file;
    file.Load("fuzz/input.xml");
    file.GetAttribute("id");
  }
  {
    TStringTable table;
    table.quiet = true;
    table.Load("fuzz/input.xml");
    std::vector<TString> labels;
    table.CollectFlashLabels(labels);
    for (const char *label : {"a", "b", "title", "%", ""}) labels.push_back(label);
    const TString parameters[5] = {"one", "%a%", "%%", "%", ""};
    for (const TString &label : labels) table.Format(label, 5, parameters);
  }
  ClearAssetPaths();
  return 0;
}
