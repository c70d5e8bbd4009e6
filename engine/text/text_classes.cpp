// The text module's part of the engine's start-up.
#include "text/text.h"

#include <mutex>

namespace orlenza {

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
    });
}

} // namespace orlenza
