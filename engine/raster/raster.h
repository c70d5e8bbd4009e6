#pragma once
// Module raster: 32-bit ARGB pixels and what is done with them. It owns
// TBitmap32 and its byte-map sibling, pixel merging and blending, samplers
// and resamplers (the stretch filters), polygon filling and stroking, blurs,
// pixel converters and the worker pool that runs row loops. Kernels for one
// instruction set live in a file of their own.
// May include: base.
#include "raster/bitmap32.h"
#include "raster/blend.h"
#include "raster/polygon.h"
#include "raster/resample.h"
#include "raster/sampler.h"
#include "raster/workerpool.h"
