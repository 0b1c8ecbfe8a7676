// artgen: draws Brimquell's button glyphs and application icon from plain
// geometry and writes them as BMP/ICO, the one committed form (ui/art/: the
// Windows resources hold them as they are); and turns those files into C++
// arrays for the programs that do not read the Windows resources.
//
//   artgen OUTDIR               writes the glyphs' BMP files (refresh.bmp, refresh-48.bmp,
//                               refresh-64.bmp, and so for confirm) and brimquell.ico
//   artgen --preview OUT.png    writes an enlarged preview sheet (OUTDIR may follow)
//   artgen --source ARTDIR OUT  writes the C++ arrays behind ui/pictures.h, read from the
//                               BMP/ICO files in ARTDIR (the build makes them from ui/art/)
//
// The pictures are in artwork.cpp, built on geometry.cpp; writers.cpp lays out
// the files, readers.cpp reads them back, preview.cpp draws the sheet.
// Standard library only, no clocks, no randomness: the output is a pure
// function of these files, so regenerating must reproduce the committed bytes.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "artwork.h"
#include "preview.h"
#include "readers.h"
#include "writers.h"

namespace {

// The arrays of pictures.cpp, from the files the Windows program is built with.
int WriteSource(const std::string& art, const std::string& out) {
  using namespace artgen;
  std::vector<Image> refresh, confirm, icons;
  std::string data;
  bool ok = true;
  for (auto [name, glyphs] : {std::pair{"refresh", &refresh}, std::pair{"confirm", &confirm}}) {
    for (const char* size : {"", "-48", "-64"}) {
      const std::string file = std::string(name) + size + ".bmp";
      ok = ok && ReadFile(art + "/" + file, data) && ReadBmp(data, file, *glyphs);
    }
  }
  // The Linux program hands the window manager the icons up to 64 px.
  ok = ok && ReadFile(art + "/brimquell.ico", data) && ReadIco(data, "brimquell.ico", 64, icons);
  if (!ok) return 1;
  auto pointers = [](const std::vector<Image>& images) {
    std::vector<const Image*> all;
    for (const Image& img : images) all.push_back(&img);
    return all;
  };
  const std::vector<PictureFamily> families = {{"RefreshGlyph", pointers(refresh)},
                                               {"ConfirmGlyph", pointers(confirm)},
                                               {"AppIcon", pointers(icons)}};
  return WriteFile(out, Source(families)) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace artgen;
  if (argc == 4 && std::string(argv[1]) == "--source") return WriteSource(argv[2], argv[3]);
  std::string preview, outdir;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--preview" && i + 1 < argc) {
      preview = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && outdir.empty()) {
      outdir = arg;
    } else {
      outdir.clear(), preview.clear();
      break;
    }
  }
  if (outdir.empty() && preview.empty()) {
    std::fprintf(stderr,
                 "usage: artgen OUTDIR | artgen --preview OUT.png [OUTDIR] |"
                 " artgen --source ARTDIR OUT.cpp\n");
    return 2;
  }

  // The glyphs at 1x, 1.5x and 2x, the icon in every size a desktop asks for.
  std::vector<Image> refresh, confirm, icons;
  for (double scale : {1.0, 1.5, 2.0}) {
    refresh.push_back(RefreshGlyph(scale));
    confirm.push_back(ConfirmGlyph(scale));
  }
  icons.push_back(AppIcon16());
  for (int size : {20, 24, 32, 40, 48, 64, 256}) icons.push_back(AppIcon(size));
  bool ok = true;
  for (const Image& glyph : refresh) ok = CheckGlyph("refresh", glyph) && ok;  // report all
  for (const Image& glyph : confirm) ok = CheckGlyph("confirm", glyph) && ok;
  auto pointers = [](const std::vector<Image>& images, int largest) {
    std::vector<const Image*> out;
    for (const Image& img : images)
      if (img.w <= largest) out.push_back(&img);
    return out;
  };

  if (!preview.empty()) {
    std::vector<const Image*> all = pointers(refresh, 64);
    for (const auto* list : {&confirm, &icons})
      for (const Image* img : pointers(*list, 256)) all.push_back(img);
    ok = WriteFile(preview, Preview(all)) && ok;
  }
  if (!ok) return 1;
  if (!outdir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(outdir, error);  // a failure shows when writing
    const std::string dir = outdir + "/";
    // The Windows program's glyph resources: refresh.bmp at 1x, refresh-48.bmp, refresh-64.bmp.
    auto glyph_files = [&](const std::string& name, const std::vector<Image>& glyphs) {
      for (const Image& glyph : glyphs) {
        const std::string size = glyph.w == 32 ? "" : "-" + std::to_string(glyph.w);
        ok = ok && WriteFile(dir + name + size + ".bmp", Bmp(glyph));
      }
    };
    glyph_files("refresh", refresh);
    glyph_files("confirm", confirm);
    ok = ok && WriteFile(dir + "brimquell.ico", Ico(pointers(icons, 256)));
  }
  return ok ? 0 : 1;
}
