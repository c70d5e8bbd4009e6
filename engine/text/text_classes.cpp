// The text module's part of the engine's start-up.
#include "text/text.h"

#include <memory>
#include <mutex>
#include <string>

#include "shapes/group_shape.h"

namespace orlenza {

namespace {

std::mutex gHintLock;
std::u16string gHint = u"Place image here";

// The hint of a placeholder: a centred 12-point memo that the user cannot
// edit and that keeps its size (the placeholder sizes it with itself).
std::unique_ptr<TdtpShape> MakePlaceholderText() {
    auto memo = std::make_unique<TdtpMemoShape>();
    memo->SetAutoSize(false);
    memo->SetFontHeightPts(12);
    memo->SetAlignment(taCenter);
    memo->SetVertAlign(alMiddle);
    memo->SetAllowEdit(false);
    std::u16string hint;
    {
        std::lock_guard<std::mutex> g(gHintLock);
        hint = gHint;
    }
    memo->SetText(hint);
    return memo;
}

} // namespace

void SetPlaceholderHint(const std::u16string& text) {
    std::lock_guard<std::mutex> g(gHintLock);
    gHint = text;
}

std::u16string PlaceholderHint() {
    std::lock_guard<std::mutex> g(gHintLock);
    return gHint;
}

void RegisterTextClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterDocumentFontManager();
        RegisterShapeClass("TdtpTextShape", &MakeShape<TdtpTextShape>);
        RegisterShapeClass("TdtpMemoShape", &MakeShape<TdtpMemoShape>);
        RegisterShapeClass("TdtpPolygonText", &MakeShape<TdtpPolygonText>);
        RegisterShapeClass("TdtpPolygonMemo", &MakeShape<TdtpPolygonMemo>);
        RegisterShapeClass("TdtpTransFormText", &MakeShape<TdtpTransFormText>);
        RegisterShapeClass("TdtpCurvedText", &MakeShape<TdtpCurvedText>);
        RegisterShapeClass("TdtpWavyText", &MakeShape<TdtpWavyText>);
        RegisterShapeClass("TdtpProjectiveText", &MakeShape<TdtpProjectiveText>);
        SetPlaceholderTextFactory(&MakePlaceholderText);
    });
}

} // namespace orlenza
