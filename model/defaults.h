// The factory defaults of the 26 stored values.
#pragma once

#include "model/parameters.h"

namespace vantrel {

// The default tires; ApplyEasyGrip and ApplyEasySlipAngle scale by them.
inline constexpr double kDefaultFrontLatGrip = 1990;
inline constexpr double kDefaultRearLatGrip = 1983.6191;
inline constexpr double kDefaultFrontLongGrip = -1862.9691;
inline constexpr double kDefaultRearLongGrip = -1824.6849;
inline constexpr double kDefaultFrontSlipAngle = -4.22;
inline constexpr double kDefaultRearSlipAngle = -4;

// The default final drive at the default Max RPM; OptimizeFinalDrive keeps
// the ratio between them.
inline constexpr double kDefaultMaxRpm = 16600;
inline constexpr double kDefaultFinalDrive = 5.848739496;

// Stores the factory value into every stored field; the derived fields are
// left for RefreshDerived.
void storeFactoryDefaults(Records records);

} // namespace vantrel
