// TdtpDocument: the undo and redo lists, grouping, merging, the size cap and replay.
#include "core/document.h"

#include "base/error.h"

namespace orlenza {

void TdtpDocument::SetUndoEnabled(bool v) {
    FUndoEnabled = v;
    if (!v) UndoClear();
}

void TdtpDocument::UndoClear() {
    FUndos.clear();
    FRedos.clear();
    FUndoSize = 0;
}

void TdtpDocument::UndoAdd(std::unique_ptr<TdtpCommand> cmd) {
    if (!cmd || !UndoEnabled()) return;
    if (FUndoNestCount > 0) {
        if (FUndoNestAdditions > 0) cmd->SetIncludePrev(true);
    }
    // Merging joins a run of new changes; the inverse commands a redo records
    // are steps of history and are never merged.
    // Property steps of effects (their Prop names the effect's index) merge
    // the same way as those of shapes.
    if (!FIsRedoing && FRedos.empty() && !FUndos.empty() &&
        (cmd->Command() == cmdSetProp || cmd->Command() == cmdEffectSetProp)) {
        const TdtpCommand& last = *FUndos.back();
        if (last.Command() == cmd->Command() && last.Ref() == cmd->Ref() && last.Prop() == cmd->Prop() &&
            (last.Value() == cmd->Value() || FNoRepeatedPropertyChange))
            return; // the older value already restores the state
    }
    FNoRepeatedPropertyChange = false;
    if (FUndoNestCount > 0) ++FUndoNestAdditions;
    if (!FIsRedoing) FRedos.clear();
    FUndoSize += cmd->Size();
    FUndos.push_back(std::move(cmd));
    // Trim whole groups from the oldest end, never the newest group.
    while (FUndoSize >= kUndoSizeLimit && !FUndos.empty()) {
        size_t end = 1;
        while (end < FUndos.size() && FUndos[end]->IncludePrev()) ++end;
        if (end >= FUndos.size()) break;
        for (size_t i = 0; i < end; ++i) FUndoSize -= FUndos[i]->Size();
        FUndos.erase(FUndos.begin(), FUndos.begin() + std::ptrdiff_t(end));
    }
}

void TdtpDocument::RedoAdd(std::unique_ptr<TdtpCommand> cmd) {
    if (!cmd || !RedoRecording()) return;
    if (FUndoNestCount > 0) {
        if (FUndoNestAdditions > 0) cmd->SetIncludePrev(true);
        ++FUndoNestAdditions;
    }
    FRedos.push_back(std::move(cmd));
}

bool TdtpDocument::PerformCommand(const TdtpCommand& cmd) {
    if (cmd.Command() == cmdPageMove || cmd.Command() == cmdPageDelete || cmd.Command() == cmdPageInsert)
        return PerformPageCommand(cmd);
    if (cmd.Ref() == 0) return false;
    if (TdtpPage* p = CurrentPage())
        for (size_t i = 0; i < p->ShapeList().size(); ++i)
            if (p->ShapeList()[i]->PerformCommand(cmd)) return true;
    for (size_t i = 0; i < FPages.size(); ++i)
        if (FPages[i]->PerformCommand(cmd)) return true;
    return false;
}

void TdtpDocument::Undo() {
    CheckNotWorking();
    if (!UndoEnabled() || FUndos.empty()) return;
    DisableUndo();
    FRedoEnabled = true;
    BeginUndo();
    try {
        while (!FUndos.empty()) {
            std::unique_ptr<TdtpCommand> c = std::move(FUndos.back());
            FUndos.pop_back();
            FUndoSize -= c->Size();
            PerformCommand(*c);
            if (!c->IncludePrev()) break;
        }
    } catch (...) {
        EndUndo();
        FRedoEnabled = false;
        EnableUndo();
        throw;
    }
    EndUndo();
    FRedoEnabled = false;
    EnableUndo();
}

void TdtpDocument::Redo() {
    CheckNotWorking();
    if (!UndoEnabled() || FRedos.empty()) return;
    FIsRedoing = true;
    BeginUndo();
    try {
        while (!FRedos.empty()) {
            std::unique_ptr<TdtpCommand> c = std::move(FRedos.back());
            FRedos.pop_back();
            PerformCommand(*c);
            if (!c->IncludePrev()) break;
        }
    } catch (...) {
        EndUndo();
        FIsRedoing = false;
        throw;
    }
    EndUndo();
    FIsRedoing = false;
}

} // namespace orlenza
