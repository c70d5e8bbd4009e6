/*
 * Soft-proofs colours through two ICC profiles with Little CMS. Build reads both profile files and
 * makes a proofing transform that maps RGB to RGB as seen through the destination profile. It runs
 * every node of a colour grid through that transform, and pixels are then mapped through the grid.
 * TransformReady rebuilds only when Key changes and warns once per failing key. BeginRun and Proof
 * depend on it, and ProcessRow only reads the grid it built.
 */
#include "effects/cmyk_effect.h"

#include "base/numbers.h"
#include "core/document.h"
#include "effects/effect_shape.h"

#include <lcms2.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <type_traits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orlenza {

namespace {

// What the colour library reports while one transform is built: its error
// handler belongs to the build's own context, so builds on several threads
// or of several effects never see each other's errors.
struct TLcmsErrors {
    // Only the first message is kept; later reports just keep Failed set.
    bool Failed = false;
    std::string Message;
};

void OnLcmsError(cmsContext ctx, cmsUInt32Number /*code*/, const char* text) {
    auto* e = static_cast<TLcmsErrors*>(cmsGetContextUserData(ctx));
    if (!e) return;
    if (!e->Failed && text) e->Message = text;
    e->Failed = true;
}

// Deleters that let unique_ptr close the context, profiles and transform on every return path of
// Build.
struct TContextFree {
    void operator()(cmsContext c) const { cmsDeleteContext(c); }
};
struct TProfileFree {
    void operator()(void* p) const { cmsCloseProfile(cmsHPROFILE(p)); }
};
struct TTransformFree {
    void operator()(void* t) const { cmsDeleteTransform(cmsHTRANSFORM(t)); }
};
using TContext = std::unique_ptr<std::remove_pointer_t<cmsContext>, TContextFree>;
using TProfile = std::unique_ptr<void, TProfileFree>;
using TTransform = std::unique_ptr<void, TTransformFree>;

} // namespace

bool ReadProfileFile(const std::string& path, std::string& bytes, std::string& error) {
    bytes.clear();
    // Non-blocking, so that a FIFO named in a file cannot hang the open;
    // anything but a regular file is refused before a byte is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = "cannot open the profile \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    // The descriptor is closed on each return below, successful or not.
    struct FdClose {
        int fd;
        ~FdClose() { ::close(fd); }
    } closer{fd};
    // fstat checks the file that was actually opened, not the path again.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "the profile \"" + path + "\" is not a regular file";
        return false;
    }
    // A zero size is refused as well as anything over kMaxProfileBytes.
    if (st.st_size <= 0 || uint64_t(st.st_size) > kMaxProfileBytes) {
        error = "the profile \"" + path + "\" is empty or too large";
        return false;
    }
    bytes.resize(size_t(st.st_size));
    size_t got = 0;
    // Short reads continue and EINTR retries. An early end of file breaks out, and the size check
    // then reports the failure.
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    if (got != bytes.size()) {
        error = "cannot read the profile \"" + path + "\"";
        bytes.clear();
        return false;
    }
    return true;
}

TProofProfiles DefaultProofProfiles() {
    // The first candidate that is a readable regular file wins. None gives an empty path, and with
    // an empty path Build returns without a transform or an error.
    auto first = [](std::initializer_list<const char*> candidates) {
        for (const char* c : candidates) {
            struct stat st {};
            if (::stat(c, &st) == 0 && S_ISREG(st.st_mode) && ::access(c, R_OK) == 0) return std::string(c);
        }
        return std::string();
    };
    TProofProfiles p;
    p.Source = first({"/usr/share/color/icc/sRGB.icc", "/usr/share/color/icc/colord/sRGB.icc",
                      "/usr/share/color/icc/ghostscript/srgb.icc"});
    p.Destination =
        first({"/usr/share/color/icc/ghostscript/default_cmyk.icc", "/usr/share/color/icc/ghostscript/ps_cmyk.icc"});
    return p;
}

// ---------------------------------------------------------------- the effect

const TEffectPropertyTable& TdtpCMYKEffect::Properties() {
    using P = TEffectProperty;
    using E = TdtpCMYKEffect;
    static const TEffectPropertyTable table(&TdtpEffect::Properties(), {
        P::String<&E::Fsrcprofile>("srcprofile", "").Undoable<&E::Setsrcprofile>(),
        P::String<&E::Fdestprofile>("destprofile", "").Undoable<&E::Setdestprofile>(),
        P::String<&E::Fintentprofile>("intentprofile", "").Undoable<&E::Setintentprofile>(),
        P::Bool<&E::Fblackcomp>("blackcomp", false).Undoable<&E::Setblackcomp>(),
    });
    return table;
}

// Anything that is not a whole number from 0 to 3 becomes perceptual. For example "5" and "x" both
// give INTENT_PERCEPTUAL, and "2" gives 2.
int TdtpCMYKEffect::IntentOf(const std::string& text) {
    std::optional<int64_t> v = ParseInt(text);
    if (!v || *v < 0 || *v > 3) return INTENT_PERCEPTUAL;
    return int(*v);
}

