// fltk-minimal: the smallest FLTK 1.3 dialog with the same parts as the
// challenge window (a text line, an input field, a button), as the toolkit's
// own start-up cost in the benchmark. Runs until it is closed or killed.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>

int main(int argc, char** argv) {
  Fl_Window window(286, 162, "fltk-minimal");
  Fl_Box label(3, 3, 280, 20, "Answer:");
  Fl_Input input(3, 133, 200, 24);
  Fl_Button button(210, 133, 73, 24, "OK");
  window.end();
  window.show(argc, argv);
  return Fl::run();
}
