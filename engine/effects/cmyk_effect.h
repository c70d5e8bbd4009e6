#pragma once
// TdtpCMYKEffect: a soft proof. The shape's colours are shown as they would
// come out when printed through a CMYK output profile: each colour goes from
// the source profile (the colours the picture is in, usually sRGB) through
// the printing profile and back, with a rendering intent and optional
// black-point compensation. The transform is built with the colour library
// (Little CMS 2, one library context per build with its own error handler)
// and sampled once into a colour grid (raster/color_grid.h), through which
// the rows then go on the worker pool; it is rebuilt when a setting changes.
//
// Without a source or a destination profile nothing changes. A profile that
// cannot be read (missing, not a regular file, not a profile, too large) or
// a transform the library cannot build leaves the pixels as they are and is
// reported once through the document's warnings. An intent that is empty, not
// a number or not one of the four ICC intents is taken as perceptual (0).
// Pixels with alpha 0 keep their values; alpha is kept everywhere.
#include "effects/cmyk_function_effect.h"
#include "raster/color_grid.h"

#include <string>

namespace orlenza {

class TdtpCMYKEffect : public TdtpCmykFunctionEffect {
public:
    const char* ClassName() const override { return "TdtpCMYKEffect"; }
    std::unique_ptr<TdtpEffect> NewInstance() const override { return std::make_unique<TdtpCMYKEffect>(); }

    // Path of the profile the colours are in.
    const std::string& srcprofile() const { return Fsrcprofile; }
    void Setsrcprofile(const std::string& v) { ChangeValue(Fsrcprofile, v, "srcprofile"); }
    // Path of the printing (CMYK output) profile.
    const std::string& destprofile() const { return Fdestprofile; }
    void Setdestprofile(const std::string& v) { ChangeValue(Fdestprofile, v, "destprofile"); }
    // Rendering intent as text: "0" perceptual, "1" relative colorimetric,
    // "2" saturation, "3" absolute colorimetric.
    const std::string& intentprofile() const { return Fintentprofile; }
    void Setintentprofile(const std::string& v) { ChangeValue(Fintentprofile, v, "intentprofile"); }
    bool blackcomp() const { return Fblackcomp; }
    void Setblackcomp(bool v) { ChangeValue(Fblackcomp, v, "blackcomp"); }

    // The intent the text stands for (0 for anything but "0" .. "3").
    static int IntentOf(const std::string& text);
    // Builds the transform for the present settings when it is not built
    // yet; true when the proof changes pixels.
    bool TransformReady();
    // Why the last build gave no transform (empty when it gave one, or when
    // a profile path is empty).
    const std::string& LastError() const { return FError; }
    // The proof of one colour (alpha kept); c itself without a transform.
    TColor32 Proof(TColor32 c);

    static const TEffectPropertyTable& Properties();
    const TEffectPropertyTable& PropertyTable() const override { return Properties(); }

protected:
    bool BeginRun(const TEffectRun& run) override;
    void ProcessRow(TColor32* pixels, int count, int x, int y, const TEffectRun& run) const override;

private:
    std::string Key() const;
    void Build();

    std::string Fsrcprofile, Fdestprofile;
    std::string Fintentprofile = "0";
    bool Fblackcomp = false;

    TColorGrid FGrid;
    std::string FBuiltKey;  // the settings FGrid (or FError) belongs to
    bool FBuilt = false;
    std::string FError;
    std::string FWarnedKey; // the settings whose failure was reported
};

// Where the proof's profiles are found on this system: the first readable
// file of the usual candidates (the sRGB and CMYK profiles Debian's
// icc-profiles-free, colord-data and libgs-common packages install); empty
// when none is there.
struct TProofProfiles {
    std::string Source, Destination;
};
TProofProfiles DefaultProofProfiles();

// Reads an ICC profile file: only a regular file of at most kMaxProfileBytes.
// False with a message naming the problem.
constexpr size_t kMaxProfileBytes = 64u << 20;
bool ReadProfileFile(const std::string& path, std::string& bytes, std::string& error);

} // namespace orlenza
