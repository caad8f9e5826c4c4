// TZRUserFiles: where the shell keeps the player's own files ("user:" names), read whole and
// replaced whole in one step, with damaged files kept aside instead of deleted.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/tstring.h"

// What a read found.
enum class EUserFileRead {
  kRead,      // the whole file
  kMissing,   // there is no file of that name
  kTooLarge,  // larger than the reader allowed: the bytes are its first part
  kRefused,   // something is there that was not read (unreadable, not a regular file): why says what
};

// What a reader found wrong with a player's file at start, for the notice the player gets.
struct SUserFileReport {
  enum EProblem { kNone, kDamaged, kRefused };
  EProblem problem = kNone;
  int recovered = 0;  // records kept from a damaged file
  TString where;      // the file, as Where names it
  TString keptAs;     // where a damaged file was moved, as Where names it; empty when it stayed
  std::string why;    // what was wrong, as logged
  bool told = false;  // the player has been told
};

class TZRUserFiles {
 public:
  virtual ~TZRUserFiles() = default;
  // The whole file, at most maxBytes of it; why gets a short reason for kTooLarge and kRefused
  // ("cannot be read (Permission denied)", "is a named pipe, not a file").
  virtual EUserFileRead Read(const TString& name, size_t maxBytes, std::string* bytes, std::string* why) = 0;
  // Replaces the file with the pieces joined; false leaves the previous file as it was.
  virtual bool Write(const TString& name, const std::vector<std::string_view>& pieces) = 0;
  // Moves a damaged file to a free name beside it (name + ".bad", ".bad2", ...), given back in
  // keptAs; false when it could not be moved.
  virtual bool SetAside(const TString& name, TString* keptAs) = 0;
  // Where the file is, in the words a player can look for (a path on the disk).
  virtual TString Where(const TString& name) { return name; }
};

// The files on disk through the framework's "user:" folder.
class TZRDiskUserFiles : public TZRUserFiles {
 public:
  EUserFileRead Read(const TString& name, size_t maxBytes, std::string* bytes, std::string* why) override;
  bool Write(const TString& name, const std::vector<std::string_view>& pieces) override;
  bool SetAside(const TString& name, TString* keptAs) override;
  TString Where(const TString& name) override;

  // Asked before each step of a write ("begin", "write" per piece, "commit"); false makes that
  // step fail as a full disk would. Empty: every step goes ahead.
  std::function<bool(const char* step)> allowStep;
};

// The disk files the game uses unless a test installs others.
TZRUserFiles& GetDiskUserFiles();
