// Values taken into a set as the editor takes them, and the checks that
// refuse the set before it is written.
#pragma once

#include "packfile/storedvalues.h"

#include <QString>

namespace vantrel::cli {

// "Max RPM (maxRpm) is 25000, outside its range 0 to 20000"; a note, when
// given, follows the value in brackets.
QString refusedValueText(const FieldInfo& field, const Value& value, const QString& note = {});

// The given values taken into set as the editor takes them, then the
// checks of its update: a physics file as its Load (RefreshDerived, with
// rear := 100 - front, then front := 100 - rear), a pack or typed values
// as its pages take typed values (storeAsTyped: a front weight given sets
// rear := 100 - front and keeps its bits; a rear weight given without it
// sets front := 100 - rear). The pages are then read in order, each
// in its exchange order, derived fields included. Empty when set may be
// written into target; otherwise why not, for the first refused field: its
// value, what it is computed from or where it was kept from (keptNote, for
// a stored value that given lacks), and that target was not written.
QString storeAndCheck(const StoredValues& given, Records set, const QString& keptNote,
                      const QString& target);

} // namespace vantrel::cli
