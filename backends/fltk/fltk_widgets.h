// The widget layer on FLTK: a form's peer builds one FLTK widget per control
// (window, flat panels, image, answer field, flat glyph buttons) and reports
// clicks, presses and close requests back to the form. Also the error box.
#pragma once
#include <memory>
#include <string>

#include "forms/forms.h"

namespace bq::fltk {

std::unique_ptr<FormPeer> MakeFormPeer(TForm& form);

// A modal message box with an error icon and an OK button; returns once the
// user has dismissed it. `ppi` scales its layout and fonts.
void ShowErrorBox(const std::string& title, const std::string& text, int ppi);

}  // namespace bq::fltk
