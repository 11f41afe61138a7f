// The two layouts of Base64 text that `zor base64` writes, and the strict
// check that its decoding makes first. Pure text work; the alphabet itself
// is the library's (Korvanta::Encode and Korvanta::Decode).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zortool {

// The characters of `encoded` (the library's text; its line breaks are
// dropped) in lines of `width` characters, each ended by LF, as coreutils'
// base64 writes them. Width 0 gives one line without a line end.
//   ("YWJj\r\nZGVm", 4) => "YWJj\nZGVm\n",  ("YWJj\r\n", 0) => "YWJj"
std::string WrapBase64(std::string_view encoded, size_t width);

// Where and why text is not Base64.
struct Base64Fault {
  size_t offset;  // of the first bad byte; the text's length when it ends too early
  std::string reason;
};

// The first fault of `text` as padded RFC 4648 Base64, whitespace ignored
// wherever it stands (so both layouts pass); nullopt when there is none.
//   "YWJj\r\n", "YW Jj\n", "" => nullopt
//   "!!!notbase64@@@" => {0, "'!' is not a Base64 character"}
//   "YWJ"  => {3, "the text ends inside a group of four characters"}
//   "Y===" => {1, "misplaced padding '='"}
std::optional<Base64Fault> FindBase64Fault(std::string_view text);

}  // namespace zortool
