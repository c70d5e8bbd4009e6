/*
 * Maps a length unit to its millimetres per unit, shown decimals and spin step, and to the
 * matching ruler unit. The editors' range is 36000 times the factor: 360000 for centimetres.
 */
#include "core/display_units.h"

namespace orlenza {

TDisplayUnits DisplayUnitsFor(TDisplayUnit unit) {
    TDisplayUnits u;
    u.Unit = unit;
    switch (unit) {
    case duCentimetres: u.Factor = 10; u.Decimals = 2; u.Increment = 0.1; break;
    case duMillimetres: u.Factor = 1; u.Decimals = 2; u.Increment = 1; break;
    case duInches: u.Factor = 25.4; u.Decimals = 3; u.Increment = 0.025; break;
    }
    u.Large = 36000 * u.Factor;
    return u;
}

TRulerUnits RulerUnitsFor(TDisplayUnit unit) {
    switch (unit) {
    case duCentimetres: return ruCenti;
    case duInches: return ruInch;
    // Millimetres, and any other value, use millimetre rulers.
    case duMillimetres: break;
    }
    return ruMilli;
}

TDisplayUnit StartDisplayUnit(bool cmOrInch) { return cmOrInch ? duInches : duCentimetres; }

} // namespace orlenza
