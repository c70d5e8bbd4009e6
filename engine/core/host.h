#pragma once
// What the document needs of the window that shows it. The Qt document view
// implements it; tests implement a fake. A document without host works
// headless (client size 0, no repaint, no questions).
#include "base/types.h"

#include <functional>
#include <string>

namespace orlenza {

enum TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation };
enum TMsgDlgButtons : uint8_t { mbOK, mbYesNo, mbYesNoCancel, mbOKCancel };
enum TModalResult : uint8_t { mrNone, mrOk, mrCancel, mrYes, mrNo };

// Cursor identifiers shared by engine and view.
enum TdtpCursor : int {
    crDefault = 0,
    crCross = -3,
    crHourGlass = -11,
    crAppStart = -19,
};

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
