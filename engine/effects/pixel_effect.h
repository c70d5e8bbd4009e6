#pragma once
// TdtpPixelEffect: the base of effects that change visible pixels in place,
// each pixel on its own (colour changes, colour keys). The base owns the
// pixel loop: it clips the work to the area that can change (the run's
// content: pixels outside it are transparent, and pixel effects leave
// transparent pixels alone), hands the rows to the worker pool, and keeps a
// scratch row per thread for effects that need one. A derived class says what
// happens to one span of a row; per-run tables are built in BeginRun.
//
//   class TdtpInvertEffect : public TdtpPixelEffect {
//       ...
//   protected:
//       void ProcessRow(TColor32* p, int count, int, int, const TEffectRun&) const override {
//           for (int i = 0; i < count; ++i) if (p[i] >> 24) p[i] ^= 0x00FFFFFF;
//       }
//   };
#include "effects/effect.h"

namespace orlenza {

class TdtpPixelEffect : public TdtpEffect {
public:
    void Apply(TEffectRun& run) final;
    // Pixels that were transparent stay so: the content does not grow.
    bool MaintainsContent() const override { return true; }

protected:
    // Once per run on the calling thread, before any row; false skips the run.
    virtual bool BeginRun(const TEffectRun& /*run*/) { return true; }
    // The span of count pixels of row y starting at column x. Runs on worker
    // threads, several rows at once: it may touch only that span and state
    // that is read-only during the run.
    virtual void ProcessRow(TColor32* pixels, int count, int x, int y, const TEffectRun& run) const = 0;
    // The area the effect may change; by default the run's content.
    virtual TRect ChangeArea(const TEffectRun& run) const { return run.Content; }
    // A scratch buffer of at least count pixels for the calling thread,
    // reused from row to row and run to run; its contents are undefined.
    static TColor32* ScratchRow(int count);
};

} // namespace orlenza
