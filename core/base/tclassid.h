// Run-time class identity without the compiler's type information: a class's identity is the address of its ClassId function.
#pragma once

// Each identity function returns its own class name, so no two have the same body and a linker
// that folds identical functions cannot merge two identities.
using TClassId = const char* (*)();

// Declares the identity of Name (derived from Base) and answers IsKindOf for it and its bases.
// Base must itself answer IsKindOf(TClassId) const.
#define MG_CLASS_IDENTITY(Name, Base)                                                     \
  static const char* ClassId() { return #Name; }                                         \
  const char* GetClassName() const override { return #Name; }                            \
  bool IsKindOf(TClassId id) const override { return id == &Name::ClassId || Base::IsKindOf(id); }
