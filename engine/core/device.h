#pragma once
// The target description handed to every paint call: what kind of device is
// served, at which resolutions, and how caches are mapped onto it.
#include <cstdint>

#include "core/types.h"

namespace orlenza {

using TColor32 = uint32_t; // $AARRGGBB (see raster/bitmap32.h)

enum TDeviceType : uint8_t { dtScreen, dtPrinter, dtTransparent };

// Resampling filter used when caches and images are mapped onto a target;
// the same order as the raster module's TStretchFilter.
enum TdtpStretchFilter : uint8_t {
    dtpsfNearest,
    dtpsfDraft,
    dtpsfLinear,
    dtpsfCosine,
    dtpsfSpline,
    dtpsfLanczos,
    dtpsfMitchell,
};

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
