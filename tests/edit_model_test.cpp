// The answer field's editing: each table starts from a field written as its
// text with '|' at the caret and '^' at the anchor (none: nothing selected),
// does one thing and compares the field it leaves, written the same way.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/edit_model.h"

namespace bq {
namespace {

using Unit = EditModel::Unit;

EditModel Field(std::string_view marked) {
  std::string text;
  std::size_t caret = std::string::npos, anchor = std::string::npos;
  for (const char c : marked) {
    if (c == '|') {
      caret = text.size();
    } else if (c == '^') {
      anchor = text.size();
    } else {
      text += c;
    }
  }
  EditModel field;
  field.SetText(text);
  if (anchor != std::string::npos) field.MoveTo(anchor, false);
  if (caret != std::string::npos) field.MoveTo(caret, anchor != std::string::npos);
  return field;
}

std::string Marked(const EditModel& field) {
  std::string out = field.Text();
  const std::size_t caret = field.Caret(), anchor = field.Anchor();
  if (anchor == caret) return out.insert(caret, "|");
  // The later mark first, so that the earlier offset still holds.
  if (anchor > caret) return out.insert(anchor, "^").insert(caret, "|");
  return out.insert(caret, "|").insert(anchor, "^");
}

// One pixel a byte, so that a test can count widths in bytes; ten for a
// character that takes more than one.
int MeasureBytes(std::string_view text) {
  int width = 0;
  for (const char c : text) width += (static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0 : 1;
  return width * 10;
}

// é (2 bytes), € (3), 😀 (4), and invalid bytes that are a character each.
#define E "\xC3\xA9"
#define EURO "\xE2\x82\xAC"
#define SMILE "\xF0\x9F\x98\x80"

TEST(EditModel, MovesByCharacterWordAndLine) {
  const struct {
    const char* field;
    Unit unit;
    bool forward, extend;
    const char* expected;
  } cases[] = {
      {"ab|c", Unit::kCharacter, true, false, "abc|"},
      {"abc|", Unit::kCharacter, true, false, "abc|"},
      {"|abc", Unit::kCharacter, false, false, "|abc"},
      {"a|" E EURO SMILE, Unit::kCharacter, true, false, "a" E "|" EURO SMILE},
      {"a" E EURO "|" SMILE, Unit::kCharacter, true, false, "a" E EURO SMILE "|"},
      {"a" E EURO SMILE "|", Unit::kCharacter, false, false, "a" E EURO "|" SMILE},
      {"a" E "|" EURO, Unit::kCharacter, false, false, "a|" E EURO},
      // A cut-short sequence, a stray continuation byte and an overlong are
      // one character a byte, also walking backwards.
      {"\xE2\x82|x", Unit::kCharacter, false, false, "\xE2|\x82x"},
      {"\x80\x80|", Unit::kCharacter, false, false, "\x80|\x80"},
      {"\xC0\xAF|", Unit::kCharacter, false, false, "\xC0|\xAF"},
      {"\xF0" EURO "|", Unit::kCharacter, false, false, "\xF0|" EURO},
      {"|\xF0" EURO, Unit::kCharacter, true, false, "\xF0|" EURO},
      // Shift keeps the anchor; without it a selection collapses to its side.
      {"a|bc", Unit::kCharacter, true, true, "a^b|c"},
      {"a^b|c", Unit::kCharacter, false, true, "a|bc"},
      {"a^bc|d", Unit::kCharacter, false, false, "a|bcd"},
      {"a^bc|d", Unit::kCharacter, true, false, "abc|d"},
      {"a|bc^d", Unit::kCharacter, true, false, "abc|d"},
      // Words: backward to a word's start, forward to a word's end, over
      // blanks and punctuation.
      {"one two| three", Unit::kWord, false, false, "one |two three"},
      {"one tw|o three", Unit::kWord, false, false, "one |two three"},
      {"one |two three", Unit::kWord, false, false, "|one two three"},
      {"one| two three", Unit::kWord, true, false, "one two| three"},
      {"o|ne two", Unit::kWord, true, false, "one| two"},
      {"12 + 9 =|", Unit::kWord, false, false, "12 + |9 ="},
      {"|  ,, x", Unit::kWord, true, false, "  ,, x|"},
      {"a_b1|", Unit::kWord, false, false, "|a_b1"},
      {"\xD0\xBF\xD1\x80\xD0\xB8 \xD0\xB2\xD0\xB5\xD1\x82|", Unit::kWord, false, false,
       "\xD0\xBF\xD1\x80\xD0\xB8 |\xD0\xB2\xD0\xB5\xD1\x82"},
      {"a\xC2\xA0|b", Unit::kWord, false, false,
       "|a\xC2\xA0"
       "b"},  // no-break space
      {"one |two", Unit::kWord, false, true, "|one ^two"},
      {"one ^t|wo", Unit::kWord, true, true, "one ^two|"},
      {"ab|c", Unit::kLine, false, false, "|abc"},
      {"a|bc", Unit::kLine, true, true, "a^bc|"},
      {"a^b|c", Unit::kLine, false, true, "|a^bc"},
  };
  for (const auto& c : cases) {
    EditModel field = Field(c.field);
    field.Move(c.unit, c.forward, c.extend);
    EXPECT_EQ(Marked(field), c.expected) << c.field;
  }
}

TEST(EditModel, DeletesByCharacterAndWordOrTheSelection) {
  const struct {
    const char* field;
    bool forward;
    Unit unit;
    const char* expected;
  } cases[] = {
      {"ab|c", false, Unit::kCharacter, "a|c"},
      {"|abc", false, Unit::kCharacter, "|abc"},
      {"ab|c", true, Unit::kCharacter, "ab|"},
      {"abc|", true, Unit::kCharacter, "abc|"},
      {"a" SMILE "|b", false, Unit::kCharacter, "a|b"},
      {"a|" EURO "b", true, Unit::kCharacter, "a|b"},
      {"\xE2\x82|", false, Unit::kCharacter, "\xE2|"},
      {"one two  |", false, Unit::kWord, "one |"},
      {"one tw|o", false, Unit::kWord, "one |o"},
      {"one| two three", true, Unit::kWord, "one| three"},
      {"o|ne two", true, Unit::kWord, "o| two"},
      // With a selection, any of them takes the selection only.
      {"a^bc|d", false, Unit::kWord, "a|d"},
      {"a|bc^d", true, Unit::kCharacter, "a|d"},
      // The text between a lead byte and continuation bytes deleted: they
      // are one character now, and the caret is after it.
      {"\xD0x|\xA2", false, Unit::kCharacter, "\xD0\xA2|"},
  };
  for (const auto& c : cases) {
    EditModel field = Field(c.field);
    if (c.forward) {
      field.DeleteForward(c.unit);
    } else {
      field.DeleteBackward(c.unit);
    }
    EXPECT_EQ(Marked(field), c.expected) << c.field << (c.forward ? " forward" : " backward");
  }
}

TEST(EditModel, TypesAndPastesInPlaceOfTheSelectionOrRefusesWhole) {
  const struct {
    const char* field;
    bool paste;
    std::string_view text;
    std::size_t max_length;
    bool ok;
    const char* expected;
  } cases[] = {
      {"a|c", false, "b", 0, true, "ab|c"},
      {"a^XY|d", false, EURO, 0, true, "a" EURO "|d"},
      {"ab|", false, "", 0, false, "ab|"},
      {"ab|", false, std::string_view("x\0y", 3), 0, false, "ab|"},
      {"1|", true, "2\n3", 0, true, "12|"},
      {"1|", true, "2\r\n3", 0, true, "12|"},
      {"1|", true, "\t2 x", 0, true, "1\t2 x|"},  // tabs and blanks stay as pasted
      {"^ab|", true, "\ncd", 0, true, "|"},       // an empty first line takes the selection
      {"ab|", true, "", 0, true, "ab|"},
      // A NUL in the line refuses the paste; one past its end does not matter.
      {"ab|", true, std::string_view("x\0y", 3), 0, false, "ab|"},
      {"ab|", true, std::string_view("xy\n\0", 4), 0, true, "abxy|"},
      // The limit counts characters; a paste that passes it is refused whole.
      {"ab|", false, "c", 3, true, "abc|"},
      {"abc|", false, "d", 3, false, "abc|"},
      {"a^bc|", false, EURO EURO, 3, true, "a" EURO EURO "|"},
      {"ab|", true, "cd", 3, false, "ab|"},
      {"|", true, SMILE SMILE SMILE, 3, true, SMILE SMILE SMILE "|"},
      // A lead byte pasted before continuation bytes forms a character with
      // them: the caret goes after it, never into it.
      {"|\xA2x", true, "\xD0", 0, true, "\xD0\xA2|x"},
  };
  for (const auto& c : cases) {
    EditModel field = Field(c.field);
    field.SetMaxLength(c.max_length);
    EXPECT_EQ(c.paste ? field.Paste(c.text) : field.Type(c.text), c.ok) << c.field;
    EXPECT_EQ(Marked(field), c.expected) << c.field;
  }
}

TEST(EditModel, PastesTextOfAnySize) {
  EditModel field = Field("<|>");
  const std::string big(8u << 20, '7');
  ASSERT_TRUE(field.Paste(big + "\nrest"));
  EXPECT_EQ(field.Text(), "<" + big + ">");
  EXPECT_EQ(field.Caret(), big.size() + 1);
}

TEST(EditModel, SelectsTheWordTheCharacterAtAPointBelongsTo) {
  const struct {
    const char* text;
    std::size_t offset;
    const char* expected;
  } cases[] = {
      {"one two three", 5, "one ^two| three"},
      {"one two three", 4, "one ^two| three"},  // at a word's start
      {"one two three", 3, "one^ |two three"},  // the blank after it
      {"one   two", 4, "one^   |two"},
      {"12+=9", 2, "12^+=|9"},
      {"one two", 7, "one ^two|"},              // past the end: the last character's word
      {"x" E EURO " y", 2, "^x" E EURO "| y"},  // inside a character: that character's
      {"", 0, "|"},
  };
  for (const auto& c : cases) {
    EditModel field = Field(c.text);
    field.SelectWordAt(c.offset);
    EXPECT_EQ(Marked(field), c.expected) << c.text << " at " << c.offset;
    EXPECT_EQ(field.SelectedText(),
              std::string_view(field.Text())
                  .substr(field.SelectionStart(), field.SelectionEnd() - field.SelectionStart()));
  }
  // A drag after the double click grows the selection by whole runs, on
  // either side of the word first selected.
  const struct {
    std::size_t to;
    const char* expected;
  } drags[] = {
      {9, "one ^two three|"},
      {6, "one ^two| three"},
      {1, "|one two^ three"},
      {3, "one| two^ three"},
  };
  for (const auto& d : drags) {
    EditModel field = Field("one two three");
    field.SelectWordAt(5);
    field.SelectWordsTo(d.to);
    EXPECT_EQ(Marked(field), d.expected) << "to " << d.to;
  }
  // The word double-clicked, deleted since: the drag starts where it was.
  EditModel edited = Field("one two three");
  edited.SelectWordAt(9);
  edited.DeleteSelection();
  edited.SelectWordsTo(0);
  EXPECT_EQ(Marked(edited), "|one two ^");
  EditModel field = Field("ab|c");
  field.SelectAll();
  EXPECT_EQ(Marked(field), "^abc|");
  const EditModel split = Field("ab^cd|e");
  const EditModel::Pieces pieces = split.Split();
  EXPECT_EQ(pieces.before, "ab");
  EXPECT_EQ(pieces.selected, "cd");
  EXPECT_EQ(pieces.after, "e");
}

// What each undo gives back, then each redo, after a few edits.
TEST(EditModel, UndoesTypingByWordAndEveryOtherEditAlone) {
  const struct {
    const char* name;
    std::function<void(EditModel&)> edit;
    std::vector<const char*> undone;  // after each Undo, until none is left
  } cases[] = {
      {"typing, a step per word with its blanks",
       [](EditModel& f) {
         for (const char* key : {"1", "2", " ", " ", "+", "3", " "}) f.Type(key);
       },
       {"one two12  |", "one two|"}},
      {"typing after a move",
       [](EditModel& f) {
         f.Type("a");
         f.Type("b");
         f.Move(Unit::kCharacter, false, false);
         f.Type("c");
       },
       {"one twoa|b", "one two|"}},
      {"a run of Backspace",
       [](EditModel& f) {
         f.DeleteBackward(Unit::kCharacter);
         f.DeleteBackward(Unit::kCharacter);
         f.DeleteBackward(Unit::kWord);
       },
       {"one two|"}},
      {"a run of Delete after Home",
       [](EditModel& f) {
         f.Move(Unit::kLine, false, false);
         f.DeleteForward(Unit::kCharacter);
         f.DeleteForward(Unit::kCharacter);
       },
       {"|one two"}},
      {"typing over a selection, then a paste",
       [](EditModel& f) {
         f.Move(Unit::kWord, false, true);
         f.Type("t");
         f.Type("o");
         f.Paste("!");
       },
       {"one to|", "one |two^"}},
      {"a delete of the selection, then Backspace",
       [](EditModel& f) {
         f.SelectAll();
         f.DeleteSelection();
         f.Type("x");
         f.DeleteBackward(Unit::kCharacter);
       },
       {"x|", "|", "^one two|"}},
  };
  for (const auto& c : cases) {
    EditModel field = Field("one two|");
    c.edit(field);
    const std::string edited = Marked(field);
    for (const char* expected : c.undone) {
      ASSERT_TRUE(field.Undo()) << c.name;
      EXPECT_EQ(Marked(field), expected) << c.name;
    }
    EXPECT_FALSE(field.Undo()) << c.name;
    EXPECT_EQ(field.Text(), "one two") << c.name;
    while (field.Redo()) {
    }
    EXPECT_EQ(Marked(field), edited) << c.name;
  }
}

TEST(EditModel, AnEditAfterAnUndoEndsTheRedosAndSetTextEndsTheUndos) {
  EditModel field = Field("|");
  field.Type("a");
  field.Move(Unit::kLine, false, false);
  field.Type("b");
  ASSERT_TRUE(field.Undo());
  field.Type("c");
  EXPECT_FALSE(field.CanRedo());
  EXPECT_EQ(Marked(field), "c|a");
  EXPECT_TRUE(field.SetText("new"));
  EXPECT_FALSE(field.CanUndo());
  EXPECT_EQ(Marked(field), "new|");
  EXPECT_FALSE(field.SetText(std::string("a\0b", 3)));
  EXPECT_EQ(field.Text(), "new");
}

TEST(EditModel, MapsPixelsToOffsetsAndScrollsTheCaretIntoView) {
  // Ten pixels a character: a click nearer a character's right edge goes after it.
  const struct {
    const char* text;
    int x;
    std::size_t offset;
  } clicks[] = {
      {"abc", -5, 0}, {"abc", 4, 0},      {"abc", 5, 1},      {"abc", 16, 2},
      {"abc", 99, 3}, {"a" E "c", 14, 1}, {"a" E "c", 15, 3}, {"", 7, 0},
  };
  for (const auto& c : clicks) {
    EXPECT_EQ(Field(c.text).OffsetAtX(c.x, MeasureBytes), c.offset) << c.text << " at " << c.x;
  }
  const struct {
    const char* field;
    int scroll, view;
    int expected;
  } scrolls[] = {
      {"abc|", 0, 100, 0},            // fits
      {"aaaaaaaaaaaa|", 0, 100, 21},  // 120 px and the caret's line
      {"aaaaaaaaaa|aa", 0, 100, 1},
      {"a|aaaaaaaaaaa", 21, 100, 10},  // back to the caret on its left
      {"aaaaa|aaaaaaa", 10, 100, 10},  // in view: unchanged
      {"aaaaa|", 21, 100, 0},          // no blank space past the end
      {"aaaaaaaaaaaa|", 30, 100, 21},
  };
  for (const auto& c : scrolls) {
    EXPECT_EQ(Field(c.field).ScrollToCaret(c.scroll, c.view, MeasureBytes), c.expected)
        << c.field << " from " << c.scroll;
  }
  EXPECT_EQ(Field("ab|c").CaretX(MeasureBytes), 20);
}

}  // namespace
}  // namespace bq
