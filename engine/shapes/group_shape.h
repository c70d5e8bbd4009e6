#pragma once
// Groups and placeholders. A group is an ordinary effect shape whose only
// content is its children: the selected shapes of a page go into it
// (Group), after which they move, turn, take effects and are saved as one
// object (an effect on a group works on the picture of all its children);
// Ungroup puts them back on the page where they appeared. The document's
// Group and Ungroup commands (core/document_arrange.cpp) create, fill,
// empty and delete groups in one undo step.
//
// A placeholder is a small ready-made group, a white rectangle with the
// centred hint text, that a shape carries as its first child while it has
// no content of its own (TdtpShape::CreatePlaceholder, ShowPlaceholder).
#include "effects/effect_shape.h"

#include <memory>

namespace orlenza {

class TdtpGroupShape : public TdtpEffectShape {
public:
    const char* ClassName() const override { return "TdtpGroupShape"; }
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TdtpGroupShape>(); }

    bool IsGroup() const override { return true; }
    // Moves every selected shape of the document's current page (this one
    // excepted) into the group, keeping their stacking order, fits the group
    // to them and selects it. Nothing without a document.
    void Group() override;
    // Moves every child back onto the current page just above the group,
    // where it appeared (its origin and angle turned into page terms),
    // selectable and selected. The group stays, empty; what it carried
    // (effects, alpha, mirror) is not passed on. Nothing without a document.
    void Ungroup() override;
};

class TdtpPlaceHolder : public TdtpGroupShape {
public:
    // A white 40 x 30 mm rectangle and, when the text module provides it,
    // the hint text in a box 2 mm inside it; both auto-created, so Clear
    // keeps them and loading reuses them.
    TdtpPlaceHolder();

    const char* ClassName() const override { return "TdtpPlaceHolder"; }
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TdtpPlaceHolder>(); }
    bool IsPlaceholder() const override { return true; }
};

// The text child of a placeholder: a memo shape showing the hint ("Place
// image here", 12 points, centred both ways, not editable, no auto size).
// The text module registers the function that makes it; the placeholder
// sets its anchors, bounds and AutoCreated. Without one, a placeholder is
// only its rectangle.
using TPlaceholderTextFactory = std::unique_ptr<TdtpShape> (*)();
void SetPlaceholderTextFactory(TPlaceholderTextFactory factory);
TPlaceholderTextFactory PlaceholderTextFactory();

// Registers TdtpGroupShape and TdtpPlaceHolder.
void RegisterGroupShapeClasses();

} // namespace orlenza
