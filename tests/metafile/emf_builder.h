/*
 * Builds small enhanced metafiles for tests through libuemf's writer. The constructor opens a
 * temporary file and a handle table, then appends the header. Add and the Pen, Brush, NullPen and
 * Polygon helpers append records in call order. Finish appends the end record, closes the file and
 * returns its bytes, so it must come last. The destructor frees whatever Finish left and deletes
 * the temporary file.
 */
#pragma once
// Small enhanced and Windows metafiles written with libuemf's writer
// functions, for the player's tests: a picture of side x side reference
// pixels at 10 pixels per millimetre (so a side of 1000 is a frame of
// 100 mm), records appended in order, the file's bytes at the end.
#include <uemf.h>
#include <uwmf.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <string>
#include <vector>

namespace orlenza::test {

// Reads the whole file as bytes; a file that cannot be opened yields an empty vector.
inline std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The process id keeps names apart across test processes, and the counter keeps them apart within
// one.
inline std::string TempName(const char* ext) {
    static int n = 0;
    return (std::filesystem::temp_directory_path() /
            ("orlenza_mf_" + std::to_string(::getpid()) + "_" + std::to_string(n++) + ext))
        .string();
}

class TEmfBuilder {
public:
    explicit TEmfBuilder(int side = 1000, int frameSide = -1) : FPath(TempName(".emf")) {
        emf_start(FPath.c_str(), 1 << 16, 1 << 16, &FEt);
        emf_htable_create(128, 128, &FEht);
        // A side of 1000 gives a frame of 10000; any non-negative frameSide replaces it, so 0
        // gives an empty frame.
        const int frame = frameSide >= 0 ? frameSide : side * 10;
        Add(U_EMRHEADER_set(rectl_set(pointl_set(0, 0), pointl_set(side - 1, side - 1)),
                            rectl_set(pointl_set(0, 0), pointl_set(frame, frame)), nullptr, 0, nullptr,
                            sizel_set(side, side), sizel_set(side / 10, side / 10), 0));
    }
    ~TEmfBuilder() {
        if (FEt) emf_free(&FEt);
        if (FEht) emf_htable_free(&FEht);
        std::remove(FPath.c_str());
    }
    TEmfBuilder(const TEmfBuilder&) = delete;
    TEmfBuilder& operator=(const TEmfBuilder&) = delete;

    // The record is appended with U_REC_FREE, so the caller must not free it afterwards.
    void Add(char* rec) { emf_append(reinterpret_cast<U_ENHMETARECORD*>(rec), FEt, U_REC_FREE); }
    EMFHANDLES* Handles() { return FEht; }

    static U_RECTL Rect(int l, int t, int r, int b) { return rectl_set(pointl_set(l, t), pointl_set(r, b)); }
    static U_COLORREF Rgb(int r, int g, int b) { return colorref3_set(uint8_t(r), uint8_t(g), uint8_t(b)); }

    // Creates and selects a pen / a brush.
    void Pen(uint32_t style, int width, U_COLORREF color) {
        // The handle table writes the slot it chose into ih, and the select record then uses that
        // same slot.
        uint32_t ih = 0;
        Add(createpen_set(&ih, FEht, logpen_set(style, point32_set(width, width), color)));
        Add(selectobject_set(ih, FEht));
    }
    void Brush(uint32_t style, U_COLORREF color, int hatch = 0) {
        uint32_t ih = 0;
        Add(createbrushindirect_set(&ih, FEht, logbrush_set(style, color, hatch)));
        Add(selectobject_set(ih, FEht));
    }
    void NullPen() { Add(selectobject_set(U_NULL_PEN, FEht)); }
    void Polygon(std::vector<U_POINTL> pts) {
        Add(U_EMRPOLYGON_set(Rect(0, 0, 0, 0), uint32_t(pts.size()), pts.data()));
    }

    std::vector<uint8_t> Finish() {
        Add(U_EMREOF_set(0, nullptr, FEt));
        emf_finish(FEt, FEht);
        emf_free(&FEt);
        // Cleared so the destructor does not free the tracker a second time.
        FEt = nullptr;
        return ReadAll(FPath);
    }

private:
    std::string FPath;
    EMFTRACK* FEt = nullptr;
    EMFHANDLES* FEht = nullptr;
};

} // namespace orlenza::test
