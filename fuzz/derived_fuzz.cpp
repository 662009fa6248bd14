// Every derived-value computation on arbitrary doubles and int32 values,
// NaN, infinities and extremes included. The sanitizers of this build turn
// any undefined behaviour (above all an out-of-range float-to-int
// conversion) into a crash; the checks add what the results must satisfy
// for every input.
#include "fuzz/fuzz_support.h"
#include "model/derived.h"

#include <cmath>

namespace {

using namespace vantrel;
using test::Int32Limits;

// Truncation toward zero, saturated at the int32 bounds; NaN gives 0.
void checkTruncation(double value) {
    const std::int32_t truncated = truncToInt32(value);
    if (std::isnan(value)) {
        FUZZ_CHECK(truncated == 0);
    } else if (std::trunc(value) >= static_cast<double>(Int32Limits::max())) {
        FUZZ_CHECK(truncated == Int32Limits::max());
    } else if (std::trunc(value) <= static_cast<double>(Int32Limits::min())) {
        FUZZ_CHECK(truncated == Int32Limits::min());
    } else {
        FUZZ_CHECK(static_cast<double>(truncated) == std::trunc(value));
    }
}

void checkSlider(int position) {
    FUZZ_CHECK(position >= kWeightSliderMin && position <= kWeightSliderMax);
}

void runPageOperations(ParameterSet set, int sliderPosition) {
    recalcFromHumanPowerInRecord(set.drivetrain);
    recalcFromActualPowerInRecord(set.drivetrain);
    optimizeFinalDriveInRecord(set.drivetrain);
    applyFrontWeightInRecord(set.chassis);
    checkSlider(sliderPositionForRearWeight(set.chassis.m_rearWeight));
    applyRearWeightInRecord(set.chassis);
    applySliderWeightInRecord(set.chassis, sliderPosition);
    syncEasyGripInRecord(set.tires);
    syncEasySlipAngleInRecord(set.tires);
    applyEasyGripInRecord(set.tires);
    applyEasySlipAngleInRecord(set.tires);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const double number = input.takeDouble();
    const double maxRpm = input.takeDouble();
    const std::int32_t humanPower = input.takeInt32();

    checkTruncation(number);
    checkSlider(sliderPositionForRearWeight(number));
    static_cast<void>(powerRegime(maxRpm));
    static_cast<void>(torqueOfHumanPower(humanPower));
    static_cast<void>(actualFromHumanPower(humanPower, maxRpm));
    static_cast<void>(humanFromActualPower(number, maxRpm));
    static_cast<void>(optimizedFinalDrive(maxRpm));

    ParameterSet set = input.takeParameterSet();
    const int sliderPosition = input.takeByte() % (kWeightSliderMax + 1);
    runPageOperations(set, sliderPosition);
    checkSlider(refreshDerivedInRecords(set.records()));
    return 0;
}
