// AT-SPI spoken directly over D-Bus, with libdbus-1 loaded only when the
// desktop's accessibility bus is up. Not ATK and its bridge: those would
// bring GLib, GObject, ATK and the bridge (four libraries, a GLib main
// context to fold into the loop, and our objects built as GObject types
// through pointers to functions), where one library that every desktop
// session already has, and one descriptor in the loop, do.
//
// The objects: the application at /org/a11y/atspi/accessible/root, then the
// core's tree in reading order, each node at .../accessible/N (the dialog
// is 1). Each call describes the form again, so that names follow captions
// and no object outlives its control. Implemented: Accessible, Application,
// Component, Action (the buttons' "click"), Text (the answer field, read
// from the field), Image (the picture: its name and nothing more), an empty
// Cache (clients then ask for each property); the events window:activate
// and deactivate, object:state-changed:active and focused, focus:, and
// object:text-changed and text-caret-moved; the keys passed to the
// registry's device event controller, as a screen reader's key echo and
// commands need (a key a reader takes for its own command does not reach
// the form). Not implemented: EditableText, selections of the text
// interface set by a reader (it reads the caret and the selection; it sets
// neither).
#include "backends/x11/x11_atspi.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <dbus/dbus.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "backends/x11/x11_controls.h"
#include "backends/x11/x11_widget.h"
#include "forms/accessible.h"
#include "text/utf8.h"

namespace bq::x11 {

namespace {

// Tested before kObjectPrefix in IndexOf, because this path begins with that prefix too and "root"
// is not a number.
constexpr char kRootPath[] = "/org/a11y/atspi/accessible/root";
constexpr char kObjectPrefix[] = "/org/a11y/atspi/accessible/";
// The path that stands for "no object": Ref sends it for a negative index, so a question without
// an answer still gets a reply of the right type.
constexpr char kNullPath[] = "/org/a11y/atspi/null";
constexpr char kCachePath[] = "/org/a11y/atspi/cache";
constexpr char kRegistry[] = "org.a11y.atspi.Registry";
constexpr char kDeviceEventController[] = "/org/a11y/atspi/registry/deviceeventcontroller";
// The longest a key waits for the readers to have seen it.
constexpr int kKeyWaitMs = 500;

constexpr char kAccessible[] = "org.a11y.atspi.Accessible";
constexpr char kApplication[] = "org.a11y.atspi.Application";
constexpr char kComponent[] = "org.a11y.atspi.Component";
constexpr char kAction[] = "org.a11y.atspi.Action";
constexpr char kText[] = "org.a11y.atspi.Text";
constexpr char kImage[] = "org.a11y.atspi.Image";
constexpr char kCache[] = "org.a11y.atspi.Cache";
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";
constexpr char kEventObject[] = "org.a11y.atspi.Event.Object";
constexpr char kEventWindow[] = "org.a11y.atspi.Event.Window";
constexpr char kEventFocus[] = "org.a11y.atspi.Event.Focus";

// AT-SPI's numbers (atspi-constants.h).
enum Role : dbus_uint32_t {
  kRoleDialog = 16,
  kRoleFiller = 20,
  kRoleImage = 27,
  kRoleLabel = 29,
  kRolePushButton = 43,
  kRoleApplication = 75,
  kRoleEntry = 79,
};
// These are bit positions, not masks: States shifts 1 by each of them. Positions from 32 up land
// in the second of the two words sent.
enum StateBit {
  kActive = 1,
  kEditable = 7,
  kEnabled = 8,
  kFocusable = 11,
  kFocused = 12,
  kSensitive = 24,
  kShowing = 25,
  kSingleLine = 26,
  kVisible = 30,
  kSelectableText = 38,
};
enum Relation : dbus_uint32_t { kLabelFor = 1, kLabelledBy = 2 };
enum CoordType : dbus_uint32_t { kScreen = 0, kWindow = 1, kParent = 2 };
enum Layer : dbus_uint32_t { kLayerWidget = 3, kLayerWindow = 7 };
// Text boundaries (the old calls' types; the newer granularities are mapped
// onto them): a single line has only characters, words and the line.
enum Boundary { kChar = 0, kWordStart = 1, kWordEnd = 2 };
// GetStringAtOffset counts in these, the older calls in Boundary. The two disagree from 2 on, so
// TextCall must know which call it is answering before it reads the number.
enum Granularity { kGranChar = 0, kGranWord = 1 };

const char* RoleName(dbus_uint32_t role) {
  switch (role) {
    case kRoleDialog: return "dialog";
    case kRoleFiller: return "filler";
    case kRoleImage: return "image";
    case kRoleLabel: return "label";
    case kRolePushButton: return "push button";
    case kRoleApplication: return "application";
    case kRoleEntry: return "entry";
    default: return "unknown";
  }
}

// There is no default case, so a compiler can point out a role added to the core and not mapped
// here. The return after the switch covers a value outside the enumeration.
dbus_uint32_t RoleOf(TAccessibleRole role) {
  switch (role) {
    case TAccessibleRole::Dialog: return kRoleDialog;
    case TAccessibleRole::Label: return kRoleLabel;
    case TAccessibleRole::Text: return kRoleEntry;
    case TAccessibleRole::PushButton: return kRolePushButton;
    case TAccessibleRole::Graphic: return kRoleImage;
    case TAccessibleRole::Layout: return kRoleFiller;
  }
  return kRoleFiller;
}

// --- libdbus-1, loaded by name: the program links none of it.

#define BQ_DBUS_FUNCTIONS(X)                                                                    \
  X(dbus_error_init) X(dbus_error_free) X(dbus_connection_open_private) X(dbus_bus_register)     \
  X(dbus_bus_get_unique_name) X(dbus_connection_close) X(dbus_connection_unref)                \
  X(dbus_connection_get_unix_fd) X(dbus_connection_read_write) X(dbus_connection_dispatch)      \
  X(dbus_connection_get_dispatch_status) X(dbus_connection_flush) X(dbus_connection_send)      \
  X(dbus_connection_send_with_reply_and_block) X(dbus_connection_register_fallback)            \
  X(dbus_connection_register_object_path) X(dbus_connection_set_exit_on_disconnect)            \
  X(dbus_connection_get_is_connected) X(dbus_message_new_method_call)                         \
  X(dbus_message_new_method_return) X(dbus_message_new_error) X(dbus_message_new_signal)       \
  X(dbus_message_unref) X(dbus_message_get_type) X(dbus_message_get_interface)                 \
  X(dbus_message_get_member) X(dbus_message_get_path) X(dbus_message_get_no_reply)              \
  X(dbus_message_set_no_reply) X(dbus_message_iter_init) X(dbus_message_iter_get_arg_type)     \
  X(dbus_message_iter_get_basic) X(dbus_message_iter_next) X(dbus_message_iter_init_append)     \
  X(dbus_message_iter_append_basic) X(dbus_message_iter_open_container)                       \
  X(dbus_message_iter_close_container) X(dbus_message_iter_recurse)                           \
  X(dbus_connection_send_with_reply) X(dbus_connection_read_write_dispatch)                   \
  X(dbus_pending_call_get_completed) X(dbus_pending_call_steal_reply)                         \
  X(dbus_pending_call_cancel) X(dbus_pending_call_unref)

// The function list is expanded twice, once into the pointers and once into the lookups in Load,
// so a function added to the list gets both. decltype takes the type from the header alone and
// makes no reference that the linker would have to resolve.
struct Dbus {
#define BQ_DBUS_POINTER(name) decltype(&::name) name = nullptr;
  BQ_DBUS_FUNCTIONS(BQ_DBUS_POINTER)
#undef BQ_DBUS_POINTER

