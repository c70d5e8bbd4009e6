/*
 * Converts bytes to and from Base64 text with "=" padding. Encoding packs each three bytes into
 * four 6-bit symbols, pads a one- or two-byte tail and can break lines; decoding looks symbols up
 * in a reverse table built at compile time and turns each four into three bytes. It rejects any
 * character outside the alphabet, misplaced padding, an unpadded tail or nonzero leftover bits,
 * and skips whitespace anywhere, even inside a group.
 */
#include "base/base64.h"

#include <array>
#include <cstdint>

namespace orlenza {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each byte maps to its symbol's value 0 to 63, or -1 when it is not in the alphabet.
constexpr std::array<int8_t, 256> MakeTable() {
    std::array<int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (int i = 0; i < 64; ++i) t[uint8_t(kAlphabet[i])] = int8_t(i);
    return t;
}
constexpr std::array<int8_t, 256> kTable = MakeTable();

bool IsSkippable(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace

std::string Base64Encode(std::string_view data, size_t lineLength, std::string_view lineBreak) {
    std::string out;
    // Four symbols per started group of three bytes: 5 bytes give (5+2)/3*4 = 8 symbols.
    size_t chars = (data.size() + 2) / 3 * 4;
    out.reserve(chars + (lineLength ? chars / lineLength * lineBreak.size() : 0));
    size_t column = 0;
    auto put = [&](char c) {
        // A break goes before a symbol once the line is full, so the text never ends with a break.
        if (lineLength && column == lineLength) {
            out.append(lineBreak);
            column = 0;
        }
        out.push_back(c);
        ++column;
    };
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        uint32_t v = uint32_t(uint8_t(data[i])) << 16 | uint32_t(uint8_t(data[i + 1])) << 8 | uint8_t(data[i + 2]);
        put(kAlphabet[(v >> 18) & 63]);
        put(kAlphabet[(v >> 12) & 63]);
        put(kAlphabet[(v >> 6) & 63]);
        put(kAlphabet[v & 63]);
    }
    size_t rest = data.size() - i;
    if (rest > 0) {
        uint32_t v = uint32_t(uint8_t(data[i])) << 16;
        if (rest == 2) v |= uint32_t(uint8_t(data[i + 1])) << 8;
        put(kAlphabet[(v >> 18) & 63]);
        put(kAlphabet[(v >> 12) & 63]);
        // One leftover byte yields two symbols and "==", two leftover bytes yield three symbols
        // and "=".
        put(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
        put('=');
    }
    return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    uint32_t group = 0;
    int count = 0;   // symbols in the current group
    int padding = 0; // "=" seen; nothing but whitespace and "=" may follow
    for (char c : text) {
        if (IsSkippable(c)) continue;
        if (c == '=') {
            // Padding completes a group of two or three symbols.
            if (count + padding < 2) return std::nullopt;
            ++padding;
            if (count + padding > 4) return std::nullopt;
            continue;
        }
        if (padding) return std::nullopt;
        int8_t v = kTable[uint8_t(c)];
        if (v < 0) return std::nullopt;
        group = group << 6 | uint32_t(v);
        if (++count == 4) {
            out.push_back(char(group >> 16));
            out.push_back(char(group >> 8));
            out.push_back(char(group));
            group = 0;
            count = 0;
        }
    }
    if (padding) {
        if (count + padding != 4) return std::nullopt;
        // Two symbols hold 12 bits whose low 4 must be zero, giving one byte; three hold 18 bits
        // whose low 2 must be zero, giving two.
        if (count == 2) {
            if (group & 0xF) return std::nullopt; // bits that no byte carries
            out.push_back(char(group >> 4));
        } else {
            if (group & 0x3) return std::nullopt;
            out.push_back(char(group >> 10));
            out.push_back(char(group >> 2));
        }
    } else if (count != 0) {
        return std::nullopt; // unpadded tail
    }
    return out;
}

} // namespace orlenza
