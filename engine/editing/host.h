#pragma once
// What the view state needs of the window that shows a document. The Qt
// document view implements it; tests implement a fake. Only the editing
// module talks to it: the document reaches the window through its view state
// (IDocumentScreen). A view state without host works headless (client size
// 0, no repaint, no questions).
#include "base/types.h"
#include "core/document_screen.h"

#include <functional>
#include <string>

namespace orlenza {

class IDocumentHost {
public:
    virtual ~IDocumentHost() = default;
    // Size of the client area in pixels (without scroll bars).
    virtual TPoint ClientSize() const = 0;
    // The scroll extent or position changed: update the scroll bars.
    virtual void ScrollStateChanged() {}
    // Repaint a rectangle of the client area; nullptr = all of it.
    virtual void InvalidateRect(const TRect* rect) = 0;
    virtual void SetCursor(int /*cursor*/) {}
    // Let pending window messages run (long loops on the interface thread).
    virtual void ProcessMessages() {}
    // Run fn once the current event has finished.
    virtual void PostCall(std::function<void()> fn) = 0;
    // Repeating timers; returns an id for StopTimer.
    virtual int StartTimer(int intervalMs, std::function<void()> fn) = 0;
    virtual void StopTimer(int id) = 0;
    // Plain-text clipboard.
    virtual std::string ClipboardText() const { return {}; }
    virtual void SetClipboardText(const std::string& /*text*/) {}
    // Questions to the user.
    virtual TModalResult Ask(const std::string& /*text*/, TMsgDlgType /*type*/, TMsgDlgButtons /*buttons*/) {
        return mrNone;
    }
    // Lets the user pick a picture file; false when cancelled.
    virtual bool OpenPictureDialog(std::string& /*fileName*/, const std::string& /*filter*/) { return false; }
};

} // namespace orlenza
