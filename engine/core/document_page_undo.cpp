// TdtpDocument: pages in the undo lists (moved, copied, deleted and
// re-inserted), and shapes carried from the current page onto another.
//
// A page command is performed by the document itself and records its
// inverse like every other command: into the undo list while a change or a
// redo runs, into the redo list while an undo runs. A deleted page travels
// in its binary form together with the session references of its whole
// subtree, so that the commands recorded for its shapes find them again
// after it was re-inserted.
#include "base/error.h"
#include "base/numbers.h"
#include "core/document.h"

#include <optional>
#include <sstream>

namespace orlenza {

namespace {

void CollectTree(TdtpShape* s, std::vector<TdtpShape*>& out) {
    out.push_back(s);
    for (auto& c : s->ShapeList()) CollectTree(c.get(), out);
}

std::optional<int> IndexOf(const std::string& text) {
    auto v = ParseInt(text);
    if (!v || *v < 0 || *v > kMaxPageCount) return std::nullopt;
    return int(*v);
}

// Recording off while a page is taken out or put back: the page command
// stands for everything that happens to its shapes meanwhile.
class TRecordingPause {
public:
    explicit TRecordingPause(TdtpDocument& d) : d_(d) { d_.PauseRecording(); }
    ~TRecordingPause() { d_.ResumeRecording(); }
    TRecordingPause(const TRecordingPause&) = delete;
    TRecordingPause& operator=(const TRecordingPause&) = delete;

private:
    TdtpDocument& d_;
};

} // namespace

void TdtpDocument::RecordPageCommand(std::unique_ptr<TdtpCommand> cmd) {
    if (UndoEnabled()) UndoAdd(std::move(cmd));
    else if (RedoRecording()) RedoAdd(std::move(cmd));
}

void TdtpDocument::RecordPageInsert(int index) {
    TdtpPage* page = Pages(index);
    if (!page || !(UndoEnabled() || RedoRecording())) return;
    page->LoadPageAsNeeded();
    std::vector<TdtpShape*> tree;
    CollectTree(page, tree);
    std::ostringstream refs;
    for (size_t i = 0; i < tree.size(); ++i) refs << (i ? " " : "") << tree[i]->SessionRef();
    RecordPageCommand(std::make_unique<TdtpCommand>(cmdPageInsert, 0, std::to_string(index), refs.str(),
                                                    page->AsBinaryString()));
}

bool TdtpDocument::PerformPageCommand(const TdtpCommand& cmd) {
    switch (cmd.Command()) {
    case cmdPageMove: {
        auto from = IndexOf(cmd.Prop()), to = IndexOf(cmd.Value());
        if (!from || !to || !Pages(*from)) return true;
        PageMove(*from, *to);
        return true;
    }
    case cmdPageDelete: {
        auto at = IndexOf(cmd.Value());
        // The last page stays: a document always shows one.
        if (!at || !Pages(*at) || PageCount() < 2) return true;
        ClearSelection();
        RecordPageInsert(*at);
        TRecordingPause pause(*this);
        PageDelete(*at);
        return true;
    }
    case cmdPageInsert: {
        auto at = IndexOf(cmd.Prop());
        if (!at || *at > PageCount() || PageCount() >= kMaxPageCount) return true;
        auto page = std::make_unique<TdtpPage>();
        TdtpPage* p = page.get();
        {
            TRecordingPause pause(*this);
            // The page is in the document while its content loads, so that
            // its resources go into this document's archive.
            PageInsert(*at, std::move(page));
            try {
                p->SetAsBinaryString(cmd.Stream());
            } catch (...) {
                PageDelete(PageIndexOf(p));
                throw;
            }
        }
        std::vector<TdtpShape*> tree;
        CollectTree(p, tree);
        std::istringstream refs(cmd.Value());
        std::vector<int> saved;
        for (int r; refs >> r;) saved.push_back(r);
        if (saved.size() == tree.size())
            for (size_t i = 0; i < tree.size(); ++i) tree[i]->SetSessionRef(saved[i]);
        SetCurrentPageIndex(*at);
        RecordPageCommand(std::make_unique<TdtpCommand>(cmdPageDelete, 0, "", std::to_string(*at)));
        return true;
    }
    default:
        return false;
    }
}

int TdtpDocument::TransferSelectionToPage(int pageIndex, bool copy) {
    CheckNotWorking();
    TdtpPage* from = CurrentPage();
    TdtpPage* to = Pages(pageIndex);
    if (!from || !to || from == to || !HasSelection()) return 0;
    const std::string text = SelectionToXml();
    if (text.empty()) return 0;
    TUndoGroup group(*this);
    if (!copy) DeleteSelectedShapes();
    SetCurrentPageIndex(pageIndex);
    // Through the same checks as a paste: the shapes arrive with resources
    // of their own.
    return PasteXml(text);
}

} // namespace orlenza
