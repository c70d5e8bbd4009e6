#pragma once
// The unit in which the property editors show lengths: millimetres per unit,
// decimals shown and the step of the spin boxes. Choosing a unit also sets
// the document's ruler units.
#include "core/document.h"

namespace orlenza {

enum TDisplayUnit : uint8_t { duCentimetres, duMillimetres, duInches };

struct TDisplayUnits {
    TDisplayUnit Unit = duMillimetres;
    double Factor = 1;     // millimetres per unit
    int Decimals = 2;      // decimals shown
    double Increment = 1;  // spin step in units
    double Large = 36000;  // 36000 x factor: the editors' range
};

TDisplayUnits DisplayUnitsFor(TDisplayUnit unit);
TRulerUnits RulerUnitsFor(TDisplayUnit unit);
// The unit chosen at start from the "CMorINCH" setting: inches when set, else centimetres.
TDisplayUnit StartDisplayUnit(bool cmOrInch);

// Millimetres to display units and back.
inline double ToDisplay(const TDisplayUnits& u, double mm) { return mm / u.Factor; }
inline double FromDisplay(const TDisplayUnits& u, double v) { return v * u.Factor; }

} // namespace orlenza
