#pragma once
// Where a resource's encoded data is kept when the document is saved. Shared
// by the shape base (which asks resource-bearing shapes for it) and the
// resource store.
#include <cstdint>

namespace orlenza {

enum TdtpResourceStorage : uint8_t { rsNone, rsExternal, rsArchive, rsEmbedded };

} // namespace orlenza
