// artgen: draws Brimquell's button glyphs and application icon from plain
// geometry and writes them as BMP/ICO (for the Windows resource compiler) and
// as C++ source (ui/art/pictures.cpp, for every backend).
//
//   artgen OUTDIR              writes refresh.bmp confirm.bmp brimquell.ico pictures.cpp
//   artgen --preview OUT.png   writes an enlarged preview sheet (OUTDIR may follow)
//
// The pictures are in artwork.cpp, built on geometry.cpp; writers.cpp lays out
// the files and preview.cpp the sheet. Standard library only, no clocks, no
// randomness: the output is a pure function of these files, so regenerating
// must reproduce the committed bytes.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "artwork.h"
#include "preview.h"
#include "writers.h"

int main(int argc, char** argv) {
  using namespace artgen;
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
    std::fprintf(stderr, "usage: artgen OUTDIR | artgen --preview OUT.png [OUTDIR]\n");
    return 2;
  }

  const Image refresh = RefreshGlyph();
  const Image confirm = ConfirmGlyph();
  const Image icon16 = AppIcon16();
  const Image icon32 = AppIcon32();
  bool ok = CheckGlyph("refresh", refresh);
  ok = CheckGlyph("confirm", confirm) && ok;  // report both

  if (!preview.empty())
    ok = WriteFile(preview, Preview({&refresh, &confirm, &icon16, &icon32})) && ok;
  if (!ok) return 1;
  if (!outdir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(outdir, error);  // a failure shows when writing
    const std::string dir = outdir + "/";
    ok = WriteFile(dir + "refresh.bmp", Bmp(refresh)) &&
         WriteFile(dir + "confirm.bmp", Bmp(confirm)) &&
         WriteFile(dir + "brimquell.ico", Ico({&icon16, &icon32})) &&
         WriteFile(dir + "pictures.cpp", Source({{"RefreshGlyph", &refresh},
                                                 {"ConfirmGlyph", &confirm},
                                                 {"AppIcon16", &icon16},
                                                 {"AppIcon32", &icon32}}));
  }
  return ok ? 0 : 1;
}
