// The native side of a form on FLTK: one window with a widget per control.
#pragma once
#include <memory>

#include "forms/forms.h"

namespace bq::fltk {

std::unique_ptr<FormPeer> MakeFormPeer(TForm& form);

}  // namespace bq::fltk
