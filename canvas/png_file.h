// Writes a memory bitmap to a PNG file (8-bit RGB), for the render tool and
// for test artefacts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bq::canvas {

// `pixels` are 0x00RRGGBB, top row first. Returns false and sets *error on failure.
bool WritePng(const std::string& path, int width, int height, const std::uint32_t* pixels,
              std::string* error);

// Reads any PNG as 0x00RRGGBB pixels (alpha dropped). Returns false and sets *error on failure.
bool ReadPng(const std::string& path, int* width, int* height, std::vector<std::uint32_t>* pixels,
             std::string* error);

}  // namespace bq::canvas
