#pragma once
// Small library folders made by the tests themselves: pictures of a given
// size and kind, written as JPEG or PNG, and helpers around them.
#include "images/image_codecs.h"
#include "raster/bitmap32.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/time.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace orlenza::test {

// A picture of noise (which JPEG cannot squeeze much), or a smooth gradient
// (which it can); alpha below 255 on the left half when asked.
inline TBitmap32 MakeBitmap(int w, int h, bool noise, bool alpha = false, uint32_t seed = 1) {
    TBitmap32 b(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        TColor32* row = b.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            uint32_t v = noise ? rng() : (uint32_t(x * 255 / std::max(1, w - 1)) * 0x010101u);
            uint8_t a = alpha && x < w / 2 ? 100 : 255;
            row[x] = (v & 0x00FFFFFFu) | (uint32_t(a) << 24);
        }
    }
    return b;
}

inline void WriteFile(const std::string& path, const TBytes& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void WriteJpeg(const std::string& path, int w, int h, bool noise, int quality = 90, uint32_t seed = 1) {
    WriteFile(path, EncodeJpeg(MakeBitmap(w, h, noise, false, seed), quality, false));
}

inline void WritePng(const std::string& path, int w, int h, bool noise, bool alpha) {
    WriteFile(path, EncodePng(MakeBitmap(w, h, noise, alpha), 6, false, alpha));
}

inline int64_t FileSize(const std::string& path) {
    std::error_code ec;
    auto n = std::filesystem::file_size(path, ec);
    return ec ? -1 : int64_t(n);
}

// Sets a file's modification time (seconds and nanoseconds since the epoch).
inline void SetModifyTime(const std::string& path, int64_t sec, long nsec) {
    timespec t[2] = {{sec, nsec}, {sec, nsec}};
    ::utimensat(AT_FDCWD, path.c_str(), t, 0);
}

// Runs a shell command; its stdout (and stderr) and exit status.
inline std::pair<int, std::string> Shell(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return {-1, out};
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int st = ::pclose(p);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

inline std::string Q(const std::string& s) {
    std::string o = "'";
    for (char c : s) {
        if (c == '\'') o += "'\\''";
        else o += c;
    }
    return o + "'";
}

} // namespace orlenza::test
