// UTF-8 <=> UTF-16 conversion beside glibc iconv in the same run, over
// ASCII-heavy and mixed-script text. Throughput counts UTF-8 bytes. The
// library returns a fresh string each call; iconv writes into a buffer made
// once, its best case.
#include <zorfoundation/CoreLibrary.h>

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <stdexcept>
#include <string>

namespace {

constexpr size_t kTextBytes = 64 * 1024;

std::string Repeat(const std::string& piece) {
  std::string text;
  while (text.size() < kTextBytes) text += piece;
  return text;
}

// Mostly ASCII with an occasional accented letter: file names, paths, tags.
const std::string& AsciiHeavy() {
  static const std::string text =
      Repeat("/Volumes/Media/Projects/Interview take 12 - Caf\xC3\xA9 scene/clip_0042.mov ");
  return text;
}

// Latin, Cyrillic, CJK and emoji in equal parts.
const std::string& Mixed() {
  static const std::string text = Repeat(
      "K\xC3\xA4se \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA"
      "\x9E \xF0\x9F\x8E\xAC\xF0\x9F\x98\x80 ");
  return text;
}

const std::string& TextFor(const benchmark::State& state) {
  return state.range(0) == 0 ? AsciiHeavy() : Mixed();
}

void Label(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.SetLabel(state.range(0) == 0 ? "ascii-heavy" : "mixed");
}

class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  }
  ~Iconv() { iconv_close(cd_); }
  // Converts `in` into `out` (large enough); returns the bytes written.
  size_t Convert(const void* in, size_t inBytes, void* out, size_t outBytes) {
    auto* source = const_cast<char*>(static_cast<const char*>(in));
    auto* target = static_cast<char*>(out);
    const size_t capacity = outBytes;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    iconv(cd_, &source, &inBytes, &target, &outBytes);
    return capacity - outBytes;
  }

 private:
  iconv_t cd_;
};

void BM_UTF8to16(benchmark::State& state) {
  const std::string& text = TextFor(state);
  for (auto _ : state) benchmark::DoNotOptimize(baltrun::utility::UTF8to16(text));
  Label(state, text.size());
}

void BM_Iconv_UTF8to16(benchmark::State& state) {
  const std::string& text = TextFor(state);
  Iconv converter("UTF-16LE", "UTF-8");
  std::u16string out(text.size(), u'\0');
  for (auto _ : state) {
    benchmark::DoNotOptimize(converter.Convert(text.data(), text.size(), out.data(), out.size() * 2));
    benchmark::ClobberMemory();
  }
  Label(state, text.size());
}

void BM_UTF16to8(benchmark::State& state) {
  const std::string& text = TextFor(state);
  const UTF16String utf16 = baltrun::utility::UTF8to16(text);
  for (auto _ : state) benchmark::DoNotOptimize(baltrun::utility::UTF16to8(utf16));
  Label(state, text.size());
}

void BM_Iconv_UTF16to8(benchmark::State& state) {
  const std::string& text = TextFor(state);
  const UTF16String utf16 = baltrun::utility::UTF8to16(text);
  Iconv converter("UTF-8", "UTF-16LE");
  std::string out(text.size() + 16, '\0');
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        converter.Convert(utf16.data(), utf16.size() * 2, out.data(), out.size()));
    benchmark::ClobberMemory();
  }
  Label(state, text.size());
}

}  // namespace

BENCHMARK(BM_UTF8to16)->Arg(0)->Arg(1);
BENCHMARK(BM_Iconv_UTF8to16)->Arg(0)->Arg(1);
BENCHMARK(BM_UTF16to8)->Arg(0)->Arg(1);
BENCHMARK(BM_Iconv_UTF16to8)->Arg(0)->Arg(1);
