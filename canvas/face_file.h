// A FreeType face read from its file as FreeType needs it, instead of from a
// mapping of the file (what FT_New_Face does): each fault in a mapping brings
// in its neighbours too (the kernel maps up to 64 KB around it), and a face
// then costs the process 150 to 200 KB of memory for the few KB it reads.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H

namespace bq::canvas {

// FT_New_Face's contract: 0 and *face set, or a FreeType error. The file is
// closed by FT_Done_Face.
FT_Error OpenFaceFile(FT_Library library, const char* path, FT_Long index, FT_Face* face);

}  // namespace bq::canvas
