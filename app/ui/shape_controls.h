#pragma once
// The controls each shape frame adds below the geometry, by frame class:
// texts (font, size, colour, style, alignment, outline, spacing and the
// class's own: text, auto size, word wrap, line height, month and year
// texts, curve, waves), polygons (fill, outline, aspect), lines and their
// arrows, rounded corners, stars, photos (aspect, mirror, flip, a quarter
// turn, transparent colour) and metafiles. Every control reads the first
// target of its class and writes every target of that class in one undo
// step; the frame (property_frames.h) supplies that pattern.
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QFormLayout;
class QLabel;
class QSlider;
class QVBoxLayout;
class QWidget;

namespace orlenza {

struct TFrameContext;

struct TShapeControls {
    QWidget* Frame = nullptr;
    TFrameContext* Context = nullptr;
    QVBoxLayout* Layout = nullptr;
    // Runs when the frame refills its controls.
    std::function<void(std::function<void()>)> AddUpdater;
    // True while the frame fills its controls (changes then apply nothing).
    std::function<bool()> Updating;
    // Runs a change (fn writes the shapes in one undo step) and refills.
    std::function<void(const std::function<void()>&)> Apply;
    // Keeps an object alive as long as the frame's controls.
    std::function<void(std::shared_ptr<void>)> Keep;
    // A track bar whose drag is one undo step.
    std::function<QSlider*(QFormLayout*, const char*, const QString&, int, int, std::function<double()>,
                           std::function<void(double)>, QLabel*)>
        Slider;
};

// Adds the controls of a frame class ("TfrPolygonShape", "TfrTextShape", ...).
void BuildShapeControls(const std::string& frameClass, TShapeControls& controls);

} // namespace orlenza
