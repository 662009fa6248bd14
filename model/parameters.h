// The parameter set: three records, one per editing page. Every member is a
// plain public value that starts at zero; the editor's page classes derive
// from these records, so there is no other copy of the set.
#pragma once

#include <cstdint>

namespace vantrel {

struct ChassisRecord {
    std::int32_t m_downforceCoef = 0;
    double m_downforceDragRatio = 0;
    double m_mass = 0;
    std::int32_t m_mechanicalGrip = 0;
    double m_inertiaX = 0;
    double m_inertiaY = 0;
    double m_inertiaZ = 0;
    double m_frontTrack = 0;
    double m_rearTrack = 0;
    double m_brakingForce = 0;
    double m_frontWeight = 0;
    double m_rearWeight = 0;
    double m_wheelbase = 0;
    double m_cogHeight = 0;
};

struct DrivetrainRecord {
    std::int32_t m_humanRacePower = 0;
    std::int32_t m_humanQualyPower = 0;
    std::int32_t m_upshiftPenalty = 0;
    double m_flywheelInertia = 0;
    double m_actualQualyPower = 0;
    double m_finalDrive = 0;
    double m_maxRpm = 0;
    double m_actualRacePower = 0;
    std::int32_t m_maxQualyTorque = 0;
    std::int32_t m_maxRaceTorque = 0;
};

struct TireRecord {
    double m_frontLatGrip = 0;
    double m_frontLongGrip = 0;
    double m_frontSlipAngle = 0;
    double m_rearLatGrip = 0;
    double m_rearLongGrip = 0;
    double m_rearSlipAngle = 0;
    double m_easySlipAngle = 0;
    double m_easyGrip = 0;
};

// The three records of one parameter set, wherever they live (the editor's
// pages, or a ParameterSet of the command line and the tests).
struct ConstRecords {
    const ChassisRecord& chassis;
    const DrivetrainRecord& drivetrain;
    const TireRecord& tires;
};

struct Records {
    ChassisRecord& chassis;
    DrivetrainRecord& drivetrain;
    TireRecord& tires;

    operator ConstRecords() const { return {chassis, drivetrain, tires}; }
};

// A free-standing parameter set.
struct ParameterSet {
    ChassisRecord chassis;
    DrivetrainRecord drivetrain;
    TireRecord tires;

    Records records() { return {chassis, drivetrain, tires}; }
    ConstRecords records() const { return {chassis, drivetrain, tires}; }
};

} // namespace vantrel
