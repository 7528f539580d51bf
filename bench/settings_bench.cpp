// The settings reader and writer against their floors: each case "x" has a case "x:floor" that
// does only the unavoidable part of the same job (copying the bytes in or out, or writing them
// to a file), so that the runner can give a ratio measured in the same run.
#include "settings/settings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

const std::string kTypical = "Display driver = Riva TNT2 Ultra\r\nVideo mode = 640x480x32\r\n"
                             "Sound driver = SB Audigy Audio [DC00]\r\nSampling rate = 22050\r\n"
                             "Animation quality = High";

// 64 KiB without a carriage return, all number characters: the first name runs to the end.
std::string NoCarriageReturn() {
    std::string s;
    while (s.size() < 65536)
        s += "0123456789.-";
    s.resize(65536);
    return s;
}

// 64 KiB of long number runs where the reader looks for numbers: the video mode and sampling
// rate lines are each one digit run of ~32 KiB, far past 32 bits.
std::string LongNumberRuns() {
    std::string s = "Display driver = X\r\nVideo mode = ";
    s += std::string(32700, '9');
    s += "\r\nSound driver = Y\r\nSampling rate = ";
    s += std::string(65536 - s.size(), '7');
    return s;
}

void Parse(benchmark::State &state, const std::string &contents) {
    TSavedSettings saved;
    for (auto _ : state) {
        ParseSettings(contents, saved);
        benchmark::DoNotOptimize(saved);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(contents.size()));
}

// The least a reader does: take the file's bytes into memory it owns.
void CopyIn(benchmark::State &state, const std::string &contents) {
    for (auto _ : state) {
        std::string copy(contents);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(contents.size()));
}

void Text(benchmark::State &state) {
    const AnsiString display = "Riva TNT2 Ultra", mode = "640x480x32",
                     sound = "SB Audigy Audio [DC00]";
    for (auto _ : state) {
        AnsiString text = SettingsText(display, mode, sound, 1, 0);
        benchmark::DoNotOptimize(text.data());
    }
}

// The least a writer does: one new string holding the finished text.
void TextFloor(benchmark::State &state) {
    for (auto _ : state) {
        std::string copy(kTypical);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

std::string TempFolder() {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvn-bench.XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    return pattern;
}

void Replace(benchmark::State &state) {
    const std::string folder = TempFolder();
    const std::string path = folder + "/kvn.ini";
    for (auto _ : state) {
        if (!SaveSettingsFile(path, kTypical).ok)
            state.SkipWithError("SaveSettingsFile failed");
    }
    unlink(path.c_str());
    rmdir(folder.c_str());
}

// The least a durable write does: the bytes into the file in place, flushed to disk.
void ReplaceFloor(benchmark::State &state) {
    const std::string folder = TempFolder();
    const std::string path = folder + "/kvn.ini";
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0 ||
            write(fd, kTypical.data(), kTypical.size()) != static_cast<ssize_t>(kTypical.size()) ||
            fsync(fd) != 0)
            state.SkipWithError("write failed");
        if (fd >= 0)
            close(fd);
    }
    unlink(path.c_str());
    rmdir(folder.c_str());
}

} // namespace

int main(int argc, char **argv) {
    static const std::string noCr = NoCarriageReturn();
    static const std::string runs = LongNumberRuns();
    benchmark::RegisterBenchmark("ParseSettings typical", Parse, kTypical);
    benchmark::RegisterBenchmark("ParseSettings typical:floor", CopyIn, kTypical);
    benchmark::RegisterBenchmark("ParseSettings 64 KiB, no CR, all number chars", Parse, noCr);
    benchmark::RegisterBenchmark("ParseSettings 64 KiB, no CR, all number chars:floor", CopyIn,
                                 noCr);
    benchmark::RegisterBenchmark("ParseSettings 64 KiB, long number runs", Parse, runs);
    benchmark::RegisterBenchmark("ParseSettings 64 KiB, long number runs:floor", CopyIn, runs);
    benchmark::RegisterBenchmark("SettingsText", Text);
    benchmark::RegisterBenchmark("SettingsText:floor", TextFloor);
    benchmark::RegisterBenchmark("SaveSettingsFile (tmp dir)", Replace)->UseRealTime();
    benchmark::RegisterBenchmark("SaveSettingsFile (tmp dir):floor", ReplaceFloor)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