// The intent enters as parsed, so texts that give the same intent share a key and do not cause a
// rebuild.
std::string TdtpCMYKEffect::Key() const {
    // Every setting the transform depends on, separated by a byte no path holds.
    return Fsrcprofile + '\0' + Fdestprofile + '\0' + std::to_string(IntentOf(Fintentprofile)) +
           (Fblackcomp ? "\1" : "\0");
}

// Grid and error are cleared first. Every early return therefore leaves an empty grid, and pixels
// then pass unchanged.
void TdtpCMYKEffect::Build() {
    FGrid.Clear();
    FError.clear();
    if (Fsrcprofile.empty() || Fdestprofile.empty()) return;

    std::string srcBytes, destBytes;
    // ReadProfileFile fills FError. The destination is not read once the source fails.
    if (!ReadProfileFile(Fsrcprofile, srcBytes, FError) || !ReadProfileFile(Fdestprofile, destBytes, FError)) return;

    TLcmsErrors errors;
    // The context's user data is the local errors, read by OnLcmsError. ctx is declared after
    // errors, so it is destroyed first.
    TContext ctx(cmsCreateContext(nullptr, &errors));
    if (!ctx) {
        FError = "the colour library cannot start";
        return;
    }
    cmsSetLogErrorHandlerTHR(ctx.get(), OnLcmsError);
    // The source profile twice: as the input and as the output of the proof.
    TProfile in(cmsOpenProfileFromMemTHR(ctx.get(), srcBytes.data(), cmsUInt32Number(srcBytes.size())));
    TProfile out(cmsOpenProfileFromMemTHR(ctx.get(), srcBytes.data(), cmsUInt32Number(srcBytes.size())));
    TProfile proof(cmsOpenProfileFromMemTHR(ctx.get(), destBytes.data(), cmsUInt32Number(destBytes.size())));
    TTransform xform;
    if (in && out && proof) {
        // The chosen intent goes to the transform; the proofing step always uses perceptual.
        cmsUInt32Number flags = cmsFLAGS_SOFTPROOFING | (Fblackcomp ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0);
        xform.reset(cmsCreateProofingTransformTHR(ctx.get(), in.get(), TYPE_RGB_16, out.get(), TYPE_RGB_16,
                                                  proof.get(), cmsUInt32Number(IntentOf(Fintentprofile)),
                                                  INTENT_PERCEPTUAL, flags));
    }
    // A library error counts as failure even when a transform came back.
    if (!xform || errors.Failed) {
        FError = errors.Message.empty() ? "the colour library cannot build the proof from \"" + Fsrcprofile +
                                              "\" and \"" + Fdestprofile + "\""
                                        : errors.Message;
        return;
    }
    // Every node of the grid through the transform, 16 bits a channel.
    std::vector<uint16_t> inNodes(size_t(TColorGrid::kNodeCount) * 3), outNodes(inNodes.size());
    for (int i = 0; i < TColorGrid::kNodeCount; ++i) {
        TColor32 c = TColorGrid::NodeColor(i);
        // Multiplying by 257 maps 0..255 onto 0..65535: 255 gives 65535 and 128 gives 32896.
        inNodes[size_t(i) * 3] = uint16_t(RedComponent(c) * 257);
        inNodes[size_t(i) * 3 + 1] = uint16_t(GreenComponent(c) * 257);
        inNodes[size_t(i) * 3 + 2] = uint16_t(BlueComponent(c) * 257);
    }
    cmsDoTransform(xform.get(), inNodes.data(), outNodes.data(), cmsUInt32Number(TColorGrid::kNodeCount));
    if (errors.Failed) {
        FError = errors.Message;
        return;
    }
    // The grid is filled only after every step succeeded.
    FGrid.SetNodes(outNodes);
}

// The first call always builds because FBuilt starts false. Only the last warned key is
// remembered, so a failing A, then a failing B, then A again warns three times.
bool TdtpCMYKEffect::TransformReady() {
    std::string key = Key();
    if (!FBuilt || key != FBuiltKey) {
        Build();
        FBuiltKey = key;
        FBuilt = true;
        if (!FError.empty() && FWarnedKey != key) {
            FWarnedKey = key;
            std::string text = "The colour proof is not shown: " + FError;
            TdtpDocument* doc = FParent ? FParent->Document() : nullptr;
            if (doc) doc->Warning(text);
            else std::fprintf(stderr, "warning: %s\n", text.c_str());
        }
    }
    // Ready means the grid has nodes; a failed or skipped build leaves it empty.
    return !FGrid.Empty();
}

TColor32 TdtpCMYKEffect::Proof(TColor32 c) { return TransformReady() ? FGrid.Map(c) : c; }

// The transform is built or checked here, before any rows are processed.
bool TdtpCMYKEffect::BeginRun(const TEffectRun& /*run*/) { return TransformReady(); }

// Only reads FGrid, which TransformReady prepared in BeginRun.
void TdtpCMYKEffect::ProcessRow(TColor32* pixels, int count, int, int, const TEffectRun&) const {
    FGrid.MapRow(pixels, count);
}

} // namespace orlenza
