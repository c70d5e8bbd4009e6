// The text module's part of the engine's start-up.
#include "text/text.h"

namespace orlenza {

void RegisterTextClasses() { RegisterDocumentFontManager(); }

} // namespace orlenza
