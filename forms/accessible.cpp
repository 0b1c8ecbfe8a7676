// The form's accessible tree: each control's role and name from its class and
// its accessibility properties, labels tied to what they name, and the
// children of layout panels lifted into reading order.
#include "forms/accessible.h"

#include <algorithm>
#include <utility>

namespace bq {

namespace {

bool IsLayout(const TControl& control) {
  return AccessibleRoleOf(control) == TAccessibleRole::Layout;
}

std::string NameOf(const TControl& control) {
  if (control.AccessibleLabel) return NameOf(*control.AccessibleLabel);
  if (!control.AccessibleName.empty()) return control.AccessibleName;
  if (auto* form = dynamic_cast<const TForm*>(&control)) {
    // As the task bar shows it.
    return Application ? Application->Title : form->Caption();
  }
  if (auto* panel = dynamic_cast<const TPanel*>(&control)) return panel->Caption();
  if (dynamic_cast<const TSpeedButton*>(&control)) return control.Hint;
  return {};
}

bool Focusable(const TControl& control) {
  auto* win = dynamic_cast<const TWinControl*>(&control);
  return win && win->TabStop && !dynamic_cast<const TForm*>(&control);
}

// An insertion sort: a panel holds a handful of controls, and equal ones stay
// in creation order.
template <class T, class Before>
void SortBy(std::vector<T>& items, Before before) {
  for (std::size_t i = 1; i < items.size(); ++i) {
    for (std::size_t j = i; j > 0 && before(items[j], items[j - 1]); --j) {
      std::swap(items[j], items[j - 1]);
    }
  }
}

// Rows from the top, each from the left: a control whose top is below the
// bottom of every control of the row so far starts the next row.
void InReadingOrder(std::vector<const TControl*>& controls) {
  SortBy(controls, [](const TControl* a, const TControl* b) { return a->Top() < b->Top(); });
  std::vector<std::pair<int, const TControl*>> rows;  // (row, control)
  int row = 0, bottom = 0;
  for (const TControl* c : controls) {
    if (!rows.empty() && c->Top() >= bottom) ++row;
    bottom = rows.empty() || rows.back().first != row ? c->Top() + c->Height()
                                                      : std::max(bottom, c->Top() + c->Height());
    rows.emplace_back(row, c);
  }
  SortBy(rows, [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second->Left() < b.second->Left();
  });
  for (std::size_t i = 0; i < rows.size(); ++i) controls[i] = rows[i].second;
}

void AddChildren(const TForm& form, const TControl& parent, std::vector<AccessibleNode>& into);

AccessibleNode Describe(const TForm& form, const TControl& control) {
  AccessibleNode node;
  node.control = &control;
  node.role = AccessibleRoleOf(control);
  node.name = NameOf(control);
  node.action = control.AccessibleAction;
  node.focusable = Focusable(control);
  node.labelled_by = control.AccessibleLabel;
  for (const TControl* other : form.Controls()) {
    if (other->AccessibleLabel == &control) node.label_for = other;
  }
  AddChildren(form, control, node.children);
  return node;
}

void AddChildren(const TForm& form, const TControl& parent, std::vector<AccessibleNode>& into) {
  std::vector<const TControl*> children;
  for (const TControl* c : form.Controls()) {
    if (c->Parent() == &parent) children.push_back(c);
  }
  InReadingOrder(children);
  for (const TControl* c : children) {
    if (IsLayout(*c)) {
      AddChildren(form, *c, into);
    } else {
      into.push_back(Describe(form, *c));
    }
  }
}

}  // namespace

TAccessibleRole AccessibleRoleOf(const TControl& control) {
  if (dynamic_cast<const TForm*>(&control)) return TAccessibleRole::Dialog;
  if (auto* panel = dynamic_cast<const TPanel*>(&control)) {
    return panel->Caption().empty() ? TAccessibleRole::Layout : TAccessibleRole::Label;
  }
  if (dynamic_cast<const TEdit*>(&control)) return TAccessibleRole::Text;
  if (dynamic_cast<const TSpeedButton*>(&control)) return TAccessibleRole::PushButton;
  if (dynamic_cast<const TImage*>(&control)) return TAccessibleRole::Graphic;
  return TAccessibleRole::Layout;
}

AccessibleNode DescribeForAccessibility(const TForm& form) { return Describe(form, form); }

AccessibleNode DescribeControl(const TForm& form, const TControl& control) {
  return Describe(form, control);
}

const TControl* AccessibleParent(const TControl& control) {
  const TControl* parent = control.Parent();
  while (parent && parent->Parent() && IsLayout(*parent)) parent = parent->Parent();
  return parent;
}

const AccessibleNode* FindAccessible(const AccessibleNode& tree, const TControl& control) {
  if (tree.control == &control) return &tree;
  for (const AccessibleNode& child : tree.children) {
    if (const AccessibleNode* found = FindAccessible(child, control)) return found;
  }
  return nullptr;
}

}  // namespace bq
