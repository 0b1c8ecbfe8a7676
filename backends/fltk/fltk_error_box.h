// The error dialog on FLTK: the error sign, the text and OK.
#pragma once
#include <string>

namespace bq::fltk {

// A modal message box with an error icon and an OK button; returns once the
// user has dismissed it. `ppi` scales its layout and fonts.
void ShowErrorBox(const std::string& title, const std::string& text, int ppi);

}  // namespace bq::fltk
