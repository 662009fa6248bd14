// How values are written as text: the editor's text form for people, exact
// forms for packs and wherever the text form would hide a difference.
#pragma once

#include "model/fields.h"

#include <QString>

#include <optional>
#include <string>

namespace vantrel {

// The label as the page shows it, preceded by its group or row caption where
// the label alone is not unique ("Front Tires: Lateral Grip").
std::string displayName(const FieldInfo& field);

// "computed from Human Race Power and Max RPM", for a derived field.
QString computedFromText(const FieldInfo& derived);

// "Max RPM (maxRpm)": the label and the key that JSON and diff use.
std::string nameAndKey(const FieldInfo& field);

// The editor's text form: a plain integer, or a double to 15 significant digits.
std::string editorText(const Value& value);

// The editor's text form, or "absent" for a value a file does not hold.
std::string editorTextOrAbsent(const std::optional<Value>& value);

// The shortest decimal that reads back to the same double. A negative zero
// is "-0.0", since JSON readers take "-0" for the integer 0.
std::string shortestDouble(double value);

// A JSON value: an integer; a double as its shortest decimal, always with a
// fraction or an exponent ("605.0"), so that typed readers take it for a
// double; "nan", "inf" or "-inf" as a string; or null when the value is
// absent.
std::string jsonValue(const std::optional<Value>& value);

// "0 to 20000"
std::string rangeText(const Range& range);

// "key: A -> B" in the editor's text form or "absent". Where both texts
// read the same, the exact values follow.
std::string changeLine(const FieldInfo& field, const std::optional<Value>& from,
                       const std::optional<Value>& to);

} // namespace vantrel
