#pragma once
// Module images: pictures as files and as resources. It owns the raster file
// formats and their codecs, the HCK codec, the format registry, inline bitmap
// blocks, and the resource store with its background thread. The store meets
// the document only through TdtpResourceContext (core implements it).
// May include: base, raster.
#include "images/image_codecs.h"
#include "images/raster_formats.h"
#include "images/resource.h"
