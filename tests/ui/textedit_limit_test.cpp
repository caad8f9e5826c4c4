// The text edit's length limit holds against a subclass whose filter takes every character.
#include "core/ui/ttextedit.h"
#include "widgets_fixture.h"

namespace uitest {
namespace {

// Accepts every insert and counts the refusals it hears of.
class AcceptingEdit : public TTextEdit {
 public:
  bool FilterChar(int kind, int code) override
  {
    if (kind == kFilterRefused) {
      ++refusals;
      return false;
    }
    return kind == kFilterInsert ? true : TTextEdit::FilterChar(kind, code);
  }
  bool FilterUnicodeChar(int kind, uint32_t codePoint) override
  {
    if (kind == kFilterRefused) {
      ++refusals;
      return false;
    }
    return kind == kFilterInsert ? true : TTextEdit::FilterUnicodeChar(kind, codePoint);
  }
  int refusals = 0;
};

TEST_F(WidgetTest, TheLengthLimitHoldsWhateverTheFilterSays)
{
  struct Case {
    const char* style;
    const char* typed[6];
    const char* kept;
  } cases[] = {
      // Bytes outside UTF-8 mode, characters in it.
      {"{name='a', w=200, h=30, length=3}", {"a", "b", "c", "d", "e", nullptr}, "abc"},
      {"{name='b', w=200, h=30, length=3, utf8=true}", {"\xC3\xAB", "\xC3\x85", "n", "g", nullptr}, "\xC3\xAB\xC3\x85n"},
      {"{name='c', w=200, h=30, length=2, password=true}", {"x", "\xC3\xA9", "y", "z", nullptr}, "xy"},
  };
  for (const Case& c : cases) {
    AcceptingEdit* edit = Widget<AcceptingEdit>(screen, c.style);
    int typed = 0, accepted = 0;
    for (const char* const* t = c.typed; *t; ++t, ++typed) accepted += edit->OnUnicodeChar(*t) ? 1 : 0;
    EXPECT_STREQ(edit->GetText().CStr(), c.kept) << c.style;
    EXPECT_EQ(edit->refusals, typed - accepted) << c.style << ": every refusal is told";
  }
}

}  // namespace
}  // namespace uitest
