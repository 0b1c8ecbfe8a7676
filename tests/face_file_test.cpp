// Faces read from their files through a stream: the same face FT_New_Face
// maps, the same glyphs, and FT_New_Face's errors for what is not a face.
#include "canvas/face_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/glyph_cache.h"
#include "tests/support/files.h"

namespace bq::canvas {
namespace {

std::vector<unsigned char> Bitmap(FT_Face face, char c) {
  FT_Set_Pixel_Sizes(face, 0, 20);
  if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) {
    return {};
  }
  const FT_Bitmap& b = face->glyph->bitmap;
  std::vector<unsigned char> bytes(b.buffer, b.buffer + b.rows * static_cast<unsigned>(b.pitch));
  bytes.push_back(static_cast<unsigned char>(b.width));
  return bytes;
}

TEST(FaceFile, ReadsTheFaceFtNewFaceMapsAndAnswersItsErrors) {
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  const std::string path = GlyphCache::Shared().FacePath("MS Sans Serif", fsBold);
  ASSERT_FALSE(path.empty());

  FT_Face mapped = nullptr, read = nullptr;
  ASSERT_EQ(FT_New_Face(library, path.c_str(), 0, &mapped), 0);
  ASSERT_EQ(OpenFaceFile(library, path.c_str(), 0, &read), 0);
  EXPECT_EQ(read->num_glyphs, mapped->num_glyphs);
  EXPECT_STREQ(read->family_name, mapped->family_name);
  for (char c : std::string("Ag8")) {
    EXPECT_FALSE(Bitmap(read, c).empty()) << c;
    EXPECT_EQ(Bitmap(read, c), Bitmap(mapped, c)) << c;
  }
  FT_Done_Face(read);  // closes the file (a leak checker would see it otherwise)
  FT_Done_Face(mapped);

  test::TempDir dir;
  test::WriteFile(dir / "empty.ttf", "");
  test::WriteFile(dir / "text.ttf", "not a font at all, only some words\n");
  for (const std::string& bad : {dir / "missing.ttf", dir / "empty.ttf", dir / "text.ttf",
                                 dir.path().string()}) {
    FT_Face face = nullptr;
    EXPECT_NE(OpenFaceFile(library, bad.c_str(), 0, &face), 0) << bad;
    EXPECT_EQ(face, nullptr) << bad;
  }
  FT_Done_FreeType(library);
}

}  // namespace
}  // namespace bq::canvas
