// The Win32 form peer's class, shared by its two halves and included by
// nothing else: win32_form_peer.cpp makes the windows and carries out what
// the form asks; win32_form_messages.cpp registers the window classes and
// answers what the system sends them.
#pragma once
#include "backends/win32/win32_api.h"

#include <list>
#include <map>
#include <memory>
#include <string>

#include "backends/win32/win32_accessible.h"
#include "backends/win32/win32_fonts.h"
#include "backends/win32/win32_handles.h"
#include "backends/win32/win32_speed_button.h"
#include "forms/forms.h"
#include "forms/platform.h"

namespace bq::win32 {

inline constexpr wchar_t kPanelClass[] = L"BrimquellPanel";
inline constexpr wchar_t kImageClass[] = L"BrimquellImage";
inline constexpr wchar_t kButtonClass[] = L"BrimquellButton";

class Win32FormPeer;

// What a window of ours needs to find its way back: the peer and the control.
struct ControlWindow {
  Win32FormPeer* peer = nullptr;
  TControl* control = nullptr;  // null for the form itself
  HWND hwnd = nullptr;
  std::unique_ptr<SpeedButtonWindow> button;  // speed buttons only
  // The answer field only: the system EDIT's own procedure, and a typed
  // surrogate waiting for its other half.
  WNDPROC edit_proc = nullptr;
  wchar_t pending_high = 0;
};

class Win32FormPeer : public FormPeer, public AccessibleHost {
 public:
  Win32FormPeer(HINSTANCE instance, TForm& form, HWND owner);
  ~Win32FormPeer() override = default;

  void Show() override;
  void Hide() override;
  void ControlChanged(TControl& control) override;
  void Invalidate(TControl& control) override;
  void SetFocus(TWinControl& control) override;
  std::string EditText(const TEdit& edit) const override;
  void SetEditText(TEdit& edit, const std::string& text) override;
  void BeginUserMove() override;
  TPoint ScreenOrigin() const override;

  const TForm& AccessibleForm() const override { return form_; }
  HWND AccessibleWindow(const TControl& control) const override { return WindowOf(control); }

 private:
  template <LRESULT (Win32FormPeer::*Handler)(ControlWindow&, UINT, WPARAM, LPARAM)>
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  static void RegisterClasses(HINSTANCE instance, const std::wstring& form_class);
  static ControlWindow* From(HWND hwnd, UINT msg, LPARAM lparam);

  LRESULT OnForm(ControlWindow& w, UINT msg, WPARAM wparam, LPARAM lparam);
  LRESULT OnPanel(ControlWindow& w, UINT msg, WPARAM wparam, LPARAM lparam);
  LRESULT OnImage(ControlWindow& w, UINT msg, WPARAM wparam, LPARAM lparam);
  LRESULT OnButton(ControlWindow& w, UINT msg, WPARAM wparam, LPARAM lparam);
  // The answer field, in front of the system EDIT's own procedure.
  static LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  LRESULT OnEdit(ControlWindow& w, UINT msg, WPARAM wparam, LPARAM lparam);
  // A typed character goes in as the code page keeps it.
  void TypeHeld(ControlWindow& w, wchar_t unit, LPARAM lparam);
  // A paste whose text the code page does not hold whole goes in as it keeps
  // it, as one edit; false leaves the paste to the field.
  bool PasteHeld(ControlWindow& w);
  // The answer field's colours, asked for by its parent.
  LRESULT OnEditColor(HDC dc, HWND edit);
  // The answer field's text changed by a route that passes none of the
  // field's messages (an input method's composition): the characters the
  // code page lacks are put back in place, the caret and the selection kept
  // on their characters.
  void KeepInCodePage(HWND edit);
  // The rest of what a parent of the answer field (the form, a panel) does.
  LRESULT ParentDefault(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

  // The hints' tooltip window is made a moment after the first image is on
  // screen, when nothing a person waits for is left to do.
  static constexpr UINT_PTR kHintsTimer = 1;
  void HintsAfterFirstImage();
  void CreateHints();

  void ShowOwner();

  HWND WindowOf(const TControl& control) const;
  // `shows`, when given, is the text the font must be able to show.
  HFONT FontFor(const TFont& font, const std::wstring& shows = {});
  HBRUSH BrushFor(TColor color);
  void CreateChildren();

  HINSTANCE instance_;
  TForm& form_;
  // Declared before the windows that use them, so they outlive those windows.
  FontCache<> fonts_{FontUse::Controls};
  std::map<TColor, UniqueBrush> brushes_;
  std::list<ControlWindow> windows_;  // stable addresses: windows point at them
  std::map<const TControl*, HWND> hwnds_;
  // The form's window; destroying it destroys every child window with it.
  UniqueWindow form_window_;
  UniqueFont tooltip_font_;  // outlives the tooltip window
  // Owned by the form's window, but destroyed first on its own.
  UniqueWindow tooltip_;
  bool hints_due_ = false;
  bool keeping_in_code_page_ = false;  // our own replacement's change is not looked at again
};

}  // namespace bq::win32
