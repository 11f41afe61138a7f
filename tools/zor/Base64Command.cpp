// zor base64 encode|decode [FILE]: RFC 4648 Base64 as coreutils writes it,
// or in the library's own layout; decoding refuses anything that is not
// Base64 in one of the two.
#include <zorfoundation/app/OutputFile.h>
#include <zorfoundation/Text.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Base64Text.h"
#include "Command.h"
#include "Names.h"
#include "OutputFile.h"

namespace zortool {
namespace {

constexpr size_t kRfcLineWidth = 76;

// Reads all of the file `name`, or standard input for "-".
std::string ReadInput(const std::string& name) {
  const bool fromStdin = name == "-";
  FILE* in = fromStdin ? stdin : std::fopen(name.c_str(), "rb");
  if (in == nullptr) throw Failure{Cannot("open", ZORPathFromBytes(name), errno)};
  std::string bytes;
  char block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, in)) > 0) bytes.append(block, n);
  // Saved before fclose, which may change errno.
  const int error = std::ferror(in) != 0 ? errno : 0;
  if (!fromStdin) std::fclose(in);
  if (error != 0) {
    throw Failure{fromStdin ? "cannot read standard input: " + std::string(std::strerror(error))
                            : Cannot("read", ZORPathFromBytes(name), error)};
  }
  return bytes;
}

// Writes `bytes` to `name` (the library's output rules: "-" is standard
// output, a new or regular file appears only once complete).
void WriteFile(const std::string& name, std::string_view bytes) {
  Output out(name, bytes.size());
  std::error_code error;
  constexpr size_t kBlock = 1 << 20;
  // Writes blocks of 1 MiB, so 2.5 MiB takes three writes, the last one shorter because substr
  // stops at the end. The first error ends the loop.
  for (size_t at = 0; at < bytes.size() && !error; at += kBlock) {
    out.file.Write(std::as_bytes(std::span(bytes.substr(at, kBlock))), error);
  }
  // Commit comes only after every block was written without error. Empty data skips the loop but
  // is still committed, giving an empty file.
  if (!error) out.file.Commit(error);
  ThrowIfFailed(error, "write", name);
}

// Define binds the command line to the members and Run then acts on them, so Define must come
// first: it also sets the option pointers that Run dereferences.
class Base64Command final : public Command {
 public:
  void Define(CLI::App& app) override {
    app.add_option("DIRECTION", direction_, "encode or decode")
        ->required()
        ->check(CLI::IsMember({"encode", "decode"}))
        ->type_name("");
    app.add_option("FILE", input_, "the input; standard input when absent or -")->type_name("");
    outputOption_ = app.add_option("-o,--output", output_,
                   "write FILE instead of standard output; it appears only once complete")
        ->type_name("FILE");
    wrap_ = app.add_option("-w,--wrap", width_, "encode: N characters a line, 0 for one line (76)")
                ->check(WholeNumberFrom(0, std::numeric_limits<int32_t>::max()))
                ->type_name("N");
    app.add_flag("--library", library_,
                 "encode: the library's own layout (CRLF after the first 4 characters, "
                 "then every 76)")
        ->excludes(wrap_);
    app.footer(
        "Encoding writes RFC 4648 text in lines of 76 characters ended by LF, as\n"
        "coreutils' base64 does. Decoding reads that and the library's layout,\n"
        "ignores whitespace, and refuses anything else with the offset of the\n"
        "first bad byte.\n\n"
        "  zor base64 encode picture.bmp > picture.b64\n"
        "  zor base64 decode picture.b64 -o copy.bmp\n");
  }

  void Run() override {
    const bool encode = direction_ == "encode";
    // Asks the option's count rather than comparing width_, because an explicit "-w 76" equals the
    // default and must still be refused when decoding.
    if (!encode && (library_ || wrap_->count() != 0)) {
      throw UsageError{"--wrap and --library apply to encode only"};
    }
    // The input is read and converted completely before any output is opened. Invalid Base64
    // therefore leaves an existing output file alone, and -o may name the input file itself.
    const std::string input = ReadInput(input_);
    const std::string output = encode ? Encode(input) : Decode(input);
    // Tests whether -o was given, not its text, so "-o -" still goes through WriteFile.
    if (outputOption_->count() == 0) {
      WriteStandardOutput(output);
    } else {
      WriteFile(output_, output);
    }
  }

 private:
  std::string Encode(const std::string& input) const {
    const std::vector<unsigned char> bytes(input.begin(), input.end());
    const std::string text = baltrun::utility::UTF16to8(Korvanta::Encode(bytes));
    // The text from Korvanta::Encode already has the library's line layout, so --library returns
    // it unchanged; otherwise WrapBase64 lays it out at width_.
    return library_ ? text : WrapBase64(text, width_);
  }

  static std::string Decode(const std::string& input) {
    // The check runs on the raw input bytes, before the conversion to UTF-16, so the reported
    // offset counts bytes of the input as the user has it. Decoding is reached only when no fault
    // was found.
    if (auto fault = FindBase64Fault(input)) {
      throw Failure{"invalid Base64 at offset " + std::to_string(fault->offset) + ": " +
                    fault->reason};
    }
    const std::vector<unsigned char> bytes = Korvanta::Decode(baltrun::utility::UTF8to16(input));
    return std::string(bytes.begin(), bytes.end());
  }

  std::string direction_;
  // Stays "-" when FILE is absent, which ReadInput takes as standard input.
  std::string input_ = "-";
  std::string output_;
  // Owned by the CLI::App that created it, as is wrap_; both are only borrowed here, so the app
  // must outlive the call to Run.
  CLI::Option* outputOption_ = nullptr;
  size_t width_ = kRfcLineWidth;
  CLI::Option* wrap_ = nullptr;
  bool library_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeBase64Command() { return std::make_unique<Base64Command>(); }

}  // namespace zortool
