// Xft, linked in with FLTK, opens the faces of FLTK's text (the header, the
// answer field) with FT_New_Face, which maps each file. The program is linked
// with -Wl,--wrap=FT_New_Face, and they are read like the challenge's faces
// instead (canvas/face_file.h): about 150 KB less memory.
#include "canvas/face_file.h"

extern "C" FT_Error __wrap_FT_New_Face(FT_Library library, const char* path, FT_Long index,
                                       FT_Face* face) {
  return bq::canvas::OpenFaceFile(library, path, index, face);
}
