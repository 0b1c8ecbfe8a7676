// The stream behind OpenFaceFile: stdio reads at the offsets FreeType asks for.
#include "canvas/face_file.h"

#include <cstdio>

namespace bq::canvas {

namespace {

struct FileStream {
  FT_StreamRec rec{};
  std::FILE* file = nullptr;
};

// A zero count is a seek, answered with 0 for success.
unsigned long Read(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                   unsigned long count) {
  std::FILE* file = static_cast<FileStream*>(stream->descriptor.pointer)->file;
  if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) return count ? 0 : 1;
  return count ? std::fread(buffer, 1, count, file) : 0;
}

void Close(FT_Stream stream) {
  auto* self = static_cast<FileStream*>(stream->descriptor.pointer);
  std::fclose(self->file);
  delete self;
}

}  // namespace

FT_Error OpenFaceFile(FT_Library library, const char* path, FT_Long index, FT_Face* face) {
  *face = nullptr;
  std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
  if (!file) return FT_Err_Cannot_Open_Resource;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size <= 0) {
    std::fclose(file);
    return FT_Err_Invalid_Stream_Operation;
  }
  auto* stream = new FileStream;
  stream->file = file;
  stream->rec.size = static_cast<unsigned long>(size);
  stream->rec.descriptor.pointer = stream;
  stream->rec.read = Read;
  stream->rec.close = Close;
  FT_Open_Args args{};
  args.flags = FT_OPEN_STREAM;
  args.stream = &stream->rec;
  // FreeType closes the stream itself when the face cannot be opened.
  return FT_Open_Face(library, &args, index, face);
}

}  // namespace bq::canvas
