#pragma once
// Module base: the foundation every other module stands on. It owns the
// geometry value types (points, rectangles, colours), numbers and their
// locale-independent text forms with the one rounding rule, the error type,
// Base64, byte streams, affine transforms, the multi-stream archive
// (TsdStorage), the XML value codec and the per-class property tables
// (property.h) that drive XML, undo texts and SetPropertyByName.
// May include: the C++ standard library and pugixml; no other module.
#include "base/base64.h"
#include "base/error.h"
#include "base/numbers.h"
#include "base/property.h"
#include "base/storage.h"
#include "base/streams.h"
#include "base/transform.h"
#include "base/types.h"
#include "base/xmlcodec.h"
