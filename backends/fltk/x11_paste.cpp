// The ICCCM transfer: ConvertSelection to a property of our window, then
// either the whole text in that property or, for a large one, INCR: the
// owner writes one piece at a time, each time we delete the last, until an
// empty piece. Every event of the transfer is taken before FLTK sees it.
#include "backends/fltk/x11_paste.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <climits>
#include <utility>

#include "backends/fltk/x11_internal.h"

namespace bq::fltk::x11 {

namespace {

// An owner that sends nothing for this long has stopped: the paste fails.
constexpr double kStallSeconds = 5.0;
// More than this is refused rather than held in memory: no answer is this long.
constexpr std::size_t kMaxPasteBytes = 64u << 20;
// How much of a property one read asks for (in 32-bit units, as X counts).
constexpr long kReadUnits = 1 << 18;

struct Transfer {
  bool active = false;
  bool incremental = false;
  Window window = None;
  Atom selection = None;
  Atom target = None;
  std::string data;
  std::function<void(bool, const std::string&)> done;
};
Transfer g_transfer;
bool g_handler_added = false;

Atom PasteProperty() { return XInternAtom(g_display, "BRIMQUELL_PASTE", False); }

std::string Latin1ToUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

void Stalled(void*);

void Finish(bool ok) {
  Fl::remove_timeout(Stalled);
  Transfer t = std::move(g_transfer);
  g_transfer = Transfer{};
  XDeleteProperty(g_display, t.window, PasteProperty());
  if (!t.done) return;
  if (ok && t.target == XA_STRING) t.data = Latin1ToUtf8(t.data);
  t.done(ok, ok ? t.data : std::string());
}

void Stalled(void*) {
  if (g_transfer.active) Finish(false);
}

void Progress() {
  Fl::remove_timeout(Stalled);
  Fl::add_timeout(kStallSeconds, Stalled);
}

void Convert(Atom target) {
  g_transfer.target = target;
  XDeleteProperty(g_display, g_transfer.window, PasteProperty());
  XConvertSelection(g_display, g_transfer.selection, target, PasteProperty(), g_transfer.window,
                    fl_event_time);  // the key or click that asked for the paste
  XFlush(g_display);
  Progress();
}

// Reads the whole property and deletes it; false when it is not there or
// is not of the target's type. *type gets its type, *empty whether it held nothing.
bool ReadProperty(Atom* type, bool* empty) {
  long offset = 0;
  *empty = true;
  for (;;) {
    Atom actual = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* bytes = nullptr;
    if (XGetWindowProperty(g_display, g_transfer.window, PasteProperty(), offset, kReadUnits,
                           False, AnyPropertyType, &actual, &format, &items, &after,
                           &bytes) != Success) {
      return false;
    }
    *type = actual;
    if (actual == None) {
      if (bytes) XFree(bytes);
      return false;
    }
    const std::size_t size = items * static_cast<std::size_t>(format / 8);
    if (actual != XInternAtom(g_display, "INCR", False) && size > 0) {
      *empty = false;
      if (g_transfer.data.size() + size > kMaxPasteBytes) {
        XFree(bytes);
        return false;
      }
      g_transfer.data.append(reinterpret_cast<const char*>(bytes), size);
    }
    XFree(bytes);
    if (after == 0) break;
    offset += static_cast<long>(size / 4);
  }
  // The delete asks an incremental owner for its next piece.
  XDeleteProperty(g_display, g_transfer.window, PasteProperty());
  XFlush(g_display);
  return true;
}

int OnTransferEvent(void* raw, void*) {
  const XEvent* event = static_cast<const XEvent*>(raw);
  if (!g_transfer.active) return 0;
  if (event->type == SelectionNotify && event->xselection.requestor == g_transfer.window &&
      event->xselection.selection == g_transfer.selection) {
    if (g_transfer.incremental) return 1;  // a late answer to an earlier try
    if (event->xselection.property == None) {
      // No UTF-8 from this owner: Latin-1 then, or nothing.
      if (g_transfer.target != XA_STRING) {
        Convert(XA_STRING);
      } else {
        Finish(false);
      }
      return 1;
    }
    Atom type = None;
    bool empty = true;
    if (!ReadProperty(&type, &empty)) {
      Finish(false);
    } else if (type == XInternAtom(g_display, "INCR", False)) {
      g_transfer.incremental = true;
      Progress();
    } else {
      Finish(true);
    }
    return 1;
  }
  if (event->type == PropertyNotify && g_transfer.incremental &&
      event->xproperty.window == g_transfer.window &&
      event->xproperty.atom == PasteProperty()) {
    if (event->xproperty.state != PropertyNewValue) return 1;  // our own delete
    Atom type = None;
    bool empty = true;
    if (!ReadProperty(&type, &empty)) {
      Finish(false);
    } else if (empty) {
      Finish(true);  // the empty piece ends it
    } else {
      Progress();
    }
    return 1;
  }
  return 0;
}

}  // namespace

void RequestPaste(Fl_Window& window, bool clipboard,
                  std::function<void(bool ok, const std::string& text)> done) {
  CancelPaste();
  const Window xid = window.shown() ? fl_xid(&window) : None;
  if (!g_display || xid == None) {
    done(false, {});
    return;
  }
  if (!g_handler_added) {
    g_handler_added = true;
    Fl::add_system_handler(OnTransferEvent, nullptr);
  }
  // The pieces of an incremental transfer are announced by PropertyNotify.
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(g_display, xid, &attributes)) {
    XSelectInput(g_display, xid, attributes.your_event_mask | PropertyChangeMask);
  }
  g_transfer.active = true;
  g_transfer.window = xid;
  g_transfer.selection = clipboard ? XInternAtom(g_display, "CLIPBOARD", False) : XA_PRIMARY;
  g_transfer.done = std::move(done);
  if (XGetSelectionOwner(g_display, g_transfer.selection) == None) {
    Finish(false);
    return;
  }
  Convert(XInternAtom(g_display, "UTF8_STRING", False));
}

void CancelPaste() {
  if (!g_transfer.active) return;
  g_transfer.done = nullptr;
  Finish(false);
}

}  // namespace bq::fltk::x11
