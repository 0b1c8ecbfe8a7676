// The challenge window as assistive technology is told it: the whole tree,
// names that follow the captions, and nothing in it that tells the challenge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/accessible.h"
#include "tests/support/form_fixture.h"
#include "ui/UBrimquell.h"

namespace bq {
namespace {

using test::Form;

const char* RoleName(TAccessibleRole role) {
  switch (role) {
    case TAccessibleRole::Layout:
      return "layout";
    case TAccessibleRole::Dialog:
      return "dialog";
    case TAccessibleRole::Label:
      return "label";
    case TAccessibleRole::Text:
      return "text";
    case TAccessibleRole::PushButton:
      return "push button";
    case TAccessibleRole::Graphic:
      return "graphic";
  }
  return "?";
}

// One line a node, indented by depth: role, "name", then what else it has.
void Render(const AccessibleNode& node, int depth, std::string& out) {
  out += std::string(2 * depth, ' ') + RoleName(node.role) + " \"" + node.name + "\"";
  if (!node.action.empty()) out += " action \"" + node.action + "\"";
  if (node.focusable) out += " focusable";
  if (node.labelled_by) out += " labelled-by " + node.labelled_by->Name();
  if (node.label_for) out += " label-for " + node.label_for->Name();
  out += "\n";
  for (const AccessibleNode& child : node.children) Render(child, depth + 1, out);
}

std::string Tree(const TForm& form) {
  std::string out;
  Render(DescribeForAccessibility(form), 0, out);
  return out;
}

void EveryText(const AccessibleNode& node, std::vector<std::string>& out) {
  out.push_back(node.name);
  out.push_back(node.action);
  for (const AccessibleNode& child : node.children) EveryText(child, out);
}

// The prompt, then the picture, then the bar from the left; the strips and
// the bar themselves only lay out and are not in it.
TEST_F(Form, AssistiveTechnologySeesTheDesignedTree) {
  TNolt& f = Start();
  platform.FireTimers();
  EXPECT_EQ(Tree(f),
            "dialog \"Brimquell\"\n"
            "  label \"Решите уравнение:\" label-for Edit1\n"
            "  graphic \"Картинка с заданием\"\n"
            "  text \"Решите уравнение:\" focusable labelled-by Panel1\n"
            "  push button \"Обновить изображение\" action \"Нажать\" focusable\n"
            "  push button \"Подтвержаю\" action \"Нажать\" focusable\n");
  const AccessibleNode tree = DescribeForAccessibility(f);
  const AccessibleNode* edit = FindAccessible(tree, *f.Edit1);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->control, f.Edit1);
  EXPECT_EQ(FindAccessible(tree, *f.Panel5), nullptr) << "a layout panel is not in the tree";
}

TEST_F(Form, TheWindowIsNamedByTheTitleAndTheFieldByTheCaptionShown) {
  app.Title = "Renamed";
  TNolt& f = Start({"Brimquell", "7*6=", "Enter the code"});
  const AccessibleNode tree = DescribeForAccessibility(f);
  EXPECT_EQ(tree.name, "Renamed");
  EXPECT_EQ(FindAccessible(tree, *f.Panel1)->name, "Enter the code");
  EXPECT_EQ(FindAccessible(tree, *f.Edit1)->name, "Enter the code");
}

// The tree is the same whatever the challenge is, before and after it is
// drawn, also when the challenge is one of the words the tree does hold; a
// challenge of its own is in none of its texts.
TEST_F(Form, NoTextOfTheTreeTellsTheChallenge) {
  TNolt& plain = Start();
  platform.FireTimers();
  const std::string expected = Tree(plain);
  plain.Close();
  for (const char* challenge :
       {"q7Zx=", "уравнение", "Подтвержаю", "Картинка", "Нажать", "Brimquell", "Edit1"}) {
    SCOPED_TRACE(challenge);
    TNolt& f = Start({"Brimquell", challenge});
    EXPECT_EQ(Tree(f), expected) << "before the first draw";
    platform.FireTimers();
    f.SpeedButton1->ClickEvent();
    EXPECT_EQ(Tree(f), expected) << "after a draw and a refresh";
    f.Close();
  }
  TNolt& f = Start({"Brimquell", "q7Zx="});
  platform.FireTimers();
  std::vector<std::string> texts;
  EveryText(DescribeForAccessibility(f), texts);
  for (const std::string& text : texts) EXPECT_EQ(text.find("q7Zx"), std::string::npos) << text;
}

}  // namespace
}  // namespace bq
