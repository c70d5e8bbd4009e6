#pragma once
// The target description handed to every paint call: what kind of device is
// served, at which resolutions, and how caches are mapped onto it.
#include <cstdint>

#include "base/types.h"
#include "raster/bitmap32.h"

namespace orlenza {

enum TDeviceType : uint8_t { dtScreen, dtPrinter, dtTransparent };

// The resampling filter used when caches and images are mapped onto a target:
// the raster module's TStretchFilter under the name and value names the
// document uses (same values, same order; "StretchFilter" in files).
using TdtpStretchFilter = TStretchFilter;
constexpr TdtpStretchFilter dtpsfNearest = sfNearest;
constexpr TdtpStretchFilter dtpsfDraft = sfDraft;
constexpr TdtpStretchFilter dtpsfLinear = sfLinear;
constexpr TdtpStretchFilter dtpsfCosine = sfCosine;
constexpr TdtpStretchFilter dtpsfSpline = sfSpline;
constexpr TdtpStretchFilter dtpsfLanczos = sfLanczos;
constexpr TdtpStretchFilter dtpsfMitchell = sfMitchell;

struct TDeviceContext {
    TDeviceType DeviceType = dtScreen;
    TColor32 Background = 0;
    float ActualDpm = 0; // resolution of the target (pixels per mm)
    float CacheDpm = 0;  // resolution at which caches are built
    TdtpStretchFilter Quality = dtpsfLinear;
    bool DropCacheAfterRender = false;
    // A cache built for another base resolution is rebuilt; without it any
    // valid cache is reused (previews that may look coarser).
    bool ForceResolution = false;
};

} // namespace orlenza
