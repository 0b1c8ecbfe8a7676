// The form's controls as Win32 windows. Panels, the image and the speed
// buttons are our own window classes that paint themselves; the answer field
// is the system EDIT. Every text the user sees goes through the wide API, so
// the built-in Russian texts show whatever the ANSI code page is.
#include "backends/win32/win32_widgets.h"

#include <algorithm>
#include <list>
#include <map>
#include <tuple>
#include <vector>

#include "backends/win32/resource_ids.h"
#include "backends/win32/win32_canvas.h"
#include "backends/win32/win32_handles.h"
#include "backends/win32/win32_text.h"
#include "forms/forms.h"
#include "ui/pictures.h"

namespace bq::win32 {

namespace {

constexpr wchar_t kFormClass[] = L"BrimquellForm";
constexpr wchar_t kPanelClass[] = L"BrimquellPanel";
constexpr wchar_t kImageClass[] = L"BrimquellImage";
constexpr wchar_t kButtonClass[] = L"BrimquellButton";

// A glyph as 0x00RRGGBB pixels, top row first.
struct GlyphPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// The shared artwork is linked in as bitmap resources; the pixel arrays are
// the fallback should a resource be missing.
GlyphPixels LoadGlyph(HINSTANCE instance, const ui::Picture& picture) {
  GlyphPixels g;
  int id = 0;
  if (&picture == &ui::RefreshGlyph()) id = BQ_IDB_REFRESH;
  if (&picture == &ui::ConfirmGlyph()) id = BQ_IDB_CONFIRM;
  if (id) {
    UniqueBitmap bitmap(static_cast<HBITMAP>(
        ::LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    BITMAP info{};
    if (bitmap && ::GetObjectW(bitmap.get(), sizeof info, &info) && info.bmWidth > 0 &&
        info.bmHeight > 0) {
      BITMAPINFO want{};
      want.bmiHeader.biSize = sizeof want.bmiHeader;
      want.bmiHeader.biWidth = info.bmWidth;
      want.bmiHeader.biHeight = -info.bmHeight;  // top row first
      want.bmiHeader.biPlanes = 1;
      want.bmiHeader.biBitCount = 32;
      want.bmiHeader.biCompression = BI_RGB;
      std::vector<std::uint32_t> pixels(static_cast<std::size_t>(info.bmWidth) * info.bmHeight);
      WindowDc screen(nullptr);
      if (::GetDIBits(screen.get(), bitmap.get(), 0, static_cast<UINT>(info.bmHeight),
                      pixels.data(), &want, DIB_RGB_COLORS) == info.bmHeight) {
        // A 32-bit resource may carry alpha in the top byte; the glyph is opaque.
        for (auto& p : pixels) p &= 0x00FFFFFF;
        g.width = info.bmWidth;
        g.height = info.bmHeight;
        g.pixels = std::move(pixels);
        return g;
      }
    }
  }
  g.width = picture.width;
  g.height = picture.height;
  g.pixels.assign(picture.pixels,
                  picture.pixels + static_cast<std::size_t>(picture.width) * picture.height);
  return g;
}

BITMAPINFO TopDownInfo(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

void FillWith(HDC dc, const RECT& r, TColor color) {
  ::SetDCBrushColor(dc, ColorRefFrom(color));
  ::FillRect(dc, &r, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
}

TColor ParentColor(const TControl& control) {
  return control.Parent() ? control.Parent()->Color : control.Color;
}

class Win32FormPeer;

// What a window of ours needs to find its way back: the peer and the control.
struct ControlWindow {
  Win32FormPeer* peer = nullptr;
  TControl* control = nullptr;  // null for the form itself
  HWND hwnd = nullptr;
  // Speed buttons only.
  GlyphPixels glyph;
  bool hover = false;
  bool pressed = false;
  bool captured = false;
  bool tracking = false;
};

class Win32FormPeer : public FormPeer {
 public:
  Win32FormPeer(HINSTANCE instance, TForm& form);

  void Show() override;
  void Hide() override;
  void ControlChanged(TControl& control) override;
  void Invalidate(TControl& control) override;
  void SetFocus(TWinControl& control) override;
  std::string EditText(const TEdit& edit) const override;
  void SetEditText(TEdit& edit, const std::string& text) override;
  void ReleaseCapture() override { ::ReleaseCapture(); }
  void Perform(unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) override {
    ::SendMessageW(form_window_.get(), msg, wparam, lparam);
  }

 private:
  template <LRESULT (Win32FormPeer::*Handler)(ControlWindow&, UINT, WPARAM, LPARAM)>
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  static void RegisterClasses(HINSTANCE instance);
  static ControlWindow* From(HWND hwnd, UINT msg, LPARAM lparam);

  LRESULT OnForm(ControlWindow& w, UINT msg, WPARAM wparam, LPARAM lparam);
  LRESULT OnPanel(ControlWindow& w, UINT msg, WPARAM wparam, LPARAM lparam);
  LRESULT OnImage(ControlWindow& w, UINT msg, WPARAM wparam, LPARAM lparam);
  LRESULT OnButton(ControlWindow& w, UINT msg, WPARAM wparam, LPARAM lparam);
  // The answer field's colours, asked for by its parent.
  LRESULT OnEditColor(HDC dc, HWND edit);
  // The rest of what a parent of the answer field (the form, a panel) does.
  LRESULT ParentDefault(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  void PaintButton(ControlWindow& w, HDC dc);

  HWND WindowOf(const TControl& control) const;
  HFONT FontFor(const TFont& font);
  HBRUSH BrushFor(TColor color);
  void CreateChildren();
  void CreateTooltips();

  HINSTANCE instance_;
  TForm& form_;
  // Declared before the windows that use them, so they outlive those windows.
  std::map<std::tuple<std::string, int, TFontStyles>, UniqueFont> fonts_;
  std::map<TColor, UniqueBrush> brushes_;
  std::list<ControlWindow> windows_;  // stable addresses: windows point at them
  std::map<const TControl*, HWND> hwnds_;
  // The form's window; destroying it destroys every child window with it.
  UniqueWindow form_window_;
  // Owned by the form's window, but destroyed first on its own.
  UniqueWindow tooltip_;
};

Win32FormPeer::Win32FormPeer(HINSTANCE instance, TForm& form) : instance_(instance), form_(form) {
  RegisterClasses(instance);
  ControlWindow& self = windows_.emplace_back();
  self.peer = this;
  // Borderless: WS_POPUP without caption or frame, so the client area is the
  // whole window. WS_SYSMENU draws nothing here but lets the system's close
  // command (the task bar, Alt+F4, a window manager) reach us as WM_CLOSE.
  const DWORD style = WS_POPUP | WS_SYSMENU | WS_CLIPCHILDREN;
  form_window_.reset(::CreateWindowExW(0, kFormClass, WideFromUtf8(form.Caption()).c_str(), style,
                                       form.Left(), form.Top(), form.Width(), form.Height(),
                                       nullptr, nullptr, instance, &self));
  if (!form_window_) return;
  CreateChildren();
  CreateTooltips();
}

void Win32FormPeer::RegisterClasses(HINSTANCE instance) {
  static bool registered = false;
  if (registered) return;
  registered = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  // No class background brush: every window paints its own colour.
  wc.lpfnWndProc = Proc<&Win32FormPeer::OnForm>;
  wc.lpszClassName = kFormClass;
  wc.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(BQ_IDI_APP));
  wc.hIconSm = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(BQ_IDI_APP), IMAGE_ICON,
                                               ::GetSystemMetrics(SM_CXSMICON),
                                               ::GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  ::RegisterClassExW(&wc);
  wc.hIcon = nullptr;
  wc.hIconSm = nullptr;
  wc.lpfnWndProc = Proc<&Win32FormPeer::OnPanel>;
  wc.lpszClassName = kPanelClass;
  ::RegisterClassExW(&wc);
  wc.lpfnWndProc = Proc<&Win32FormPeer::OnImage>;
  wc.lpszClassName = kImageClass;
  ::RegisterClassExW(&wc);
  wc.lpfnWndProc = Proc<&Win32FormPeer::OnButton>;
  wc.lpszClassName = kButtonClass;
  ::RegisterClassExW(&wc);
}

void Win32FormPeer::CreateChildren() {
  // Controls come in creation order, and a parent is always made before its
  // children, so every parent window exists when its children are created.
  for (TControl* control : form_.Controls()) {
    TControl* parent = control->Parent();
    const HWND parent_window = parent && parent != &form_ ? WindowOf(*parent) : form_window_.get();
    if (!parent_window) continue;
    ControlWindow& w = windows_.emplace_back();
    w.peer = this;
    w.control = control;
    const wchar_t* cls = nullptr;
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    if (dynamic_cast<TPanel*>(control)) {
      cls = kPanelClass;
      style |= WS_CLIPCHILDREN;
    } else if (dynamic_cast<TImage*>(control)) {
      cls = kImageClass;
    } else if (auto* button = dynamic_cast<TSpeedButton*>(control)) {
      cls = kButtonClass;
      if (button->Glyph) w.glyph = LoadGlyph(instance_, *button->Glyph);
    } else if (dynamic_cast<TEdit*>(control)) {
      // The thin flat border is WS_BORDER without WS_EX_CLIENTEDGE's 3-D look.
      cls = L"EDIT";
      style |= WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT;
    } else {
      windows_.pop_back();
      continue;
    }
    const TRect& r = control->BoundsRect();
    // A panel's caption is also its window text, so other programs (screen
    // readers, tests) can read it; we paint it ourselves.
    const HWND hwnd =
        ::CreateWindowExW(0, cls, WideFromUtf8(control->Caption()).c_str(), style, r.Left, r.Top,
                          r.Width(), r.Height(), parent_window, nullptr, instance_, &w);
    if (!hwnd) {
      windows_.pop_back();
      continue;
    }
    w.hwnd = hwnd;
    hwnds_[control] = hwnd;
    if (auto* edit = dynamic_cast<TEdit*>(control)) {
      ::SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(edit->Font)), FALSE);
      // 0 lifts the default limit of the single-line edit (about 32 K characters).
      ::SendMessageW(hwnd, EM_SETLIMITTEXT, edit->MaxLength > 0 ? edit->MaxLength : 0, 0);
      ::SetWindowTextW(hwnd, WideFromUtf8(edit->Text()).c_str());
    }
  }
}

void Win32FormPeer::CreateTooltips() {
  tooltip_.reset(::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                   WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, form_window_.get(),
                                   nullptr, instance_, nullptr));
  if (!tooltip_) return;
  // Each control shows its own hint when it asks to, whatever its parent says.
  for (const auto& [control, hwnd] : hwnds_) {
    if (!control->ShowHint || control->Hint.empty()) continue;
    std::wstring text = WideFromUtf8(control->Hint);
    TTTOOLINFOW tool{};
    // The size the classic common controls know; the newer, larger struct
    // is refused by comctl32 before version 6.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = form_window_.get();
    tool.uId = reinterpret_cast<UINT_PTR>(hwnd);
    tool.lpszText = text.data();  // copied by the tooltip
    ::SendMessageW(tooltip_.get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

HWND Win32FormPeer::WindowOf(const TControl& control) const {
  if (&control == &form_) return form_window_.get();
  auto it = hwnds_.find(&control);
  return it == hwnds_.end() ? nullptr : it->second;
}

HFONT Win32FormPeer::FontFor(const TFont& font) {
  // The form's own density: fonts grow with the layout at 144 ppi.
  const int pixels = PointsToPixels(font.Size, form_.PixelsPerInch());
  auto key = std::make_tuple(font.Name, pixels, font.Style);
  auto it = fonts_.find(key);
  if (it == fonts_.end()) {
    LOGFONTW lf{};
    lf.lfHeight = -pixels;
    lf.lfWeight = (font.Style & fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (font.Style & fsItalic) ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    const std::wstring face = WideFromUtf8(font.Name);
    face.copy(lf.lfFaceName, LF_FACESIZE - 1);
    it = fonts_.emplace(std::move(key), UniqueFont(::CreateFontIndirectW(&lf))).first;
  }
  return it->second.get();
}

HBRUSH Win32FormPeer::BrushFor(TColor color) {
  auto it = brushes_.find(color);
  if (it == brushes_.end()) {
    it = brushes_.emplace(color, UniqueBrush(::CreateSolidBrush(ColorRefFrom(color)))).first;
  }
  return it->second.get();
}

void Win32FormPeer::Show() {
  ::ShowWindow(form_window_.get(), SW_SHOWNORMAL);
  ::UpdateWindow(form_window_.get());
}

void Win32FormPeer::Hide() { ::ShowWindow(form_window_.get(), SW_HIDE); }

void Win32FormPeer::ControlChanged(TControl& control) {
  const HWND hwnd = WindowOf(control);
  if (!hwnd) return;
  const TRect& r = control.BoundsRect();
  ::SetWindowPos(hwnd, nullptr, r.Left, r.Top, r.Width(), r.Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  if (&control == &form_ || dynamic_cast<TPanel*>(&control)) {
    ::SetWindowTextW(hwnd, WideFromUtf8(control.Caption()).c_str());
  }
  if (&control != &form_) ::InvalidateRect(hwnd, nullptr, FALSE);
}

void Win32FormPeer::Invalidate(TControl& control) {
  if (const HWND hwnd = WindowOf(control)) ::InvalidateRect(hwnd, nullptr, FALSE);
}

void Win32FormPeer::SetFocus(TWinControl& control) {
  if (const HWND hwnd = WindowOf(control)) ::SetFocus(hwnd);
}

std::string Win32FormPeer::EditText(const TEdit& edit) const {
  const HWND hwnd = WindowOf(edit);
  if (!hwnd) return {};
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return Utf8FromWide(text);
}

void Win32FormPeer::SetEditText(TEdit& edit, const std::string& text) {
  if (const HWND hwnd = WindowOf(edit)) ::SetWindowTextW(hwnd, WideFromUtf8(text).c_str());
}

// --- message handling

ControlWindow* Win32FormPeer::From(HWND hwnd, UINT msg, LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    auto* w = static_cast<ControlWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    if (w) w->hwnd = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
    return w;
  }
  return reinterpret_cast<ControlWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The window procedures are the border between the system and our code: no
// exception may unwind through the system's frames. The event entry points
// already show a handler's exception in the error dialog; anything else that
// escapes is dropped here.
template <LRESULT (Win32FormPeer::*Handler)(ControlWindow&, UINT, WPARAM, LPARAM)>
LRESULT CALLBACK Win32FormPeer::Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  ControlWindow* w = From(hwnd, msg, lparam);
  if (w && w->peer) {
    try {
      return (w->peer->*Handler)(*w, msg, wparam, lparam);
    } catch (...) {
      return 0;
    }
  }
  return ::DefWindowProcW(hwnd, msg, wparam, lparam);
}

LRESULT Win32FormPeer::OnEditColor(HDC dc, HWND edit) {
  for (const auto& [control, hwnd] : hwnds_) {
    if (hwnd != edit) continue;
    ::SetTextColor(dc, ColorRefFrom(control->Font.Color));
    ::SetBkColor(dc, ColorRefFrom(control->Color));
    return reinterpret_cast<LRESULT>(BrushFor(control->Color));
  }
  return 0;
}

LRESULT Win32FormPeer::ParentDefault(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORSTATIC) {
    if (LRESULT brush =
            OnEditColor(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam))) {
      return brush;
    }
  }
  return ::DefWindowProcW(hwnd, msg, wparam, lparam);
}

LRESULT Win32FormPeer::OnForm(ControlWindow& w, UINT msg, WPARAM wparam, LPARAM lparam) {
  const HWND hwnd = w.hwnd;
  switch (msg) {
    case WM_ERASEBKGND: {
      RECT r;
      ::GetClientRect(hwnd, &r);
      FillWith(reinterpret_cast<HDC>(wparam), r, form_.Color);
      return 1;
    }
    case WM_CLOSE:
      // Every close route (the task bar, Alt+F4, a posted WM_CLOSE) ends in
      // the form's own close protocol, which runs FormClose.
      form_.Close();
      return 0;
    case WM_ACTIVATE:
      // Coming back to the window puts the focus back where it was.
      if (LOWORD(wparam) != WA_INACTIVE && form_.ActiveControl()) {
        if (const HWND focus = WindowOf(*form_.ActiveControl())) {
          ::SetFocus(focus);
          return 0;
        }
      }
      break;
    case WM_SETFOCUS:
      if (form_.ActiveControl()) {
        if (const HWND focus = WindowOf(*form_.ActiveControl())) ::SetFocus(focus);
      }
      return 0;
    default:
      break;
  }
  return ParentDefault(hwnd, msg, wparam, lparam);
}

LRESULT Win32FormPeer::OnPanel(ControlWindow& w, UINT msg, WPARAM wparam, LPARAM lparam) {
  const HWND hwnd = w.hwnd;
  TControl& panel = *w.control;
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers every pixel
    case WM_PAINT: {
      PaintScope paint(hwnd);
      RECT r;
      ::GetClientRect(hwnd, &r);
      FillWith(paint.dc(), r, panel.Color);  // flat: no bevel
      if (!panel.Caption().empty()) {
        SelectScope font(paint.dc(), FontFor(panel.Font));
        ::SetTextColor(paint.dc(), ColorRefFrom(panel.Font.Color));
        ::SetBkMode(paint.dc(), TRANSPARENT);
        std::wstring text = WideFromUtf8(panel.Caption());
        ::DrawTextW(paint.dc(), text.data(), static_cast<int>(text.size()), &r,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      const TMouseButton button = msg == WM_LBUTTONDOWN   ? TMouseButton::mbLeft
                                  : msg == WM_RBUTTONDOWN ? TMouseButton::mbRight
                                                          : TMouseButton::mbMiddle;
      panel.MouseDownEvent(button, static_cast<short>(LOWORD(lparam)),
                           static_cast<short>(HIWORD(lparam)));
      return 0;
    }
    default:
      break;
  }
  return ParentDefault(hwnd, msg, wparam, lparam);
}

LRESULT Win32FormPeer::OnImage(ControlWindow& w, UINT msg, WPARAM wparam, LPARAM lparam) {
  const HWND hwnd = w.hwnd;
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PaintScope paint(hwnd);
      RECT r;
      ::GetClientRect(hwnd, &r);
      auto* image = static_cast<TImage*>(w.control);
      auto* bitmap = dynamic_cast<GdiBitmap*>(image->Picture());
      if (bitmap && bitmap->Dc()) {
        ::BitBlt(paint.dc(), 0, 0, bitmap->Width(), bitmap->Height(), bitmap->Dc(), 0, 0, SRCCOPY);
        // Should the control ever grow past its picture, the rest is background.
        const RECT right{bitmap->Width(), 0, r.right, r.bottom};
        const RECT below{0, bitmap->Height(), r.right, r.bottom};
        if (right.left < right.right) FillWith(paint.dc(), right, ParentColor(*image));
        if (below.top < below.bottom) FillWith(paint.dc(), below, ParentColor(*image));
      } else {
        // No picture before the first tick: the window's background colour.
        FillWith(paint.dc(), r, ParentColor(*image));
      }
      return 0;
    }
    default:
      break;
  }
  return ::DefWindowProcW(hwnd, msg, wparam, lparam);
}

void Win32FormPeer::PaintButton(ControlWindow& w, HDC dc) {
  RECT r;
  ::GetClientRect(w.hwnd, &r);
  const TColor face = ParentColor(*w.control);
  FillWith(dc, r, face);
  const bool down = w.pressed && w.captured;
  if (!w.glyph.pixels.empty()) {
    // The glyph's bottom-left pixel is its transparent colour: those pixels
    // take the button's face.
    const GlyphPixels& g = w.glyph;
    const std::uint32_t transparent = g.pixels[static_cast<std::size_t>(g.height - 1) * g.width];
    const COLORREF f = ColorRefFrom(face);
    const std::uint32_t face_pixel = (f & 0xFF) << 16 | (f & 0xFF00) | ((f >> 16) & 0xFF);
    std::vector<std::uint32_t> out(g.pixels.size());
    std::transform(g.pixels.begin(), g.pixels.end(), out.begin(),
                   [&](std::uint32_t p) { return p == transparent ? face_pixel : p; });
    const BITMAPINFO info = TopDownInfo(g.width, g.height);
    const int x = (r.right - g.width) / 2 + (down ? 1 : 0);
    const int y = (r.bottom - g.height) / 2 + (down ? 1 : 0);
    ::SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(g.width), static_cast<DWORD>(g.height), 0, 0,
                        0, static_cast<UINT>(g.height), out.data(), &info, DIB_RGB_COLORS);
  }
  // Flat: no edge at rest, a raised one under the mouse, a sunken one pressed.
  if (down) {
    ::DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
  } else if (w.hover) {
    ::DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
  }
}

LRESULT Win32FormPeer::OnButton(ControlWindow& w, UINT msg, WPARAM wparam, LPARAM lparam) {
  const HWND hwnd = w.hwnd;
  auto redraw = [&] { ::InvalidateRect(hwnd, nullptr, FALSE); };
  auto inside = [&] {
    RECT r;
    ::GetClientRect(hwnd, &r);
    const POINT p{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
    return ::PtInRect(&r, p) != FALSE;
  };
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PaintScope paint(hwnd);
      PaintButton(w, paint.dc());
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!w.tracking) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
        w.tracking = ::TrackMouseEvent(&track) != FALSE;
      }
      const bool over = inside();
      const bool pressed = w.captured && over;
      if (over != w.hover || pressed != w.pressed) {
        w.hover = over;
        w.pressed = pressed;
        redraw();
      }
      return 0;
    }
    case WM_MOUSELEAVE:
      w.tracking = false;
      if (!w.captured && w.hover) {
        w.hover = false;
        redraw();
      }
      return 0;
    case WM_LBUTTONDOWN:
      // A speed button never takes the focus: it stays in the answer field.
      w.captured = true;
      w.pressed = true;
      ::SetCapture(hwnd);
      redraw();
      return 0;
    case WM_LBUTTONUP: {
      if (!w.captured) return 0;
      const bool click = inside();
      w.captured = false;
      w.pressed = false;
      w.hover = click;
      ::ReleaseCapture();
      redraw();
      if (click) static_cast<TSpeedButton*>(w.control)->ClickEvent();
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (w.captured) {
        w.captured = false;
        w.pressed = false;
        redraw();
      }
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace

std::unique_ptr<FormPeer> CreateWin32FormPeer(HINSTANCE instance, TForm& form) {
  return std::make_unique<Win32FormPeer>(instance, form);
}

}  // namespace bq::win32
