// The one UTF-8 walk of the program: where a well-formed sequence ends and
// which code point it names. The challenge's character cells, the memory
// canvas and the Linux program's display repair all step through text with it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bq::utf8 {

// Length in bytes of the well-formed sequence that starts at text[pos]
// (pos < text.size()), or 1 when none does: a stray continuation byte, a lead
// byte that is never valid, an overlong form, a surrogate, anything above
// U+10FFFF, or a sequence cut short.
std::size_t SequenceLength(std::string_view text, std::size_t pos);

// Where the character that ends at `pos` (a place between characters, > 0)
// starts: the walk above, taken backwards.
std::size_t PreviousStart(std::string_view text, std::size_t pos);

// The code point of `sequence` as SequenceLength delimits it: a well-formed
// sequence, or a single byte, which is taken as the Latin-1 character of that value.
std::uint32_t Decode(std::string_view sequence);

// Appends the UTF-8 form of `code_point` (at most U+10FFFF) to `out`.
void Append(std::string& out, std::uint32_t code_point);

// Latin-1 bytes (X's STRING, what Xlib's own method commits in a Latin-1
// locale) as UTF-8: each byte the character of that value.
std::string FromLatin1(std::string_view bytes);

// `text` as Latin-1 bytes, when each of its characters (as SequenceLength
// and Decode walk it) is one of Latin-1's; nothing when one is not.
std::optional<std::string> ToLatin1(std::string_view text);

}  // namespace bq::utf8
