#pragma once
// Helpers of the vector shape tests: the classes registered, painting a
// shape into a bitmap at a chosen scale, XML texts of shapes.
#include "core/document.h"
#include "effects/effect_registry.h"
#include "raster/bitmap32.h"
#include "shapes/shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace orlenza::test {

inline void RegisterShapes() {
    RegisterCoreShapeClasses();
    RegisterEffectClasses();
    RegisterGroupShapeClasses();
    RegisterPolygonShapeClasses();
    RegisterLineShapeClasses();
    RegisterFreehandShapeClasses();
    RegisterBitmapShapeClasses();
}

// The shape painted at dpm pixels per millimetre into a transparent bitmap
// covering its rectangle plus margin millimetres on every side.
inline TBitmap32 Paint(TdtpShape& s, float dpm, float margin = 0) {
    int w = int(std::ceil((s.DocWidth() + 2 * margin) * dpm)), h = int(std::ceil((s.DocHeight() + 2 * margin) * dpm));
    TBitmap32 b(w, h);
    TDeviceContext dc;
    dc.DeviceType = dtTransparent;
    dc.ActualDpm = dc.CacheDpm = dpm;
    dc.ForceResolution = true;
    s.Render(b, TFloatRect(-margin, -margin, float(w) / dpm - margin, float(h) / dpm - margin), true, dc);
    return b;
}

inline std::string XmlOf(const TdtpShape& s) {
    pugi::xml_document doc;
    auto root = XmlNewDocument(doc, "shape");
    s.SaveToXml(root);
    return XmlToString(doc);
}

// A fresh shape of the stored class loaded from the XML text.
inline std::unique_ptr<TdtpShape> FromXml(const std::string& xml) {
    pugi::xml_document doc;
    XmlFromString(doc, xml);
    auto root = doc.document_element();
    return TdtpShape::CreateFromXml(ReadString(root, "ClassName", ""), root);
}

inline uint8_t Alpha(TColor32 c) { return uint8_t(c >> 24); }

} // namespace orlenza::test
