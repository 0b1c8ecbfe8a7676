// The character walk of a challenge text: which bytes make up each character
// cell. In an 8-bit code page every byte is a cell; in UTF-8 a well-formed
// sequence is one cell, in a double-byte code page a lead byte with a trail
// byte, and any byte that is not part of one is a cell of its own.
#pragma once
#include <cstddef>
#include <string_view>

#include "forms/types.h"

namespace bq::challenge {

// Length in bytes of the cell that starts at text[pos] (pos < text.size()).
std::size_t CellLength(std::string_view text, std::size_t pos, const TextEncoding& encoding);

// Number of cells in `text`.
std::size_t CountCells(std::string_view text, const TextEncoding& encoding);

}  // namespace bq::challenge
