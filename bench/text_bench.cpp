// UTF-8 <-> wide conversions of common/text.h against iconv (UTF-8 <-> WCHAR_T) on the same
// mixed Chinese/ASCII text. Prints each conversion's time as a ratio of iconv's.
#include <benchmark/benchmark.h>

#include <string>

#include <iconv.h>

#include "bench/ratio_reporter.h"
#include "common/text.h"

namespace {

const std::string& Sample() {
    // Built once and shared, so every benchmark converts the same text.
    static const std::string text = [] {
        // A quote line and a message as the tray program shows them, repeated to 8 KiB or so.
        const std::string piece =
            "\xE4\xB8\x8A\xE8\xAF\x81\xE6\x8C\x87\xE6\x95\xB0 sh000001 3051.28 +1.20% "
            "\xE5\xBC\x82\xE5\x8A\xA8: \xE5\xBF\xAB\xE9\x80\x9F\xE6\x8B\x89\xE5\x8D\x87 600519 "
            "volume=12345678 \xF0\x9F\x93\x88\n";
        // A piece is 86 bytes, so the loop ends after 96 copies with 8256 bytes. Only whole pieces
        // are added, so no multi-byte sequence is cut at the end.
        std::string s;
        while (s.size() < 8192) s += piece;
        return s;
    }();
    return text;
}

// Keeps one conversion descriptor open across many conversions, so that a benchmark times the
// converting and not the opening.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() { iconv_close(cd_); }
    template <class Out, class In>
    Out Convert(const In& in) {
        // Null arguments put the descriptor back into its initial state, so nothing carries over
        // from the previous conversion.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // Room for the worst case. With a 4-byte wchar_t, 8256 bytes of UTF-8 get 8260 units,
        // enough for one character per byte; the other way each character gets 4 bytes, the
        // longest UTF-8 form.
        Out out(in.size() * 4 / sizeof(typename Out::value_type) + 4, typename Out::value_type{});
        // iconv takes a non-const input pointer, hence the const_cast.
        char* src = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
        size_t left = in.size() * sizeof(typename In::value_type);
        char* dst = reinterpret_cast<char*>(out.data());
        // iconv counts in bytes on both sides, whatever the element type.
        size_t room = out.size() * sizeof(typename Out::value_type);
        iconv(cd_, &src, &left, &dst, &room);
        // room is now the unused part in bytes. The sample's 6048 characters leave 8848 of 33040
        // bytes, which is 2212 units, and 8260 - 2212 = 6048.
        out.resize(out.size() - room / sizeof(typename Out::value_type));
        return out;
    }

private:
    iconv_t cd_;
};

void SetBytes(benchmark::State& state) {
    // Counts the UTF-8 size in both directions, although the wide input is larger in memory, so
    // the throughput figures of all six benchmarks can be compared.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Sample().size()));
}

void BM_Utf8ToWide(benchmark::State& state) {
    // DoNotOptimize keeps the compiler from dropping a conversion whose result is not used.
    for (auto _ : state) benchmark::DoNotOptimize(Utf8ToWide(Sample()));
    SetBytes(state);
}

void BM_Utf8ToUnicode(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Utf8ToUnicode(Sample()));
    SetBytes(state);
}

void BM_IconvUtf8ToWide(benchmark::State& state) {
    Iconv cd("WCHAR_T", "UTF-8");
    for (auto _ : state) benchmark::DoNotOptimize(cd.Convert<std::wstring>(Sample()));
    SetBytes(state);
}

void BM_WideToUtf8(benchmark::State& state) {
    // Prepared before the loop, so only the way back to UTF-8 is timed.
    const std::wstring wide = Utf8ToWide(Sample());
    for (auto _ : state) benchmark::DoNotOptimize(WideToUtf8(wide));
    SetBytes(state);
}

void BM_UnicodeToUtf8(benchmark::State& state) {
    const std::wstring wide = Utf8ToWide(Sample());
    for (auto _ : state) benchmark::DoNotOptimize(UnicodeToUtf8(wide));
    SetBytes(state);
}

void BM_IconvWideToUtf8(benchmark::State& state) {
    const std::wstring wide = Utf8ToWide(Sample());
    Iconv cd("UTF-8", "WCHAR_T");
    for (auto _ : state) benchmark::DoNotOptimize(cd.Convert<std::string>(wide));
    SetBytes(state);
}

// Registered without arguments or options that would add a suffix, so the run names equal the
// strings in main.
BENCHMARK(BM_Utf8ToWide);
BENCHMARK(BM_Utf8ToUnicode);
BENCHMARK(BM_IconvUtf8ToWide);
BENCHMARK(BM_WideToUtf8);
BENCHMARK(BM_UnicodeToUtf8);
BENCHMARK(BM_IconvWideToUtf8);

}  // namespace

int main(int argc, char** argv) {
    // Both functions of a direction share that direction's iconv run as baseline. A ratio of 0.50
    // means half of iconv's time.
    RatioReporter reporter({{"BM_Utf8ToWide", "BM_IconvUtf8ToWide"},
                            {"BM_Utf8ToUnicode", "BM_IconvUtf8ToWide"},
                            {"BM_WideToUtf8", "BM_IconvWideToUtf8"},
                            {"BM_UnicodeToUtf8", "BM_IconvWideToUtf8"}},
                           "below 1: faster than iconv");
    return RunRatioBenchmarks(argc, argv, reporter);
}
