/*
 * Checks the header of an enhanced metafile or a placeable Windows metafile and turns it into a
 * TMetafileInfo: the reference device's pixels per millimetre, the frame in hundredths of a
 * millimetre and in device pixels, and the picture's size at screen resolution. The
 * TMetafilePicture constructor picks the reader by the placeable key and then runs the matching
 * record check, raising "Invalid metafile" on any failure. Play builds the device-to-target
 * matrix, creates a canvas and hands the records to the player for the file's kind. RenderMetafile
 * sizes and clears a bitmap, then plays the picture over all of it.
 */
#include "metafile/metafile_player.h"

#include "base/error.h"
#include "base/numbers.h"
#include "metafile/metafile_canvas.h"
#include "metafile/metafile_records.h"

#include <algorithm>
#include <cmath>

namespace orlenza {

namespace {

constexpr uint32_t kEmfSignature = 0x464D4520; // " EMF"
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
// A picture larger than this many screen pixels on a side is a broken
// header, not a drawing: at 150 pixels per inch it would be a shape of
// more than five metres.
constexpr double kMaxPictureSide = 32767;

[[noreturn]] void Invalid() { RaiseError("Invalid metafile"); }

void ReadEnhancedHeader(const std::vector<uint8_t>& b, TMetafileInfo& info) {
    const TRec r{b.data(), b.size()};
    // The header record needs at least 88 bytes, record type 1 and the signature at offset 40.
    if (!r.Has(0, 88) || r.U32(0) != 1 || r.U32(40) != kEmfSignature) Invalid();
    const uint32_t size = r.U32(4);
    // The size is the header record's own length: at least 88, a multiple of 4 and inside the
    // bytes.
    if (size < 88 || size % 4 != 0 || size > b.size()) Invalid();
    info.Kind = mkEnhanced;
    info.RecordCount = r.U32(52);
    info.HandleCount = r.U16(56);
    info.HeaderSize = 0; // the header is a record of its own
    // Reference device: pixels and millimetres (micrometres when given).
    const double devX = r.I32(72), devY = r.I32(76);
    double mmX = r.I32(80), mmY = r.I32(84);
    // The micrometre sizes exist only in headers of 108 bytes or more, and they replace the
    // millimetre sizes only when both are positive.
    if (size >= 108) {
        const double umX = r.I32(100), umY = r.I32(104);
        if (umX > 0 && umY > 0) mmX = umX / 1000, mmY = umY / 1000;
    }
    double pxX = devX > 0 && mmX > 0 ? devX / mmX : 0, pxY = devY > 0 && mmY > 0 ? devY / mmY : 0;
    // A missing or absurd resolution falls back to 96 dpi on both axes (96 / 25.4, about 3.78
    // pixels per mm).
    if (!(pxX > 0.01 && pxX < 1e5) || !(pxY > 0.01 && pxY < 1e5)) pxX = pxY = 96 / 25.4;
    info.DevicePxPerMmX = pxX;
    info.DevicePxPerMmY = pxY;
    double fl = r.I32(24), ft = r.I32(28), fr = r.I32(32), fb = r.I32(36);
    if (fr <= fl || fb <= ft) {
        // No frame: the bounds (device pixels, inclusive) stand in.
        const double bl = r.I32(8), bt = r.I32(12), br = r.I32(16), bb = r.I32(20);
        if (br < bl || bb < bt) Invalid();
        // Bounds are inclusive, so right + 1 is used. Pixels become hundredths of a mm as px * 100
        // / pxPerMm; for example, bounds 0..95 at 3.78 px/mm give a frame 0..2540.
        fl = bl * 100 / pxX, ft = bt * 100 / pxY, fr = (br + 1) * 100 / pxX, fb = (bb + 1) * 100 / pxY;
    }
    info.FrameLeft = fl, info.FrameTop = ft, info.FrameRight = fr, info.FrameBottom = fb;
    // The device frame is the frame converted back: hundredths of a mm / 100 * pixels per mm.
    info.DevLeft = fl / 100 * pxX, info.DevTop = ft / 100 * pxY;
    info.DevRight = fr / 100 * pxX, info.DevBottom = fb / 100 * pxY;
}

void ReadWindowsHeader(const std::vector<uint8_t>& b, TMetafileInfo& info) {
    const TRec r{b.data(), b.size()};
    if (!r.Has(0, 40) || r.U32(0) != kPlaceableKey) Invalid();
    // The placeable box is signed 16-bit, and the units per inch follow it at offset 14.
    const double l = r.I16(6), t = r.I16(8), rt = r.I16(10), bt = r.I16(12), inch = r.U16(14);
    // The standard header that follows: type 1 or 2, 9 words.
    const uint16_t type = r.U16(22), words = r.U16(24);
    if ((type != 1 && type != 2) || words != 9 || inch == 0) Invalid();
    // A box with no width or no height cannot be stretched, so it is rejected.
    if (rt == l || bt == t) Invalid();
    info.Kind = mkWindows;
    info.HandleCount = r.U16(22 + 10);
    info.HeaderSize = 22 + 18;
    info.DevicePxPerMmX = info.DevicePxPerMmY = inch / 25.4;
    // The box corners may come in either order, and min/max normalises them.
    info.DevLeft = std::min(l, rt), info.DevRight = std::max(l, rt);
    info.DevTop = std::min(t, bt), info.DevBottom = std::max(t, bt);
    // Frame = units * 2540 / units-per-inch; for example, 1440 units at 1440 per inch give 2540,
    // one inch.
    info.FrameLeft = info.DevLeft * 2540 / inch, info.FrameRight = info.DevRight * 2540 / inch;
    info.FrameTop = info.DevTop * 2540 / inch, info.FrameBottom = info.DevBottom * 2540 / inch;
}

} // namespace

bool LooksLikeMetafile(const uint8_t* data, size_t size) {
    if (!data) return false;
    const TRec r{data, size};
    // An enhanced header needs 44 bytes here to reach the signature at offset 40.
    if (r.Has(0, 44) && r.U32(0) == 1 && r.U32(40) == kEmfSignature) return true;
    return r.Has(0, 4) && r.U32(0) == kPlaceableKey;
}

TMetafilePicture::TMetafilePicture(std::vector<uint8_t> bytes) : FBytes(std::move(bytes)) {
    const TRec r{FBytes.data(), FBytes.size()};
    // Only the placeable key selects the Windows reader; any other bytes are read as an enhanced
    // metafile and raise if they are not one.
    if (r.Has(0, 4) && r.U32(0) == kPlaceableKey) {
        ReadWindowsHeader(FBytes, FInfo);
        if (!CheckWindowsRecords(FBytes, FInfo)) Invalid();
    } else {
        ReadEnhancedHeader(FBytes, FInfo);
        if (!CheckEnhancedRecords(FBytes, FInfo)) Invalid();
    }
    // Screen size = hundredths of a mm * 96 / 2540; for example, a 2540-wide frame gives 96
    // pixels.
    const double w = (FInfo.FrameRight - FInfo.FrameLeft) * kMetafileScreenPpi / 2540;
    const double h = (FInfo.FrameBottom - FInfo.FrameTop) * kMetafileScreenPpi / 2540;
    // The negated comparison also rejects NaN sizes.
    if (!(w > 0 && h > 0) || w > kMaxPictureSide || h > kMaxPictureSide) Invalid();
    // Rounding a tiny frame can give 0, so each side is clamped to at least 1.
    FInfo.Width = std::max(1, RoundInt(w));
    FInfo.Height = std::max(1, RoundInt(h));
    // Play divides by the device extents, so both must be positive.
    if (!(FInfo.DevRight > FInfo.DevLeft) || !(FInfo.DevBottom > FInfo.DevTop)) Invalid();
}

int64_t TMetafilePicture::Play(TBitmap32& target, const TFloatRect& dst, const TMetafilePlayOptions& options) const {
    if (target.Empty()) return 0;
    const double dw = double(dst.Right) - dst.Left, dh = double(dst.Bottom) - dst.Top;
    if (!std::isfinite(dw) || !std::isfinite(dh) || dw == 0 || dh == 0) return 0;
    TMfMatrix toTarget;
    // The scale maps the device frame onto dst, and E/F put DevLeft/DevTop on dst's corner; for
    // example, device 10..110 onto 0..200 gives A = 2, E = -20.
    toTarget.A = dw / (FInfo.DevRight - FInfo.DevLeft);
    toTarget.D = dh / (FInfo.DevBottom - FInfo.DevTop);
    toTarget.E = dst.Left - FInfo.DevLeft * toTarget.A;
    toTarget.F = dst.Top - FInfo.DevTop * toTarget.D;
    // A scale that overflows to infinity plays nothing and reports no records.
    if (!toTarget.Finite()) return 0;
    TMetafileCanvas canvas(target, toTarget, {FInfo.DevicePxPerMmX, FInfo.DevicePxPerMmY}, options);
    if (FInfo.Kind == mkWindows) {
        // The placeable box is the picture: the window starts as that box
        // and is stretched over it whatever the records set.
        canvas.SetMapMode(8);
        canvas.SetWindowOrg({FInfo.DevLeft, FInfo.DevTop});
        canvas.SetWindowExt({FInfo.DevRight - FInfo.DevLeft, FInfo.DevBottom - FInfo.DevTop});
        canvas.SetViewportOrg({FInfo.DevLeft, FInfo.DevTop});
        canvas.SetViewportExt({FInfo.DevRight - FInfo.DevLeft, FInfo.DevBottom - FInfo.DevTop});
        return PlayWindowsRecords(FBytes, FInfo, canvas, options);
    }
    return PlayEnhancedRecords(FBytes, FInfo, canvas, options);
}

void RenderMetafile(const TMetafilePicture& picture, TBitmap32& out, int width, int height,
                    const TMetafilePlayOptions& options) {
    // Negative sizes clamp to 0, and an empty bitmap returns before any clearing or playing.
    out.SetSize(std::max(width, 0), std::max(height, 0));
    if (out.Empty()) return;
    out.Clear(0);
    picture.Play(out, TFloatRect(0, 0, float(out.Width()), float(out.Height())), options);
}

} // namespace orlenza
