#pragma once
// Keyword search of the library: the tags of the search box against the
// keywords and the file name of each file.
//
// Tags are split at blanks, '+', ',' and ';'. A file matches when every tag
// occurs, without regard to case (Unicode simple case folding), in its
// keywords or in its file name; "*" as the first tag, or no tag at all,
// matches every file.
#include "core/catalogue_scanner.h"

#include <QString>

#include <string>
#include <vector>

namespace orlenza {

class TTagMatcher {
public:
    explicit TTagMatcher(const std::string& tags);
    bool MatchesEverything() const { return FAll; }
    bool Matches(const std::string& keywords, const std::string& fileName) const;

private:
    std::vector<QString> FTags;        // case-folded
    std::vector<std::string> FAscii;   // the same in lower case when every tag is ASCII
    bool FAsciiTags = false;
    bool FAll = false;
};

// Searches a folder (and, when recursive, every folder below it that holds
// known files), bringing their records up to date on the way (nothing is
// written in shared mode). The hits are in folder order, then file-name
// order. The scanner's stop flag ends the search early.
std::vector<TFileRecord> SearchCatalogue(TCatalogueScanner& scanner, const std::string& folder,
                                         const TTagMatcher& matcher, bool recursive);

} // namespace orlenza