  // The library stays loaded for the rest of the run: its own threads'
  // data and atexit work would not survive an unload.
  bool Load() {
    // RTLD_NOW makes a library that cannot be fully resolved fail here, where it can be reported,
    // and not at some later call.
    void* lib = ::dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    // One missing function fails the whole load, so code that runs after a successful Load may
    // call through any pointer without testing it.
    bool all = true;
#define BQ_DBUS_LOAD(name) \
  name = reinterpret_cast<decltype(name)>(::dlsym(lib, #name)); \
  all = all && name;
    BQ_DBUS_FUNCTIONS(BQ_DBUS_LOAD)
#undef BQ_DBUS_LOAD
    return all;
  }
};

// The pointers are null until StartAccessibility has loaded the library; Bridge, Writer and Reader
// all call through this object and must not be used before that.
Dbus api;

// The arguments of a message being built, containers kept open on a stack.
class Writer {
 public:
  // Level 0 of the stack is the message itself. The message must outlive the writer, and every
  // container opened must be closed before the message is sent.
  explicit Writer(DBusMessage* message) { api.dbus_message_iter_init_append(message, &stack_[0]); }
  void Str(const std::string& s) { Basic(DBUS_TYPE_STRING, s.c_str()); }
  void Path(const std::string& s) { Basic(DBUS_TYPE_OBJECT_PATH, s.c_str()); }
  void I32(dbus_int32_t v) { Put(DBUS_TYPE_INT32, &v); }
  void U32(dbus_uint32_t v) { Put(DBUS_TYPE_UINT32, &v); }
  void I16(dbus_int16_t v) { Put(DBUS_TYPE_INT16, &v); }
  // D-Bus booleans are 32 bits wide in libdbus, so the one-byte bool is widened before its address
  // is handed over.
  void Flag(bool b) {
    dbus_bool_t v = b;
    Put(DBUS_TYPE_BOOLEAN, &v);
  }
  void Double(double v) { Put(DBUS_TYPE_DOUBLE, &v); }
  // An object reference in AT-SPI's form, "(so)": the bus name of the owner, then the path of the
  // object there.
  void Ref(const std::string& name, const std::string& path) {
    Open(DBUS_TYPE_STRUCT, nullptr);
    Str(name);
    Path(path);
    Close();
  }
  // The container now open is the parent of the new one, and later values go into the new one. Its
  // iterator is picked before depth_ grows. The stack has room for seven nested containers; the
  // deepest here is four, in Relations: array, struct, array and the reference's own struct.
  void Open(int type, const char* signature) {
    DBusMessageIter& outer = stack_[depth_];
    api.dbus_message_iter_open_container(&outer, type, signature, &stack_[++depth_]);
  }
  // Containers close innermost first, so each Close must match the latest Open. An unmatched one
  // would index below the stack.
  void Close() {
    api.dbus_message_iter_close_container(&stack_[depth_ - 1], &stack_[depth_]);
    --depth_;
  }

 private:
  // For strings and paths libdbus wants the address of the pointer, not the pointer itself, hence
  // &s.
  void Basic(int type, const char* s) { Put(type, &s); }
  void Put(int type, const void* v) { api.dbus_message_iter_append_basic(&stack_[depth_], type, v); }
  DBusMessageIter stack_[8];
  int depth_ = 0;
};

// The message's arguments, read in order; a missing or mistyped one reads
// as zero or empty.
class Reader {
 public:
  explicit Reader(DBusMessage* message) { more_ = api.dbus_message_iter_init(message, &it_); }
  dbus_int32_t I32() { return Take<dbus_int32_t>(DBUS_TYPE_INT32); }
  dbus_uint32_t U32() { return Take<dbus_uint32_t>(DBUS_TYPE_UINT32); }
  // The pointer libdbus gives belongs to the message, so the text is copied out. A null, left by a
  // missing or mistyped argument, becomes an empty string.
  std::string Str() {
    const char* s = Take<const char*>(DBUS_TYPE_STRING);
    return s ? s : "";
  }

 private:
  template <class T>
  T Take(int type) {
    T value{};
    // The type is checked first because libdbus writes as many bytes as the argument's real type
    // has, whatever the size of the variable given to it.
    if (more_ && api.dbus_message_iter_get_arg_type(&it_) == type) {
      api.dbus_message_iter_get_basic(&it_, &value);
    }
    // Steps on even past a mistyped argument, so that the ones after it are still read from their
    // own places.
    if (more_) more_ = api.dbus_message_iter_next(&it_);
    return value;
  }
  DBusMessageIter it_;
  bool more_ = false;
};

// Character offsets (code points) over the field's UTF-8.
class TextOffsets {
 public:
  // Notes the byte at which each character starts. Of a text of two Cyrillic letters, two bytes
  // each, starts_ holds 0 and 2: Count is 2 while the text has 4 bytes.
  explicit TextOffsets(std::string text) : text_(std::move(text)) {
    for (std::size_t i = 0; i < text_.size(); i += utf8::SequenceLength(text_, i)) {
      starts_.push_back(i);
    }
  }
  int Count() const { return static_cast<int>(starts_.size()); }
  int Clamp(int offset) const { return offset < 0 ? 0 : offset > Count() ? Count() : offset; }
  // A negative end means the end of the text, so (0, -1) gives all of it. Other offsets are
  // clamped, and an empty or reversed range gives an empty string. Cuts fall only where characters
  // start, so no sequence is split.
  std::string Slice(int from, int to) const {
    from = Clamp(from);
    to = to < 0 ? Count() : Clamp(to);
    if (to <= from) return {};
    return text_.substr(Byte(from), Byte(to) - Byte(from));
  }
  // Outside the text the answer is 0, which is not a blank, so Blank can be asked about any
  // offset.
  std::uint32_t At(int offset) const {
    if (offset < 0 || offset >= Count()) return 0;
    const std::size_t at = Byte(offset);
    return utf8::Decode(std::string_view(text_).substr(at, utf8::SequenceLength(text_, at)));
  }
  bool Blank(int offset) const { return At(offset) == ' ' || At(offset) == '\t'; }
  // The word round `offset` with the blanks after it (a word start boundary).
  void Word(int offset, int* from, int* to) const {
    offset = Clamp(offset);
    // Goes left to the nearest blank, then right over the word and over the blanks behind it. In
    // "ab cd", offset 1 gives 0 to 3 ("ab "), offset 3 gives 3 to 5. Offset 2, the blank itself,
    // belongs to the word before it and gives 0 to 3 again.
    int a = offset, b = offset;
    while (a > 0 && !Blank(a - 1)) --a;
    while (b < Count() && !Blank(b)) ++b;
    while (b < Count() && Blank(b)) ++b;
    *from = a;
    *to = b;
  }
  // The character that starts at or after `byte`.
  int OffsetOfByte(std::size_t byte) const {
    // The field counts its caret in bytes, AT-SPI in characters. With characters starting at bytes
    // 0 and 2, byte 2 is offset 1 and byte 4, the end, is offset 2.
    int n = 0;
    while (n < Count() && starts_[static_cast<std::size_t>(n)] < byte) ++n;
    return n;
  }

 private:
  std::size_t Byte(int offset) const {
    // The offset just past the last character has no entry in starts_; it stands for the end of
    // the text.
    return offset >= Count() ? text_.size() : starts_[static_cast<std::size_t>(offset)];
  }
  std::string text_;
  std::vector<std::size_t> starts_;
};

// The common start and end of two texts, in characters: what one edit changed.
void Difference(const TextOffsets& was, const TextOffsets& now, int* at, int* removed,
                int* inserted) {
  // From "12" to "132" the common start is 1 and the common end is 1, so nothing was removed and
  // one character was inserted at 1.
  int start = 0;
  while (start < was.Count() && start < now.Count() && was.At(start) == now.At(start)) ++start;
  int end = 0;
  // The end may not reach back into the common start, or a repeated character would be counted
  // twice. From "11" to "1" the start takes the one character left, the end stays 0, and one
  // character is removed at 1.
  while (end < was.Count() - start && end < now.Count() - start &&
         was.At(was.Count() - 1 - end) == now.At(now.Count() - 1 - end)) {
    ++end;
  }
  *at = start;
  *removed = was.Count() - start - end;
  *inserted = now.Count() - start - end;
}

// The character a key types, from its keysym: Latin-1 and the Unicode
// keysyms as they stand, and the Cyrillic block a Russian layout sends
// (keysymdef.h's 0x6a1 to 0x6ff); 0 for a key that types none of them.
std::uint32_t CharacterOf(KeySym keysym) {
  // Indexed by keysym less 0x6a1, so the order is that of the keysyms and not of Unicode. It must
  // keep 95 entries, one for each keysym up to 0x6ff. 0x6c1, for example, picks entry 32, which is
  // 0x0430.
  static constexpr std::uint16_t kCyrillic[] = {
    0x0452, 0x0453, 0x0451, 0x0454, 0x0455, 0x0456, 0x0457, 0x0458, 0x0459, 0x045A, 0x045B, 0x045C,
    0x0491, 0x045E, 0x045F, 0x2116, 0x0402, 0x0403, 0x0401, 0x0404, 0x0405, 0x0406, 0x0407, 0x0408,
    0x0409, 0x040A, 0x040B, 0x040C, 0x0490, 0x040E, 0x040F, 0x044E, 0x0430, 0x0431, 0x0446, 0x0434,
    0x0435, 0x0444, 0x0433, 0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x044F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0436, 0x0432, 0x044C, 0x044B, 0x0437, 0x0448, 0x044D,
    0x0449, 0x0447, 0x044A, 0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413, 0x0425,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x042F, 0x0420, 0x0421, 0x0422,
    0x0423, 0x0416, 0x0412, 0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A,
  };
  // The gap from 0x7f to 0x9f holds control characters, which type nothing.
  if ((keysym >= 0x20 && keysym < 0x7f) || (keysym >= 0xa0 && keysym <= 0xff)) {
    return static_cast<std::uint32_t>(keysym);
  }
  // Unicode keysyms carry the code point in their low 24 bits under a top byte of 1: 0x0100044f
  // gives 0x44f.
  if ((keysym & 0xff000000) == 0x01000000) return static_cast<std::uint32_t>(keysym & 0xffffff);
  if (keysym >= 0x6a1 && keysym <= 0x6ff) return kCyrillic[keysym - 0x6a1];
  return 0;
}

// One object: the application (node null) or a node of the core's tree.
struct Entry {
  // Points into Bridge's tree_, so an entry is good only until the next Refresh replaces that
  // tree.
  const AccessibleNode* node = nullptr;
  // Indices into entries_ and not pointers, because the vector moves its elements as it grows.
  int parent = -1;
  int index_in_parent = 0;
  std::vector<int> children;
};

// One connection to the accessibility bus, served from the program's own loop. Two things drive
// it: calls from readers arrive through Pump and are answered by Handle, and events of the window
// arrive through TakeEvent and lead to Sync, which compares the form with what was last told and
// sends signals for the difference. Both rebuild entries_ first. The form and the window are held
// by reference and must outlive the bridge.
class Bridge final : public Service {
 public:
  Bridge(State& state, TForm& form, TopLevel& window, const FieldWidget* field)
      : state_(state), form_(form), window_(window), field_(field) {}

  ~Bridge() override {
    // The timer's callback holds `this`, so it must not fire after the bridge is gone.
    state_.loop.Cancel(sync_timer_);
    // Null when Start could not open a connection or when Drop has already let it go.
    if (connection_) {
      state_.loop.Unwatch(fd_);
      api.dbus_connection_close(connection_);
      api.dbus_connection_unref(connection_);
    }
  }

  // Connects, exports the objects, registers with the desktop, and only then takes the state that
  // later changes are measured against. Returns false when the bus cannot be reached; a registry
  // that does not answer is not a failure.
  bool Start(const std::string& address) {
    DBusError error;
    api.dbus_error_init(&error);
    // A private connection is shared with no other user of libdbus in the process, so it may be
    // closed here, and must be closed before its last reference is dropped.
    connection_ = api.dbus_connection_open_private(address.c_str(), &error);
    // Registering is the bus's greeting: before it the connection has no unique name, and name_
    // goes into every reference sent.
    if (!connection_ || !api.dbus_bus_register(connection_, &error)) {
      std::fprintf(stderr, "Brimquell: the accessibility bus does not answer (%s)\n",
                   error.message ? error.message : address.c_str());
      api.dbus_error_free(&error);
      return false;
    }
    // Keeps libdbus from ending the process when the bus goes away; Pump and PassKey notice the
    // loss and drop the connection.
    api.dbus_connection_set_exit_on_disconnect(connection_, false);
    name_ = api.dbus_bus_get_unique_name(connection_);
    // One handler serves all three registrations, with `this` as the user data that OnMessage
    // casts back. The root and the cache are exact paths; the fallback takes the numbered objects
    // under its path, so objects may come and go without being registered.
    static const DBusObjectPathVTable table = {nullptr, &Bridge::OnMessage, nullptr,
                                               nullptr, nullptr,            nullptr};
    api.dbus_connection_register_object_path(connection_, kRootPath, &table, this);
    api.dbus_connection_register_fallback(connection_, "/org/a11y/atspi/accessible", &table, this);
    api.dbus_connection_register_object_path(connection_, kCachePath, &table, this);
    int fd = -1;
    api.dbus_connection_get_unix_fd(connection_, &fd);
    fd_ = fd;
    state_.loop.Watch(fd_, [this] { Pump(true); });
    Embed();
    Refresh();
    // Text already in the field, and the caret in it, are taken as told, so the first Sync does
    // not announce them as an edit. The active window and the focus are left at "none", so that
    // Sync does announce them if the window has the focus by now.
    last_text_ = FieldText();
    std::tie(caret_, anchor_) = CaretAndAnchor(TextOffsets(last_text_));
    Sync();
    return true;
  }

  // Every event of ours: a key goes to the screen reader first; after any,
  // what it changed (the focus, the field's text) is told once the window
  // has handled it.
  bool TakeEvent(XEvent& event) override {
    // Events of other windows are neither told nor taken.
    if (event.xany.window != window_.Id()) return false;
    bool consumed = false;
    if (event.type == KeyPress || event.type == KeyRelease) {
      // What the keys before it changed goes first: a reader ties a caret
      // move or an echo to the last key it was given.
      Sync();
      consumed = PassKey(event.xkey);
    }
    // Put off to the loop, because the window handles this event only after this method returns; a
    // Sync run here would still see the old state.
    ScheduleSync();
    return consumed;
  }

 private:
  // --- the objects

  void Refresh() {
    tree_ = DescribeForAccessibility(form_);
    entries_.clear();
    entries_.push_back({});
    Add(tree_, 0, 0);
  }

  void Add(const AccessibleNode& node, int parent, int index) {
    // Numbers the tree with each parent before its children: a dialog whose first child has a
    // child of its own gives 1, 2 and 3, and the dialog's second child is 4. The number is also
    // the last part of the object's path.
    const int me = static_cast<int>(entries_.size());
    entries_.push_back({&node, parent, index, {}});
    // Reached through the index again, since the push_back above may have moved the entries.
    entries_[static_cast<std::size_t>(parent)].children.push_back(me);
    int i = 0;
    for (const AccessibleNode& child : node.children) Add(child, me, i++);
  }

  static std::string PathOf(int index) {
    return index == 0 ? kRootPath : kObjectPrefix + std::to_string(index);
  }

  int IndexOf(const char* path) const {
    // A call may come without a path; it is taken as meant for the application.
    if (!path || std::strcmp(path, kRootPath) == 0) return 0;
    const std::size_t prefix = std::strlen(kObjectPrefix);
    if (std::strncmp(path, kObjectPrefix, prefix) != 0) return -1;
    char* end = nullptr;
    const long n = std::strtol(path + prefix, &end, 10);
    // Text after the digits, no digits at all, zero, and a number beyond the current tree are all
    // refused. The last can come from a reader that remembers an object from a larger tree.
    if (*end || n < 1 || n >= static_cast<long>(entries_.size())) return -1;
    return static_cast<int>(n);
  }

  // Compares addresses and never looks into `control`, so Sync may ask it about a control
  // remembered from earlier. It starts at 1 because the application's entry has no node.
  int IndexOfControl(const TControl* control) const {
    for (std::size_t i = 1; i < entries_.size(); ++i) {
      if (entries_[i].node->control == control) return static_cast<int>(i);
    }
    return -1;
  }

  void Ref(Writer& w, int index) const {
    if (index < 0) {
      w.Ref(name_, kNullPath);
    } else {
      w.Ref(name_, PathOf(index));
    }
  }

  // The application's parent lives in another process: it is the desktop object that Embed learned
  // of. All others have their parent in entries_.
  void ParentRef(Writer& w, int index) const {
    if (index == 0) {
      w.Ref(desktop_name_, desktop_path_);
    } else {
      Ref(w, entries_[static_cast<std::size_t>(index)].parent);
    }
  }

  dbus_uint32_t RoleAt(int index) const {
    return index == 0 ? kRoleApplication : RoleOf(entries_[static_cast<std::size_t>(index)].node->role);
  }

  std::string NameAt(int index) const {
    // The application goes by the dialog's name: the title the task bar shows.
    return index == 0 ? tree_.name : entries_[static_cast<std::size_t>(index)].node->name;
  }

  // Null means that the keyboard is elsewhere. With the focus in the window but on no control, the
  // form itself stands in; States and Sync then mark no object as focused, and the window counts
  // as active only.
  const TControl* FocusedControl() const {
    if (!window_.HasFocus()) return nullptr;
    const TControl* active = form_.ActiveControl();
    return active ? active : &form_;
  }

  // The list decides more than the answer to GetInterfaces: Handle and Value use it, through Has,
  // to refuse calls and properties an object does not offer. The code for a given interface can
  // therefore rely on the kind of object it gets, such as a node that is never null outside the
  // application.
  std::vector<const char*> InterfacesAt(int index) const {
    if (index == 0) return {kAccessible, kApplication};
    switch (entries_[static_cast<std::size_t>(index)].node->role) {
      case TAccessibleRole::Text: return {kAccessible, kComponent, kText};
      case TAccessibleRole::PushButton: return {kAccessible, kComponent, kAction};
      case TAccessibleRole::Graphic: return {kAccessible, kComponent, kImage};
      default: return {kAccessible, kComponent};
    }
  }

  bool Has(int index, const char* interface) const {
    for (const char* i : InterfacesAt(index)) {
      if (std::strcmp(i, interface) == 0) return true;
    }
    return false;
  }

  void States(Writer& w, int index) const {
    std::uint64_t bits = 0;
    auto set = [&bits](int bit) { bits |= std::uint64_t{1} << bit; };
    if (index > 0) {
      const AccessibleNode& node = *entries_[static_cast<std::size_t>(index)].node;
      for (int bit : {kEnabled, kSensitive, kShowing, kVisible}) set(bit);
      if (node.focusable) set(kFocusable);
      if (node.role == TAccessibleRole::Text) {
        for (int bit : {kEditable, kSingleLine, kSelectableText}) set(bit);
      }
      // The dialog is told as active and the controls as focused, never the other way round.
      if (node.control == &form_ && window_.HasFocus()) set(kActive);
      if (node.control != &form_ && node.control == FocusedControl()) set(kFocused);
    }
    // The 64 bits go as two words, the low one first. kEnabled, 8, is bit 8 of the first;
    // kSelectableText, 38, is bit 6 of the second.
    w.Open(DBUS_TYPE_ARRAY, "u");
    w.U32(static_cast<dbus_uint32_t>(bits));
    w.U32(static_cast<dbus_uint32_t>(bits >> 32));
    w.Close();
  }

  void Relations(Writer& w, int index) const {
    // Each relation is a type and the list of its targets, of which there is one here. The array
    // is written even when it is empty, since the reply must have this type.
    w.Open(DBUS_TYPE_ARRAY, "(ua(so))");
    if (index > 0) {
      const AccessibleNode& node = *entries_[static_cast<std::size_t>(index)].node;
      auto relation = [&](dbus_uint32_t type, const TControl* other) {
        const int target = IndexOfControl(other);
        // A label or a field may have no partner, or one that is not in the tree; the relation is
        // then left out.
        if (!other || target < 0) return;
        w.Open(DBUS_TYPE_STRUCT, nullptr);
        w.U32(type);
        w.Open(DBUS_TYPE_ARRAY, "(so)");
        Ref(w, target);
        w.Close();
        w.Close();
      };
      relation(kLabelFor, node.label_for);
      relation(kLabelledBy, node.labelled_by);
    }
    w.Close();
  }

  // The window's place on the screen: asked of the server each time, since
  // the manager or the user may have moved it.
  TRect ScreenRectOf(int index) const {
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(state_.display, window_.Id(), state_.root, 0, 0, &x, &y, &child);
    TRect r = FormRectOf(index);
    // The answer above is where the window's own corner lies on the root window. With the corner
    // at 300, 200 a control at 10, 20 of the form is at 310, 220 of the screen.
    r.Left += x, r.Right += x, r.Top += y, r.Bottom += y;
    return r;
  }

  TRect FormRectOf(int index) const {
    // The application has no node, so the index must be 1 or more. ComponentCall keeps to that,
    // because the application does not offer Component.
    const TControl* control = entries_[static_cast<std::size_t>(index)].node->control;
    if (control == &form_) return TRect{0, 0, form_.ClientWidth(), form_.ClientHeight()};
    return control->FormRect();
  }

  TRect RectIn(int index, dbus_uint32_t coords) const {
    switch (coords) {
      case kWindow: return FormRectOf(index);
      case kParent: {
        TRect r = FormRectOf(index);
        const int parent = entries_[static_cast<std::size_t>(index)].parent;
        // The dialog's parent is the application, which has no box, so the dialog's rectangle
        // stays as it is. For others the parent's corner is taken off: a left edge at 25 in a
        // parent at 10 gives 15.
        if (parent > 0) {
          const TRect p = FormRectOf(parent);
          r.Left -= p.Left, r.Right -= p.Left, r.Top -= p.Top, r.Bottom -= p.Top;
        }
        return r;
      }
      // kScreen, and any number that is not known.
      default: return ScreenRectOf(index);
    }
  }

  int ChildAt(int index, int x, int y, dbus_uint32_t coords) const {
    for (int child : entries_[static_cast<std::size_t>(index)].children) {
      // For kParent the point is relative to the object asked, so it is moved into the form's
      // coordinates and the children are measured there as well. With the object's left edge at
      // 20, an x of 5 is tested as 25.
      const TRect r = RectIn(child, coords == kParent ? kWindow : coords);
      int px = x, py = y;
      if (coords == kParent && index > 0) {
        const TRect p = FormRectOf(index);
        px += p.Left, py += p.Top;
      }
      // The right and bottom edges are outside, so neighbours that touch never both claim a point.
      // Only direct children are tried, and the first that holds the point is the answer.
      if (px >= r.Left && px < r.Right && py >= r.Top && py < r.Bottom) return child;
    }
    return -1;
  }

  std::string FieldText() const {
    for (std::size_t i = 1; i < entries_.size(); ++i) {
      // The first edit control in reading order is the field. Without one the text is empty.
      if (auto* edit = dynamic_cast<const TEdit*>(entries_[i].node->control)) return edit->Text();
    }
    return {};
  }

  // The caret and the selection's other end, in characters.
  std::pair<int, int> CaretAndAnchor(const TextOffsets& text) const {
    // With no widget to ask, the caret is put at the end of the text with nothing selected.
    if (!field_) return {text.Count(), text.Count()};
    return {text.OffsetOfByte(field_->Caret()), text.OffsetOfByte(field_->Anchor())};
  }

  int FieldIndex() const {
    for (std::size_t i = 1; i < entries_.size(); ++i) {
      if (entries_[i].node->role == TAccessibleRole::Text) return static_cast<int>(i);
    }
    return -1;
  }

  // --- the calls

  static DBusHandlerResult OnMessage(DBusConnection*, DBusMessage* message, void* self) {
    return static_cast<Bridge*>(self)->Handle(message);
  }

  // Answers one method call. The tree is described anew, the path is turned into an index, and the
  // interface picks between Property and Call, which write straight into a reply made beforehand.
  // This also runs inside PassKey while a key waits, so it must not count on being called from the
  // top of the loop.
  DBusHandlerResult Handle(DBusMessage* message) {
    if (api.dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL) {
      return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    const char* path = api.dbus_message_get_path(message);
    const char* interface = api.dbus_message_get_interface(message);
    const char* member = api.dbus_message_get_member(message);
    if (!member) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    // The interface is optional in a D-Bus call. Without one, Call looks the method up among those
    // of Accessible only.
    const std::string iface = interface ? interface : "";
    Refresh();
    DBusMessage* reply = nullptr;
    if (path && std::strcmp(path, kCachePath) == 0) {
      if (iface == kCache && std::strcmp(member, "GetItems") == 0) {
        reply = api.dbus_message_new_method_return(message);
        Writer w(reply);
        // An empty array still has to name its element type, since D-Bus checks the reply's
        // signature and not just its contents.
        w.Open(DBUS_TYPE_ARRAY, "((so)(so)(so)iiassusau)");
        w.Close();
      }
    } else if (const int index = IndexOf(path); index >= 0) {
      reply = api.dbus_message_new_method_return(message);
      bool known = false;
      // Properties is not in InterfacesAt, so it is let through here for every object; Value then
      // checks the interface that the property belongs to.
      if (iface == kProperties) {
        known = Property(message, reply, index, member);
      } else if (iface.empty() || Has(index, iface.c_str())) {
        Reader args(message);
        Writer w(reply);
        known = Call(iface, member, index, args, w);
      }
      // Neither a method return nor silence suits an unknown member: the unused return is freed
      // and an error takes its place, so the caller does not wait for its timeout.
      if (!known) {
        api.dbus_message_unref(reply);
        reply = nullptr;
      }
    }
    if (!reply) {
      reply = api.dbus_message_new_error(message, "org.freedesktop.DBus.Error.UnknownMethod",
                                         member);
    }
    // A caller that asked for no reply must not be sent one, not even an error. The message is
    // freed either way, as sending takes a reference of its own.
    if (!api.dbus_message_get_no_reply(message)) api.dbus_connection_send(connection_, reply, nullptr);
    api.dbus_message_unref(reply);
    return DBUS_HANDLER_RESULT_HANDLED;
  }

  // Returns whether the method is known. The reply is sent only if it is, so a branch that returns
  // true must have written all the values its method promises.
  bool Call(const std::string& iface, const char* m, int index, Reader& args, Writer& w) {
    auto is = [m](const char* name) { return std::strcmp(m, name) == 0; };
    const Entry& e = entries_[static_cast<std::size_t>(index)];
    if (iface == kAccessible || iface.empty()) {
      if (is("GetChildAtIndex")) {
        const int i = args.I32();
        // An index out of range is answered with the null reference and not with an error.
        Ref(w, i >= 0 && i < static_cast<int>(e.children.size()) ? e.children[static_cast<std::size_t>(i)] : -1);
      } else if (is("GetChildren")) {
        w.Open(DBUS_TYPE_ARRAY, "(so)");
        for (int child : e.children) Ref(w, child);
        w.Close();
      } else if (is("GetIndexInParent")) {
        // The application is not among its own entries' children, so it reports -1.
        w.I32(index == 0 ? -1 : e.index_in_parent);
      } else if (is("GetRelationSet")) {
        Relations(w, index);
      } else if (is("GetRole")) {
        w.U32(RoleAt(index));
      } else if (is("GetRoleName") || is("GetLocalizedRoleName")) {
        w.Str(RoleName(RoleAt(index)));
      } else if (is("GetState")) {
        States(w, index);
      } else if (is("GetAttributes")) {
        w.Open(DBUS_TYPE_ARRAY, "{ss}");
        w.Close();
      } else if (is("GetApplication")) {
        Ref(w, 0);
      } else if (is("GetInterfaces")) {
        w.Open(DBUS_TYPE_ARRAY, "s");
        for (const char* i : InterfacesAt(index)) w.Str(i);
        w.Close();
      } else {
        return false;
      }
      return true;
    }
    if (iface == kApplication) {
      if (is("GetLocale")) {
        w.Str("ru_RU.UTF-8");
      } else if (is("GetApplicationBusAddress")) {
        w.Str("");  // no connection of its own: the bus carries every call
      } else if (is("RegisterEventListener") || is("DeregisterEventListener")) {
      } else {
        return false;
      }
      return true;
    }
    if (iface == kComponent) return ComponentCall(m, index, args, w);
    if (iface == kAction) return ActionCall(m, index, args, w);
    if (iface == kText) return TextCall(m, args, w);
    if (iface == kImage) {
      // The picture's extents, place and size are its component's.
      static constexpr const char* kAsComponent[][2] = {
          {"GetImageExtents", "GetExtents"},
          {"GetImagePosition", "GetPosition"},
          {"GetImageSize", "GetSize"},
      };
      for (const auto& [image, component] : kAsComponent) {
        // The name is swapped and the same arguments are passed on, so the coordinate type is read
        // there as for any component.
        if (is(image)) return ComponentCall(component, index, args, w);
      }
    }
    return false;
  }

  bool ComponentCall(const char* m, int index, Reader& args, Writer& w) {
    auto is = [m](const char* name) { return std::strcmp(m, name) == 0; };
    if (is("GetExtents")) {
      // Left, top, width and height, in the coordinates the caller names: 0 for the screen, 1 for
      // the window, 2 for the parent.
      const TRect r = RectIn(index, args.U32());
      w.Open(DBUS_TYPE_STRUCT, nullptr);
      for (int v : {r.Left, r.Top, r.Width(), r.Height()}) w.I32(v);
      w.Close();
    } else if (is("GetPosition")) {
      const TRect r = RectIn(index, args.U32());
      w.I32(r.Left);
      w.I32(r.Top);
    } else if (is("GetSize")) {
      const TRect r = FormRectOf(index);
      w.I32(r.Width());
      w.I32(r.Height());
    } else if (is("Contains")) {
      // Two declarators in one statement are read left to right, and Reader depends on that order:
      // x, then y, then the coordinate type.
      const int x = args.I32(), y = args.I32();
      const TRect r = RectIn(index, args.U32());
      w.Flag(x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom);
    } else if (is("GetAccessibleAtPoint")) {
      const int x = args.I32(), y = args.I32();
      Ref(w, ChildAt(index, x, y, args.U32()));
    } else if (is("GetLayer")) {
      w.U32(index == 1 ? kLayerWindow : kLayerWidget);
    } else if (is("GetMDIZOrder")) {
      w.I16(0);
    } else if (is("GetAlpha")) {
      w.Double(1.0);
    } else if (is("GrabFocus")) {
      const AccessibleNode& node = *entries_[static_cast<std::size_t>(index)].node;
      // The tree gives const controls, while taking the focus changes one. A node that is not a
      // windowed control gives null here and cannot be focused.
      auto* control = const_cast<TWinControl*>(dynamic_cast<const TWinControl*>(node.control));
      const bool can = node.focusable && control;
      if (can) {
        // Run from the loop, after the reply. The caller is thus told that the focus can be taken,
        // and learns that it was from the focus signals of the Sync scheduled behind it.
        state_.loop.After(0, [this, control] {
          control->SetFocus();
          ScheduleSync();
        });
      }
      w.Flag(can);
    } else if (is("ScrollTo") || is("ScrollToPoint") || is("SetExtents") || is("SetPosition") ||
               is("SetSize")) {
      w.Flag(false);
    } else {
      return false;
    }
    return true;
  }

  bool ActionCall(const char* m, int index, Reader& args, Writer& w) {
    auto is = [m](const char* name) { return std::strcmp(m, name) == 0; };
    const AccessibleNode& node = *entries_[static_cast<std::size_t>(index)].node;
    // A node has one action or none, so 0 is the only valid index in the calls below.
    const bool one = !node.action.empty();
    if (is("GetActions")) {
      w.Open(DBUS_TYPE_ARRAY, "(sss)");
      if (one) {
        w.Open(DBUS_TYPE_STRUCT, nullptr);
        w.Str(node.action);  // the localised name, as a reader shows it
        w.Str("");
        w.Str("");
        w.Close();
      }
      w.Close();
      return true;
    }
    if (is("DoAction")) {
      const bool valid = one && args.I32() == 0;
      if (valid) {
        // From the loop, once the reply is out, as a click would run: the
        // confirm button ends the program.
        auto* button = const_cast<TSpeedButton*>(dynamic_cast<const TSpeedButton*>(node.control));
        state_.loop.After(0, [this, button] {
          if (button) button->ClickEvent();
          ScheduleSync();
        });
      }
      w.Flag(valid);
      return true;
    }
    const dbus_int32_t i = args.I32();
    const bool valid = one && i == 0;
    if (is("GetName")) {
      // The fixed name that programs match on; GetLocalizedName gives the one for people. An index
      // that is not valid gives an empty name and no error.
      w.Str(valid ? "click" : "");
    } else if (is("GetLocalizedName")) {
      w.Str(valid ? node.action : "");
    } else if (is("GetDescription") || is("GetKeyBinding")) {
      w.Str("");
    } else {
      return false;
    }
    return true;
  }

  bool TextCall(const char* m, Reader& args, Writer& w) {
    auto is = [m](const char* name) { return std::strcmp(m, name) == 0; };
    // Built once per call, so the text, the offsets and the count within one answer agree with
    // each other.
    const TextOffsets text(FieldText());
    // Writes the text with its two offsets. It does not clamp the offsets it reports, so callers
    // pass ones that are already within the text.
    auto range = [&w, &text](int from, int to) {
      w.Str(text.Slice(from, to));
      w.I32(from);
      w.I32(to);
    };
    auto empty_attributes = [&w] {
      w.Open(DBUS_TYPE_ARRAY, "{ss}");
      w.Close();
    };
    if (is("GetText")) {
      const int from = args.I32(), to = args.I32();
      w.Str(text.Slice(from, to));
    } else if (is("GetCharacterAtOffset")) {
      w.I32(static_cast<dbus_int32_t>(text.At(args.I32())));
    } else if (is("GetTextAtOffset") || is("GetStringAtOffset")) {
      const int offset = text.Clamp(args.I32());
      const dbus_uint32_t type = args.U32();
      // The same number means different things in the two calls, so each is compared with its own
      // enumeration. Word starts and word ends both get the word with the blanks behind it.
      const bool granularity = is("GetStringAtOffset");
      const bool by_char = granularity ? type == kGranChar : type == kChar;
      const bool by_word = granularity ? type == kGranWord : type == kWordStart || type == kWordEnd;
      if (by_char) {
        // At the end of the text there is no character, and the range is empty there.
        offset < text.Count() ? range(offset, offset + 1) : range(offset, offset);
      } else if (by_word) {
        int from = 0, to = 0;
        text.Word(offset, &from, &to);
        range(from, to);
      } else {
        range(0, text.Count());
      }
    } else if (is("GetTextBeforeOffset") || is("GetTextAfterOffset")) {
      const int offset = text.Clamp(args.I32());
      const dbus_uint32_t type = args.U32();
      const bool before = is("GetTextBeforeOffset");
      if (type == kChar) {
        if (before) {
          // For offset 2 this is the character from 1 to 2. At the start there is none, and the
          // range is empty at 0.
          offset > 0 ? range(offset - 1, offset) : range(0, 0);
        } else {
          // The character after offset 0 runs from 1 to 2, provided the text has at least two;
          // behind the last one the range is empty at the end.
          offset + 1 < text.Count() ? range(offset + 1, offset + 2) : range(text.Count(), text.Count());
        }
      } else {
        // One line: nothing before it or after it.
        before ? range(0, 0) : range(text.Count(), text.Count());
      }
    } else if (is("GetAttributes") || is("GetAttributeRun")) {
      args.I32();
      empty_attributes();
      // The whole text is one run without attributes, from 0 to its end, wherever the question was
      // asked.
      w.I32(0);
      w.I32(text.Count());
    } else if (is("GetDefaultAttributes") || is("GetDefaultAttributeSet")) {
      empty_attributes();
    } else if (is("GetAttributeValue")) {
      w.Str("");
    } else if (is("GetNSelections")) {
      const auto [caret, anchor] = CaretAndAnchor(text);
      w.I32(caret != anchor ? 1 : 0);
    } else if (is("GetSelection")) {
      const auto [caret, anchor] = CaretAndAnchor(text);
      const bool one = caret != anchor && args.I32() == 0;
      // The caret can stand at either end of the selection, and a reader expects the smaller
      // offset first: a caret at 2 with the anchor at 5 gives 2 and 5. With nothing selected, or
      // an index other than 0, both are 0.
      w.I32(one ? std::min(caret, anchor) : 0);
      w.I32(one ? std::max(caret, anchor) : 0);
    } else if (is("SetCaretOffset") || is("AddSelection") || is("RemoveSelection") ||
               is("SetSelection") || is("ScrollSubstringTo") || is("ScrollSubstringToPoint")) {
      w.Flag(false);
    } else if (is("GetCharacterExtents") || is("GetRangeExtents")) {
      // The field's own box: where a magnifier should look.
      const int field = FieldIndex();
      // A range has two offsets before the coordinate type and a character has one. They are read
      // only to step over them, so that the type comes from its own place.
      if (is("GetRangeExtents")) args.I32();
      args.I32();
      const TRect r = field > 0 ? RectIn(field, args.U32()) : TRect{};
      for (int v : {r.Left, r.Top, r.Width(), r.Height()}) w.I32(v);
    } else if (is("GetOffsetAtPoint")) {
      w.I32(-1);
    } else {
      return false;
    }
    return true;
  }

  bool Property(DBusMessage* message, DBusMessage* reply, int index, const char* m) {
    Reader args(message);
    // Get and GetAll both begin with the interface asked about; it is not the interface the call
    // itself was made on.
    const std::string iface = args.Str();
    Writer w(reply);
    if (std::strcmp(m, "Set") == 0) return true;  // the registry's Id: nothing to keep
    if (std::strcmp(m, "Get") == 0) {
      const std::string name = args.Str();
      return Value(&w, index, iface, name);
    }
    if (std::strcmp(m, "GetAll") != 0) return false;
    w.Open(DBUS_TYPE_ARRAY, "{sv}");
    // Every name is tried, and Value accepts those that belong to the interface. A property added
    // to Value must be added here too, or GetAll would leave it out.
    for (const char* name : {"Name", "Description", "Parent", "ChildCount", "Locale",
                             "AccessibleId", "HelpText", "ToolkitName", "Version", "AtspiVersion",
                             "Id", "NActions", "CharacterCount", "CaretOffset", "ImageDescription",
                             "ImageLocale"}) {
      // Asked first without a writer, because an entry once opened in the message cannot be taken
      // back.
      if (!Value(nullptr, index, iface, name)) continue;
      w.Open(DBUS_TYPE_DICT_ENTRY, nullptr);
      w.Str(name);
      Value(&w, index, iface, name);
      w.Close();
    }
    w.Close();
    return true;
  }

  // Writes the property as a variant to `w` (null: only asks); says whether
  // the object has it.
  bool Value(Writer* w, int index, const std::string& iface, const std::string& name) {
    // With this passed, the branches below for actions, text and images cannot meet the
    // application, whose node is null.
    if (!Has(index, iface.c_str())) return false;
    const Entry& e = entries_[static_cast<std::size_t>(index)];
    // These two return true with or without a writer, so a branch can return their result as "the
    // object has it".
    auto str = [w](const std::string& s) {
      if (!w) return true;
      w->Open(DBUS_TYPE_VARIANT, "s");
      w->Str(s);
      w->Close();
      return true;
    };
    auto i32 = [w](dbus_int32_t v) {
      if (!w) return true;
      w->Open(DBUS_TYPE_VARIANT, "i");
      w->I32(v);
      w->Close();
      return true;
    };
    if (iface == kAccessible) {
      if (name == "Name") return str(NameAt(index));
      if (name == "Description" || name == "AccessibleId" || name == "HelpText") return str("");
      if (name == "Locale") return str("ru_RU.UTF-8");
      if (name == "ChildCount") return i32(static_cast<dbus_int32_t>(e.children.size()));
      if (name == "Parent") {
        if (!w) return true;
        w->Open(DBUS_TYPE_VARIANT, "(so)");
        ParentRef(*w, index);
        w->Close();
        return true;
      }
    } else if (iface == kApplication) {
      if (name == "ToolkitName") return str("Brimquell");
      if (name == "Version") return str("1");
      if (name == "AtspiVersion") return str("2.1");
      if (name == "Id") return i32(id_);
    } else if (iface == kAction) {
      if (name == "NActions") return i32(e.node->action.empty() ? 0 : 1);
    } else if (iface == kText) {
      if (name == "CharacterCount") return i32(TextOffsets(FieldText()).Count());
      if (name == "CaretOffset") {
        const TextOffsets text(FieldText());
        // `first` is the caret; the anchor is seen only through the selection calls.
        return i32(CaretAndAnchor(text).first);
      }
    } else if (iface == kImage) {
      if (name == "ImageDescription") return str("");
      if (name == "ImageLocale") return str("ru_RU.UTF-8");
    }
    return false;
  }

  // --- the registry and the events

  void Embed() {
    // Set before the call, so the parent is a sensible reference even when the registry is silent
    // or answers with something else.
    desktop_name_ = kRegistry;
    desktop_path_ = kRootPath;
    DBusMessage* call = api.dbus_message_new_method_call(kRegistry, kRootPath,
                                                         "org.a11y.atspi.Socket", "Embed");
    {
      Writer w(call);
      w.Ref(name_, kRootPath);
    }
    DBusError error;
    api.dbus_error_init(&error);
    DBusMessage* reply =
        api.dbus_connection_send_with_reply_and_block(connection_, call, 2000, &error);
    api.dbus_message_unref(call);
    if (!reply) {
      std::fprintf(stderr, "Brimquell: the accessibility registry does not answer (%s)\n",
                   error.message ? error.message : "no reply");
      api.dbus_error_free(&error);
      return;
    }
    DBusMessageIter it, inner;
    if (api.dbus_message_iter_init(reply, &it) &&
        api.dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRUCT) {
      // The reply is one "(so)" struct. Each part is checked for its type before it is read, and
      // each is kept on its own.
      api.dbus_message_iter_recurse(&it, &inner);
      const char* s = nullptr;
      if (api.dbus_message_iter_get_arg_type(&inner) == DBUS_TYPE_STRING) {
        api.dbus_message_iter_get_basic(&inner, &s);
        if (s) desktop_name_ = s;
        api.dbus_message_iter_next(&inner);
        if (api.dbus_message_iter_get_arg_type(&inner) == DBUS_TYPE_OBJECT_PATH) {
          api.dbus_message_iter_get_basic(&inner, &s);
          if (s) desktop_path_ = s;
        }
      }
    }
    api.dbus_message_unref(reply);
  }

  // The calls that came (`read`: the descriptor said so), answered; a bus
  // that went away is let go, and the program goes on without it.
  void Pump(bool read) {
    if (!connection_) return;
    // A timeout of 0 moves only the bytes that are there, so the loop is not held up. False means
    // that the connection is lost.
    if (read && !api.dbus_connection_read_write(connection_, 0)) {
      Drop();
      return;
    }
    // One read can bring several calls, and the descriptor will not wake the loop again for bytes
    // already taken from it, so the queue is emptied here. Without this a reader could wait for an
    // answer until the next traffic.
    while (api.dbus_connection_get_dispatch_status(connection_) == DBUS_DISPATCH_DATA_REMAINS) {
      api.dbus_connection_dispatch(connection_);
    }
    api.dbus_connection_flush(connection_);
    if (!api.dbus_connection_get_is_connected(connection_)) Drop();
  }

  void Drop() {
    // The loop stops watching before the close, since closing gives the descriptor's number back
    // to the system.
    state_.loop.Unwatch(fd_);
    api.dbus_connection_close(connection_);
    api.dbus_connection_unref(connection_);
    // The null is what Pump, Sync and ScheduleSync test; from here on they do nothing.
    connection_ = nullptr;
  }

  void ScheduleSync() {
    // One pending Sync is enough for any number of events, since it compares states and does not
    // count events.
    if (sync_timer_ || !connection_) return;
    sync_timer_ = state_.loop.After(0, [this] {
      // Cleared before Sync runs, so that a change made from here on can schedule the next one.
      sync_timer_ = 0;
      Sync();
    });
  }

  void Signal(int index, const char* interface, const char* member, const std::string& detail,
              int detail1, int detail2, const std::string* text = nullptr) {
    // The index is valid only for the entries of the latest Refresh, so Sync refreshes before it
    // signals.
    DBusMessage* signal = api.dbus_message_new_signal(PathOf(index).c_str(), interface, member);
    {
      Writer w(signal);
      w.Str(detail);
      w.I32(detail1);
      w.I32(detail2);
      // The signature is a string, two integers, a variant and a dictionary. The variant must be
      // present even when there is nothing to say, and then carries 0.
      if (text) {
        w.Open(DBUS_TYPE_VARIANT, "s");
        w.Str(*text);
      } else {
        w.Open(DBUS_TYPE_VARIANT, "i");
        w.I32(0);
      }
      w.Close();
      w.Open(DBUS_TYPE_ARRAY, "{sv}");
      w.Close();
    }
    api.dbus_connection_send(connection_, signal, nullptr);
    api.dbus_message_unref(signal);
  }

  // What changed since the last time, told in the order a reader follows:
  // the window, then the focus in it, then the field's text.
  void Sync() {
    if (!connection_) return;
    // The object numbers in the signals have to match what a reader gets when it calls back about
    // them, and Handle numbers the form as it is then.
    Refresh();
    const bool active = window_.HasFocus();
    if (active != active_) {
      active_ = active;
      Signal(1, kEventWindow, active ? "Activate" : "Deactivate", "", 0, 0);
      Signal(1, kEventObject, "StateChanged", "active", active, 0);
    }
    const TControl* focused = FocusedControl();
    if (focused != focused_) {
      // The control that had the focus may be gone, in which case its index is -1 and nothing is
      // said of it. Index 1, the dialog, is left out as well: its own state is "active", told
      // above.
      if (const int was = IndexOfControl(focused_); was > 1) {
        Signal(was, kEventObject, "StateChanged", "focused", 0, 0);
      }
      focused_ = focused;
      if (const int now = IndexOfControl(focused); now > 1) {
        Signal(now, kEventObject, "StateChanged", "focused", 1, 0);
        Signal(now, kEventFocus, "Focus", "", 0, 0);
      }
    }
    const std::string text = FieldText();
    const TextOffsets now(text);
    const int field = FieldIndex();
    if (text != last_text_) {
      const TextOffsets was(last_text_);
      int at = 0, removed = 0, inserted = 0;
      Difference(was, now, &at, &removed, &inserted);
      // The deletion goes before the insertion, both at the same offset. From "12" to "15" a
      // reader hears that "2" went at 1 and then that "5" came at 1.
      if (removed) {
        const std::string gone = was.Slice(at, at + removed);
        Signal(field, kEventObject, "TextChanged", "delete", at, removed, &gone);
      }
      if (inserted) {
        const std::string added = now.Slice(at, at + inserted);
        Signal(field, kEventObject, "TextChanged", "insert", at, inserted, &added);
      }
      last_text_ = text;
    }
    // A move by the keys or the mouse, or the end of an edit: a reader says
    // the character or the selection the caret came to.
    const auto [caret, anchor] = CaretAndAnchor(now);
    if (caret != caret_ || anchor != anchor_) {
      // Told when there is a selection now or was one before, so the loss of a selection is heard
      // too. A caret going from 2 to 3 with nothing selected sends only the caret signal; one
      // stretched from 2 to 5 sends both.
      if ((caret != anchor) || (caret_ != anchor_)) {
        Signal(field, kEventObject, "TextSelectionChanged", "", 0, 0);
      }
      if (caret != caret_) Signal(field, kEventObject, "TextCaretMoved", "", caret, 0);
      caret_ = caret;
      anchor_ = anchor;
    }
    // Sends what was queued above. It also answers calls that were read while Embed or PassKey
    // waited, for which the descriptor gives no further sign.
    Pump(false);
  }

  // A key to the registry, which hands it to the readers that listen for
  // keys (their echo, their commands) and says whether one took it (a
  // reader's own command): then the form does not see it. Waited for, as
  // toolkits do, so that the reader has the key before the caret move or
  // the text it makes; the calls that come meanwhile (the reader asking
  // about the focus) are answered. At most kKeyWaitMs: a reader that hangs
  // costs that much per key, no more.
  bool PassKey(XKeyEvent& event) {
    char buffer[16] = {};
    KeySym keysym = NoSymbol;
    XKeyEvent copy = event;
    XLookupString(&copy, buffer, sizeof buffer - 1, &keysym, nullptr);
    // What the key types, as a reader echoes it; else the key's name.
    const std::uint32_t c = event.state & ControlMask ? 0 : CharacterOf(keysym);
    const bool is_text = c != 0;
    std::string string;
    if (is_text) {
      utf8::Append(string, c);
    } else if (const char* name = XKeysymToString(keysym)) {
      string = name;
    }
    DBusMessage* call = api.dbus_message_new_method_call(
        kRegistry, kDeviceEventController, "org.a11y.atspi.DeviceEventController",
        "NotifyListenersSync");
    {
      Writer w(call);
      w.Open(DBUS_TYPE_STRUCT, nullptr);
      // 0 stands for a key pressed and 1 for one released. The order and types of these seven
      // fields are the registry's; a change to any would make it refuse the call.
      w.U32(event.type == KeyPress ? 0 : 1);
      w.I32(static_cast<dbus_int32_t>(keysym));
      w.I32(static_cast<dbus_int32_t>(event.keycode));
      w.I32(static_cast<dbus_int32_t>(event.state));
      w.I32(static_cast<dbus_int32_t>(event.time));
      w.Str(string);
      w.Flag(is_text);
      w.Close();
    }
    DBusPendingCall* pending = nullptr;
    // Sent without blocking, unlike the call in Embed, because a reader may ask us something
    // before it answers, and a plain blocking wait would leave that question undispatched until
    // the time ran out.
    const bool sent = api.dbus_connection_send_with_reply(connection_, call, &pending, kKeyWaitMs);
    api.dbus_message_unref(call);
    // The key could not be sent, so nobody can have taken it, and it goes to the form.
    if (!sent || !pending) return false;
    const long until = NowMs() + kKeyWaitMs;
    while (!api.dbus_pending_call_get_completed(pending) && connection_) {
      // Worked out anew each time round: a dispatch returns after any message, and the wait has to
      // stay within the one limit however many calls come in between.
      const long left = until - NowMs();
      if (left <= 0 || !api.dbus_connection_read_write_dispatch(connection_, static_cast<int>(left))) {
        break;
      }
    }
    bool consumed = false;
    if (api.dbus_pending_call_get_completed(pending)) {
      if (DBusMessage* reply = api.dbus_pending_call_steal_reply(pending)) {
        DBusMessageIter it;
        dbus_bool_t value = false;
        // A timeout or a registry without this method gives an error message as the reply. Only a
        // proper return with a boolean counts; anything else leaves the key to the form.
        if (api.dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
            api.dbus_message_iter_init(reply, &it) &&
            api.dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_BOOLEAN) {
          api.dbus_message_iter_get_basic(&it, &value);
        }
        consumed = value;
        api.dbus_message_unref(reply);
      }
    }
    // After a wait that was cut short this makes libdbus forget the call, so a late reply is not
    // kept for anyone.
    api.dbus_pending_call_cancel(pending);
    api.dbus_pending_call_unref(pending);
    if (connection_ && !api.dbus_connection_get_is_connected(connection_)) Drop();
    return consumed;
  }

  State& state_;
  TForm& form_;
  TopLevel& window_;
  // May be null; CaretAndAnchor then answers from the text alone.
  const FieldWidget* field_;
  DBusConnection* connection_ = nullptr;
  int fd_ = -1;
  std::string name_;  // ours on the bus
  std::string desktop_name_, desktop_path_;
  AccessibleNode tree_;
  // Nodes here point into tree_ above, and the two are only ever rebuilt together, in Refresh.
  std::vector<Entry> entries_;
  Loop::TimerId sync_timer_ = 0;
  bool active_ = false;
  // The control last told as focused. It is compared and looked up by address, not dereferenced,
  // because it may have left the form since.
  const TControl* focused_ = nullptr;
  std::string last_text_;
  int caret_ = 0, anchor_ = 0;  // as last told
  // Stays 0: what the registry sets is accepted in Property and not stored.
  dbus_int32_t id_ = 0;
};

}  // namespace

std::string AccessibilityBusAddress(const State& state) {
  // The environment wins over the desktop's property; a variable that is set but empty counts as
  // unset.
  if (const char* set = std::getenv("AT_SPI_BUS_ADDRESS"); set && *set) return set;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string address;
  // The length is in units of four bytes, so up to 4096 bytes are read. A missing property still
  // gives Success, with a type of None, which is why the type and the format are tested as well.
  if (XGetWindowProperty(state.display, state.root, state[kAtSpiBus], 0, 1024, False, XA_STRING,
                         &type, &format, &count, &after, &data) == Success &&
      type == XA_STRING && format == 8 && data) {
    // With a format of 8 the count is in bytes, and no terminating zero has to be relied on.
    address.assign(reinterpret_cast<const char*>(data), count);
  }
  // Xlib allocates the data also when the type is not the one wanted, so it is freed outside the
  // test.
  if (data) XFree(data);
  return address;
}

// Returns null when the library or the bus is not to be had; the program then runs without a
// bridge.
std::unique_ptr<Service> StartAccessibility(State& state, const std::string& address, TForm& form,
                                            TopLevel& window, const FieldWidget* field) {
  // Tried once per run, and a failure is remembered too, so later calls do not search for the
  // library again.
  static const bool loaded = api.Load();
  if (!loaded) {
    std::fprintf(stderr, "Brimquell: libdbus-1 could not be loaded: screen readers see nothing\n");
    return nullptr;
  }
  // On the heap because Start hands the bridge's address to libdbus and to the loop; the object
  // must not move after that.
  auto bridge = std::make_unique<Bridge>(state, form, window, field);
  if (!bridge->Start(address)) return nullptr;
  return bridge;
}

}  // namespace bq::x11
