/*
 * Writes generated files below the root: Bytes makes the parent folders, truncates and writes the
 * file, and returns its full path, while Text, Png and Jpeg encode their input and then go through
 * Bytes. Item writes nothing; it only records a path and its keywords in the list that Items
 * returns.
 */
#include "output.h"

#include "base/error.h"
#include "images/image_codecs.h"

#include <filesystem>
#include <fstream>

namespace orlenza::content {

namespace fs = std::filesystem;

std::string TOutput::Bytes(const std::string& rel, const std::vector<uint8_t>& bytes) {
    const std::string full = Full(rel);
    fs::create_directories(fs::path(full).parent_path());
    std::ofstream f(full, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The stream is checked after close, so a failure in the final flush also raises.
    f.close();
    if (!f) RaiseError("cannot write " + full);
    return full;
}

std::string TOutput::Text(const std::string& rel, const std::string& text) {
    return Bytes(rel, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string TOutput::Png(const std::string& rel, const TBitmap32& bmp, bool alpha) {
    return Bytes(rel, EncodePng(bmp, 6, false, alpha));
}

std::string TOutput::Jpeg(const std::string& rel, const TBitmap32& bmp, int quality) {
    return Bytes(rel, EncodeJpeg(bmp, quality, false));
}

void TOutput::Item(const std::string& rel, std::vector<std::string> keywords) {
    FItems.push_back({rel, std::move(keywords)});
}

} // namespace orlenza::content
