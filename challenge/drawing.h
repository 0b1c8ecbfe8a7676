// The challenge image: a white ground with random coloured dots, the text
// character by character in random colours, styles, sizes and heights, and
// three random lines across the whole width. The order of the random draws is
// part of the behaviour: the same clock readings give the same image.
#pragma once
#include <cstdint>
#include <string_view>

#include "forms/canvas.h"
#include "forms/types.h"

namespace bq::challenge {

// Designed values of the drawing.
constexpr int kCellPitch = 15;    // at 96 ppi character i (from 1) starts at x = 15 * i
constexpr int kMinFontSize = 20;  // points; sizes are 20 + R(10)
constexpr int kFontSizeRange = 10;
constexpr unsigned kColorRange = 45000;  // R(45000) as 0x00BBGGRR: blue is always 0
constexpr unsigned kNoiseRoll = 1000;    // a pixel is a dot when R(1000) mod 17 == 0
constexpr unsigned kNoiseModulus = 17;
constexpr unsigned kChannelRange = 255;  // dot channels are R(255): 0 .. 254
constexpr int kLineCount = 3;

// Where character i (from 1) starts on a canvas of `ppi` pixels per inch: the
// pitch grows with the density as the characters do, round(15 * i * ppi / 96).
int CellLeft(std::int64_t i, int ppi);

// Draws a fresh challenge for `text` over the whole of a width x height canvas,
// composed for the canvas's density. Leaves the canvas with a clear brush, the
// last character's font and the lines' pen colour. A canvas lower than a character cell puts that
// character at y = 0 (the generator is never asked for a range of zero or less).
void DrawChallengeImage(TCanvas& canvas, std::string_view text, int width, int height,
                        const TextEncoding& encoding);

// The steps on their own, for measuring: the white ground and the noise.
void FillGround(TCanvas& canvas);
void DrawNoise(TCanvas& canvas, int width, int height);

}  // namespace bq::challenge
