/*
 * Fills the caller's three records with the factory value of each stored field. Records is passed
 * by value, but its members refer to the caller's records, so the assignments reach them. Derived
 * fields keep whatever they held before the call.
 */
#include "model/defaults.h"

namespace vantrel {

void storeFactoryDefaults(Records r) {
    ChassisRecord& c = r.chassis;
    c.m_downforceCoef = 44369;
    c.m_downforceDragRatio = 2.155;
    c.m_mass = 605;
    c.m_mechanicalGrip = -524288;
    c.m_inertiaX = 600;
    c.m_inertiaY = 650;
    c.m_inertiaZ = 100;
    c.m_frontTrack = 1465;
    c.m_rearTrack = 1410;
    c.m_brakingForce = 5632;
    // The two weights are percentages and make a whole, 46 + 54 = 100, so change them together.
    c.m_frontWeight = 46;
    c.m_rearWeight = 54;
    c.m_wheelbase = 2960;
    c.m_cogHeight = 255;

    DrivetrainRecord& d = r.drivetrain;
    d.m_humanRacePower = 800;
    d.m_humanQualyPower = 800;
    d.m_upshiftPenalty = 2560;
    d.m_flywheelInertia = 0.05;
    d.m_finalDrive = kDefaultFinalDrive;
    d.m_maxRpm = kDefaultMaxRpm;

    TireRecord& t = r.tires;
    t.m_frontLatGrip = kDefaultFrontLatGrip;
    t.m_frontLongGrip = kDefaultFrontLongGrip;
    t.m_frontSlipAngle = kDefaultFrontSlipAngle;
    t.m_rearLatGrip = kDefaultRearLatGrip;
    t.m_rearLongGrip = kDefaultRearLongGrip;
    t.m_rearSlipAngle = kDefaultRearSlipAngle;
}

} // namespace vantrel
