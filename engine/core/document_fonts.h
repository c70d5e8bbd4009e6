#pragma once
// The document's font manager as the core sees it. The manager itself lives
// in the text module (above the core); the document owns one from its
// creation to its end (it outlives the pages, whose text shapes hold
// references to its fonts), empties it when the document is cleared, and
// hands it the "Fonts.dat" stream when a document with embedded fonts is
// opened or saved. The text module registers the factory at start-up.
#include <memory>
#include <string>

namespace orlenza {

class TdtpDocumentFonts {
public:
    virtual ~TdtpDocumentFonts() = default;
    // The document dropped its pages: every font goes.
    virtual void ClearFonts() = 0;
    // Reads a "Fonts.dat" stream (untrusted bytes); raises on a bad stream
    // and then keeps what it had.
    virtual void LoadFontsFrom(const std::string& bytes) = 0;
    // The "Fonts.dat" form of the fonts in use.
    virtual std::string SaveFonts() = 0;
};

using TdtpDocumentFontsFactory = std::unique_ptr<TdtpDocumentFonts> (*)();
// Sets the factory every new document calls (nullptr: documents without
// font manager, until a module attaches one).
void SetDocumentFontsFactory(TdtpDocumentFontsFactory factory);
TdtpDocumentFontsFactory DocumentFontsFactory();

} // namespace orlenza
