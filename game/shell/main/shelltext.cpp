// ShellText: the string table's text of a label.
#include "game/shell/main/shelltext.h"

#include "core/base/tplatform.h"
#include "core/base/tstringtable.h"

TString ShellText(const TString& label, const TString& p1, const TString& p2) {
  TPlatform* platform = TPlatform::GetInstance();
  TStringTable* table = platform ? platform->GetStringTable() : nullptr;
  return table ? table->GetString(label, p1, p2) : label;
}
