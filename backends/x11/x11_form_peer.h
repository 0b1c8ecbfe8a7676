// The form on our own X window: one widget per control (x11_controls.h).
#pragma once
#include <memory>

// The widget layer first: X's macros (None, Bool) would spoil its names.
#include "forms/forms.h"

namespace bq::x11 {

struct State;
class Faces;
class TopLevel;
class FieldWidget;

class X11FormPeer;

std::unique_ptr<X11FormPeer> MakeFormPeer(State& state, Faces& faces, TForm& form);
// Tells every form with a peer that the monitors or their work areas changed.
void TellFormsMonitorsChanged();

// What the platform asks of the form's window beside the FormPeer calls.
class X11FormPeer : public FormPeer {
 public:
  // With fontconfig ready and the manager still mapping the window: the
  // faces opened, the captions measured and the first paint drawn into the
  // back pixmap, so that the first expose only copies it.
  virtual void PrepareFirstPaint() = 0;
  virtual TopLevel& Window() = 0;
  // The answer field's widget; null for a form without one.
  virtual const FieldWidget* Field() const = 0;
};

}  // namespace bq::x11
