// TZRUserFiles: where the shell keeps the player's own files ("user:" names), read whole and
// replaced whole in one step, with damaged files kept aside instead of deleted.
#pragma once

#include <cstddef>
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
  // Replaces the file with the pieces joined; false leaves the previous file as it was, and why
  // (when given) gets the system's answer ("No space left on device").
  virtual bool Write(const TString& name, const std::vector<std::string_view>& pieces, std::string* why) = 0;
  // Moves a file to a free name beside it (name + suffix, then suffix + "2", ...), given back in
  // keptAs; false when it could not be moved.
  virtual bool SetAside(const TString& name, const char* suffix, TString* keptAs) = 0;
  virtual bool Exists(const TString& name) = 0;
  // What tells this version of the file from any other, so that a change made by another
  // process is seen; empty when there is no file.
  virtual std::string Stamp(const TString& name) = 0;
  // Whether a file can be made beside name (the folder takes new files); why says why not.
  virtual bool CanCreate(const TString& name, std::string* why) = 0;
  // Where the file is, in the words a player can look for (a path on the disk).
  virtual TString Where(const TString& name) { return name; }

  // The first free name beside name: name + suffix, then with 2, 3, ... up to 99 (the last is
  // used even when taken).
  TString FreeNameBeside(const TString& name, const char* suffix);
};

// The files on disk through the framework's "user:" folder, replaced through plat::DurableFile.
class TZRDiskUserFiles : public TZRUserFiles {
 public:
  EUserFileRead Read(const TString& name, size_t maxBytes, std::string* bytes, std::string* why) override;
  bool Write(const TString& name, const std::vector<std::string_view>& pieces, std::string* why) override;
  bool SetAside(const TString& name, const char* suffix, TString* keptAs) override;
  bool Exists(const TString& name) override;
  std::string Stamp(const TString& name) override;
  bool CanCreate(const TString& name, std::string* why) override;
  TString Where(const TString& name) override;
};

// The disk files the game uses unless a test installs others.
TZRUserFiles& GetDiskUserFiles();
