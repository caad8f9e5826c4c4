// TZRUserFiles: where the shell keeps the player's own files ("user:" names), read whole and
// replaced whole in one step, with damaged files kept aside instead of deleted.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/tstring.h"

class TZRUserFiles {
 public:
  virtual ~TZRUserFiles() = default;
  // The whole file; false when it does not exist or cannot be read.
  virtual bool Read(const TString& name, std::string* bytes) = 0;
  // Replaces the file with the pieces joined; false leaves the previous file as it was.
  virtual bool Write(const TString& name, const std::vector<std::string_view>& pieces) = 0;
  // Moves a damaged file to a free name beside it (name + ".bad", ".bad2", ...), given back in
  // keptAs; false when it could not be moved.
  virtual bool SetAside(const TString& name, TString* keptAs) = 0;
};

// The files on disk through the framework's "user:" folder.
class TZRDiskUserFiles : public TZRUserFiles {
 public:
  bool Read(const TString& name, std::string* bytes) override;
  bool Write(const TString& name, const std::vector<std::string_view>& pieces) override;
  bool SetAside(const TString& name, TString* keptAs) override;

  // Asked before each step of a write ("begin", "write" per piece, "commit"); false makes that
  // step fail as a full disk would. Empty: every step goes ahead.
  std::function<bool(const char* step)> allowStep;
};

// The disk files the game uses unless a test installs others.
TZRUserFiles& GetDiskUserFiles();
