// Conversions between the three encodings the Windows program meets: the
// system's ANSI code page (arguments, the challenge, the answer file), UTF-8
// (what the widget layer holds) and UTF-16 (what the wide API displays).
#pragma once
#include <string>
#include <string_view>

#include "forms/types.h"

namespace bq::win32 {

std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);
std::wstring WideFromAnsi(std::string_view ansi);
// Characters the code page cannot hold become its default character.
std::string AnsiFromWide(std::wstring_view wide);
// The text as the ANSI code page keeps it: what it lacks becomes "?" or a
// best-fit look-alike (the answer file gets that), the rest stays.
std::wstring HeldByCodePage(std::wstring_view wide);

// How the ANSI code page cuts a text into characters: UTF-8 for 65001, the
// code page's lead and trail bytes for a double-byte one (932, 936, 949,
// 950), one byte each otherwise. Worked out once.
const TextEncoding& SystemTextEncoding();

}  // namespace bq::win32
