#include "core/catalogue_search.h"

#include "core/library_text.h"

#include <algorithm>

namespace orlenza {

TTagMatcher::TTagMatcher(const std::string& tags) {
    std::vector<std::string> words = SplitTags(tags);
    FAll = words.empty() || words.front() == "*";
    for (const std::string& w : words) FTags.push_back(QString::fromUtf8(w.data(), qsizetype(w.size())).toCaseFolded());
}

bool TTagMatcher::Matches(const std::string& keywords, const std::string& fileName) const {
    if (FAll) return true;
    const QString k = QString::fromUtf8(keywords.data(), qsizetype(keywords.size())).toCaseFolded();
    const QString n = QString::fromUtf8(fileName.data(), qsizetype(fileName.size())).toCaseFolded();
    for (const QString& t : FTags)
        if (!k.contains(t) && !n.contains(t)) return false;
    return true;
}

std::vector<TFileRecord> SearchCatalogue(TCatalogueScanner& scanner, const std::string& folder,
                                         const TTagMatcher& matcher, bool recursive) {
    std::vector<std::string> folders;
    if (recursive) folders = FoldersWithKnownFiles(folder, true, &scanner.StopFlag());
    else folders.push_back(FolderKey(folder));
    std::vector<TFileRecord> hits;
    std::vector<TFileRecord> current;
    for (const std::string& f : folders) {
        if (scanner.Stopped()) break;
        current.clear();
        scanner.CheckFolder(f, &current);
        std::sort(current.begin(), current.end(),
                  [](const TFileRecord& a, const TFileRecord& b) { return a.Path < b.Path; });
        for (TFileRecord& r : current) {
            const size_t slash = r.Path.rfind('/');
            const std::string name = slash == std::string::npos ? r.Path : r.Path.substr(slash + 1);
            if (matcher.Matches(r.Keywords, name)) hits.push_back(std::move(r));
        }
    }
    return hits;
}

} // namespace orlenza
