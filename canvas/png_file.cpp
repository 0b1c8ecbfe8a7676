// libpng's simplified write API: one call, no setjmp of our own.
#include "canvas/png_file.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace bq::canvas {

// Repacks each 32-bit pixel into three bytes, since the format handed to libpng is packed RGB.
// `pixels` must hold width * height entries, neither dimension negative; `error` may be null.
bool WritePng(const std::string& path, int width, int height, const std::uint32_t* pixels,
              std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
    // The casts keep the low 8 bits: 0x00123456 is stored as 0x12, 0x34, 0x56, and the top byte is
    // ignored.
    rgb[3 * i] = static_cast<png_byte>(pixels[i] >> 16);
    rgb[3 * i + 1] = static_cast<png_byte>(pixels[i] >> 8);
    rgb[3 * i + 2] = static_cast<png_byte>(pixels[i]);
  }
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
    if (error) *error = image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

// The outputs are assigned only after decoding succeeds, so a failure leaves them untouched.
bool ReadPng(const std::string& path, int* width, int* height, std::vector<std::uint32_t>* pixels,
             std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    if (error) *error = image.message;
    return false;
  }
  // Must sit between the two read calls: the first fills in the file's own format, and this
  // replacement makes libpng convert and sizes the buffer, 12 bytes for 2 x 2.
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  // With no background given, libpng blends transparent pixels onto the buffer's contents, here
  // zeros, hence black.
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    if (error) *error = image.message;
    png_image_free(&image);
    return false;
  }
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  pixels->resize(static_cast<std::size_t>(*width) * *height);
  for (std::size_t i = 0; i < pixels->size(); ++i) {
    (*pixels)[i] = static_cast<std::uint32_t>(rgb[3 * i]) << 16 |
                   static_cast<std::uint32_t>(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
  }
  return true;
}

}  // namespace bq::canvas
