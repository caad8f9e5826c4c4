// Test helpers for the play: level files and a recording host for the running level.
#include "playfixture.h"

#include <fstream>
#include <unistd.h>

namespace play_test {

TPlayFiles::TPlayFiles()
{
  folder_ = std::filesystem::temp_directory_path() /
            ("play_test_" + std::to_string(::getpid()) + "_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
  std::filesystem::create_directories(folder_);
}

TPlayFiles::~TPlayFiles()
{
  for (const std::string& name : names_) RemoveAssetPath(TString(name.c_str()).ToLower());
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void TPlayFiles::AddDisk(const std::string& name, const std::string& text)
{
  const std::filesystem::path path = folder_ / ("f" + std::to_string(counter_++));
  std::ofstream(path, std::ios::binary) << text;
  TString key(name.c_str());
  key.ToLower();
  SetAssetPath(key, TString(path.string().c_str()));
  names_.push_back(name);
}

void TPlayFiles::AddMemory(const std::string& name, const std::string& text)
{
  blocks_.push_back(std::make_unique<std::string>(text));
  RegisterMemoryFile(TString(name.c_str()), blocks_.back()->data(), static_cast<uint32_t>(text.size()));
  names_.push_back(name);
}

TFile* TPlayFiles::OpenDisk(const std::string& text)
{
  const std::string name = "play_test_disk_" + std::to_string(counter_) + ".txt";
  AddDisk(name, text);
  return FileOpen(name.c_str(), kFileReadText);
}

TFile* TPlayFiles::OpenMemory(const std::string& text)
{
  const std::string name = "play_test_mem_" + std::to_string(counter_++) + ".txt";
  AddMemory(name, text);
  return FileOpen(name.c_str(), kFileReadText);
}

}  // namespace play_test
