// MultiByteToWideChar / WideCharToMultiByte with lengths, so embedded NULs
// and texts of any size survive.
#include "backends/win32/win32_text.h"

#include "backends/win32/win32_api.h"

namespace bq::win32 {

namespace {

// The first call has no buffer and only measures; the second fills a string of exactly that size.
// If measuring fails, n is 0 and the result is empty.
std::wstring ToWide(UINT code_page, std::string_view text) {
  // The API treats a zero length as an error, so empty text is answered here.
  if (text.empty()) return {};
  const int n =
      ::MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) {
    ::MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  }
  return out;
}

std::string FromWide(UINT code_page, std::wstring_view text) {
  if (text.empty()) return {};
  // The last two arguments must stay null: for CP_UTF8 the call fails if either is given.
  const int n = ::WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    ::WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                          nullptr, nullptr);
  }
  return out;
}

}  // namespace

const TextEncoding& SystemTextEncoding() {
  static const TextEncoding encoding = [] {
    const UINT acp = ::GetACP();
    if (acp == CP_UTF8) return TextEncoding::Utf8;
    CPINFO info{};
    if (!::GetCPInfo(acp, &info) || info.MaxCharSize != 2) return TextEncoding::Ansi;
    TextEncoding e;
    e.kind = TextEncoding::Kind::DoubleByte;
    // LeadByte holds first/last pairs ended by zeros. For 932 that is 81-9F, E0-FC, 0: the loop
    // marks both ranges and stops at i = 4.
    for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i]; i += 2) {
      for (unsigned b = info.LeadByte[i]; b <= info.LeadByte[i + 1] && b < 256; ++b) {
        e.bytes[b] |= TextEncoding::kLead;
      }
    }
    // A trail byte is one that makes a character after some lead byte.
    for (unsigned t = 0; t < 256; ++t) {
      for (unsigned l = 0; l < 256; ++l) {
        if (!(e.bytes[l] & TextEncoding::kLead)) continue;
        const char pair[2] = {static_cast<char>(l), static_cast<char>(t)};
        wchar_t wide[2];
        // Exactly 1 means that both bytes made one UTF-16 unit. An invalid pair gives 0, and two
        // separate characters would give 2.
        if (::MultiByteToWideChar(acp, MB_ERR_INVALID_CHARS, pair, 2, wide, 2) == 1) {
          e.bytes[t] |= TextEncoding::kTrail;
          // One matching lead is enough, so kTrail does not promise that the byte can follow every
          // lead.
          break;
        }
      }
    }
    return e;
  }();
  return encoding;
}

std::wstring WideFromUtf8(std::string_view utf8) { return ToWide(CP_UTF8, utf8); }
std::string Utf8FromWide(std::wstring_view wide) { return FromWide(CP_UTF8, wide); }
std::wstring WideFromAnsi(std::string_view ansi) { return ToWide(CP_ACP, ansi); }
std::string AnsiFromWide(std::wstring_view wide) { return FromWide(CP_ACP, wide); }
std::wstring HeldByCodePage(std::wstring_view wide) { return WideFromAnsi(AnsiFromWide(wide)); }

}  // namespace bq::win32
