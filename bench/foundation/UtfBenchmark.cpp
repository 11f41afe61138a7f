// UTF-8 <=> UTF-16 conversion of 1 MiB of text beside ICU's u_strToUTF8 and
// u_strFromUTF8 in the same run. Throughput counts UTF-8 bytes. The library
// returns a fresh string each call; ICU writes into a buffer made once, its
// best case.
//
// Texts (argument): 0 ASCII, 1 CJK, 2 ASCII with an occasional accented
// letter (paths and tags), 3 Latin, Cyrillic, CJK and emoji in equal parts.
#include <zorfoundation/CoreLibrary.h>

#include <benchmark/benchmark.h>
#include <unicode/ustring.h>

#include <string>

namespace {

constexpr size_t kTextBytes = size_t{1} << 20;

std::string Repeat(const std::string& piece) {
  std::string text;
  while (text.size() + piece.size() <= kTextBytes) text += piece;
  return text;
}

struct Text {
  const char* label;
  std::string utf8;
};

const Text& TextFor(const benchmark::State& state) {
  static const Text texts[] = {
      {"ascii", Repeat("/Volumes/Media/Projects/Interview take 12/clip_0042.mov ")},
      {"cjk", Repeat("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0")},
      {"ascii-heavy",
       Repeat("/Volumes/Media/Projects/Interview take 12 - Caf\xC3\xA9 scene/clip_0042.mov ")},
      {"mixed", Repeat("K\xC3\xA4se \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 \xE6\x97\xA5"
                       "\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x8E\xAC\xF0\x9F\x98\x80 ")},
  };
  return texts[state.range(0)];
}

void Label(benchmark::State& state, const Text& text) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.utf8.size()));
  state.SetLabel(text.label);
}

void BM_UTF8to16(benchmark::State& state) {
  const Text& text = TextFor(state);
  for (auto _ : state) benchmark::DoNotOptimize(baltrun::utility::UTF8to16(text.utf8));
  Label(state, text);
}

void BM_ICU_UTF8to16(benchmark::State& state) {
  const Text& text = TextFor(state);
  std::u16string out(text.utf8.size(), u'\0');
  for (auto _ : state) {
    int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &length, text.utf8.data(),
                  static_cast<int32_t>(text.utf8.size()), &error);
    if (U_FAILURE(error)) state.SkipWithError("u_strFromUTF8 failed");
    benchmark::DoNotOptimize(length);
    benchmark::ClobberMemory();
  }
  Label(state, text);
}

void BM_UTF16to8(benchmark::State& state) {
  const Text& text = TextFor(state);
  const UTF16String utf16 = baltrun::utility::UTF8to16(text.utf8);
  for (auto _ : state) benchmark::DoNotOptimize(baltrun::utility::UTF16to8(utf16));
  Label(state, text);
}

void BM_ICU_UTF16to8(benchmark::State& state) {
  const Text& text = TextFor(state);
  const UTF16String utf16 = baltrun::utility::UTF8to16(text.utf8);
  std::string out(text.utf8.size(), '\0');
  for (auto _ : state) {
    int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, utf16.data(),
                static_cast<int32_t>(utf16.size()), &error);
    if (U_FAILURE(error)) state.SkipWithError("u_strToUTF8 failed");
    benchmark::DoNotOptimize(length);
    benchmark::ClobberMemory();
  }
  Label(state, text);
}

}  // namespace

BENCHMARK(BM_UTF8to16)->DenseRange(0, 3);
BENCHMARK(BM_ICU_UTF8to16)->DenseRange(0, 3);
BENCHMARK(BM_UTF16to8)->DenseRange(0, 3);
BENCHMARK(BM_ICU_UTF16to8)->DenseRange(0, 3);
