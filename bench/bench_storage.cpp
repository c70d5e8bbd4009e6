// The archive container: opening reads only the directory and the streams
// asked for, so opening a 25-page archive whose resources total 200 MB should
// cost about what the same pages with 2 MB of resources cost. Also the cost of
// rewriting one page stream and of the compact save.
#include "base/storage.h"
#include "base/streams.h"
#include "core/document.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

using namespace orlenza;
namespace fs = std::filesystem;

namespace {

constexpr int kPages = 25;

std::string PageName(int n) { return PageStreamName(n); }
std::string ThumbName(int n) { return ThumbStreamName(n); }

void Put(TsdStorage& s, const std::string& name, size_t size, char fill) {
    TMemoryStream m(std::string(size, fill));
    s.StreamWrite(name, m);
}

// A 25-page archive on disk: index, pages of 20 kB, thumbnails of 14 kB
// (80 x 60 at 24 bits) and 50 resource streams sharing ResourceMB megabytes.
std::string ArchiveFile(int ResourceMB) {
    static std::map<int, std::string> made;
    auto it = made.find(ResourceMB);
    if (it != made.end()) return it->second;
    std::string name = (fs::temp_directory_path() / ("orlenza-bench-storage-" + std::to_string(ResourceMB) + ".stor")).string();
    TsdStorage s;
    s.WorkOnFile(name + ".work"); // large images are built on disk, not in memory
    Put(s, "Index.xml", 2000, 'i');
    for (int p = 1; p <= kPages; ++p) {
        Put(s, PageName(p), 20000, 'p');
        Put(s, ThumbName(p), 14454, 't');
        for (int r = 0; r < 2; ++r)
            Put(s, s.GetUniqueStreamName(".jpg"), static_cast<size_t>(ResourceMB) * 1048576 / (2 * kPages), 'r');
    }
    s.SaveToFile(name);
    s.Clear();
    fs::remove(name + ".work");
    made[ResourceMB] = name;
    return name;
}

void BM_OpenArchive(benchmark::State& state) {
    const std::string file = ArchiveFile(static_cast<int>(state.range(0)));
    int64_t bytes = 0;
    for (auto _ : state) {
        TsdStorage s;
        s.LoadFromFile(file);
        TMemoryStream m;
        s.StreamRead("Index.xml", m);
        bytes += m.Size();
        for (int p = 1; p <= kPages; ++p) {
            s.StreamRead(ThumbName(p), m);
            bytes += m.Size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / 1048576.0;
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_OpenArchive)->Arg(2)->Arg(200)->Unit(benchmark::kMicrosecond);

// Rewriting one page stream in a loaded 25-page working image (in memory).
void BM_RewritePage(benchmark::State& state) {
    TsdStorage s;
    s.LoadCopyFromFile(ArchiveFile(2));
    TMemoryStream page(std::string(20000, 'P'));
    int n = 0;
    for (auto _ : state) {
        s.StreamWrite(PageName(1 + n++ % kPages), page);
    }
    state.SetBytesProcessed(state.iterations() * page.Size());
}
BENCHMARK(BM_RewritePage)->Unit(benchmark::kMicrosecond);

// The compact writer on a 25-page archive with 2 MB of resources.
void BM_SaveToStream(benchmark::State& state) {
    TsdStorage s;
    s.LoadCopyFromFile(ArchiveFile(2));
    TMemoryStream out;
    for (auto _ : state) {
        out.SetSize(0);
        s.SaveToStream(out);
    }
    state.SetBytesProcessed(state.iterations() * out.Size());
}
BENCHMARK(BM_SaveToStream)->Unit(benchmark::kMicrosecond);

} // namespace
