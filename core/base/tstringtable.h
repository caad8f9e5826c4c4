// The localised text table: label -> text read from spreadsheet XML files, with parameters and label references.
#pragma once

#include <cstddef>
#include <map>
#include <vector>

#include "core/base/tstring.h"

class TStringTable {
 public:
  // What a lookup answers when the label, or a label its text names, is missing.
  static constexpr const char* kMissing = "#####";

  TStringTable() = default;

  // Empties the table, then AddFile.
  bool Load(const TString& fileName);
  // Adds the rows of one plain or packed file; later labels replace earlier ones. False when the
  // file does not open or its packed block is bad (logged); the table is then unchanged.
  bool AddFile(const TString& fileName);
  // "strings.xml", then the "string*.xml" files directly in the user folder, then those of the
  // common folder, each overriding what came before. The result tells whether "strings.xml" was read.
  bool LoadStartupFiles();

  // Format with five parameters; pass empty texts for the ones not needed.
  TString GetString(const TString& label, const TString& p1 = TString(), const TString& p2 = TString(),
                    const TString& p3 = TString(), const TString& p4 = TString(), const TString& p5 = TString());
  // The label's text with "%1".."%count" replaced by parameters, "%LABEL%" by that label's text and
  // "%%" by "%"; kMissing (logged unless quiet) when anything is missing.
  TString Format(const TString& label, int count, const TString* parameters);
  // Appends the labels meant for Flash movies.
  void CollectFlashLabels(std::vector<TString>& list) const;

  bool Has(const TString& label) const { return entries_.count(label) != 0; }
  size_t Size() const { return entries_.size(); }
  void Clear() { entries_.clear(); }

  // When set, a failed lookup is not logged (the game sets it once its title is looked up).
  bool quiet = false;

 private:
  std::map<TString, TString> entries_;
};

// Reads one cell starting at start: the text between the first ">" after "<Data" and the next "<",
// references decoded. Returns the position just after that "<", or null when there is no cell
// before rowEnd (null rowEnd: the end of the text); text is then left as it was.
const char* ReadStringTableCell(const char* rowEnd, const char* start, TString& text);
