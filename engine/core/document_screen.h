#pragma once
// What the document needs of the view that shows it: where its millimetres
// are on the screen, repaints, the window's services for long operations
// (cursor, pending messages, calls after the current event, the clipboard,
// questions) and the interaction state the model respects. The editing
// module's TdtpViewState implements it over the window's IDocumentHost;
// tests implement a fake. A document without a screen works headless: the
// page is mapped from the origin at the document's screen resolution,
// nothing repaints and nobody is asked.
#include "base/types.h"

#include <cstdint>
#include <functional>
#include <string>

namespace orlenza {

class TdtpDocument;
class TdtpShape;

enum TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation };
enum TMsgDlgButtons : uint8_t { mbOK, mbYesNo, mbYesNoCancel, mbOKCancel };
enum TModalResult : uint8_t { mrNone, mrOk, mrCancel, mrYes, mrNo };

// Cursor identifiers shared by engine and window.
enum TdtpCursor : int {
    crDefault = 0,
    crCross = -3,
    crHourGlass = -11,
    crAppStart = -19,
};

class IDocumentScreen {
public:
    virtual ~IDocumentScreen() = default;

    // Document millimetres <-> pixels of the view.
    virtual TFloatPoint DocToScreen(TFloatPoint p) const = 0;
    virtual TFloatPoint ScreenToDoc(TFloatPoint p) const = 0;
    // Repaint a rectangle of the view (pixels); nullptr = all of it.
    virtual void InvalidateRect(const TRect* rect) = 0;

    // The window's services.
    virtual void SetCursor(int /*cursor*/) {}
    virtual void ProcessMessages() {}
    // Runs fn once the current event has finished.
    virtual void PostCall(std::function<void()> fn) = 0;
    virtual std::string ClipboardText() const { return {}; }
    virtual void SetClipboardText(const std::string& /*text*/) {}
    virtual TModalResult Ask(const std::string& /*text*/, TMsgDlgType /*type*/, TMsgDlgButtons /*buttons*/) {
        return mrNone;
    }
    virtual bool OpenPictureDialog(std::string& /*fileName*/, const std::string& /*filter*/) { return false; }

    // The interaction the model respects: the shape being edited in place
    // (none outside in-place editing), and whether a drag, an insert or an
    // edit is in progress (thumbnails wait for it).
    virtual TdtpShape* EditedShape() const { return nullptr; }
    virtual bool Interacting() const { return false; }

    // What the view follows.
    // In-place editing ends (a shape's Edit, a document command).
    virtual void CloseEditing(bool /*accept*/) {}
    // A shape or page is about to be freed or extracted.
    virtual void ShapeDestroying(TdtpShape* /*shape*/) {}
    // The current page switched, or its size or the view style changed.
    virtual void CurrentPageChanged() {}
    // Show the current page at its width (a new document) or whole.
    virtual void ZoomWidth() {}
    virtual void ZoomPage() {}
    // The document became read-only (true) or editable again.
    virtual void ReadOnlyChanged(bool /*readOnly*/) {}
    // The document dropped its pages (Clear, a failed load).
    virtual void DocumentCleared() {}
    // The document is being destroyed: forget it.
    virtual void DocumentDestroyed(TdtpDocument& /*doc*/) {}
};

} // namespace orlenza
