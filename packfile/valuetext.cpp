/*
 * Turns fields and values into text for messages and packs. Doubles have two forms: the editor's,
 * for reading, and the shortest decimal that reads back to the same double, which the JSON text
 * builds on. A change line uses the editor's form and adds exact forms only when both ends look
 * alike in it.
 */
#include "packfile/valuetext.h"

#include "model/derived.h"
#include "model/textform.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace vantrel {
namespace {

// A finite double as its shortest decimal; a NaN with its bits, since NaNs
// differ only there.
std::string exactText(const Value& value) {
    const double* d = std::get_if<double>(&value);
    // An integer loses nothing in the editor's form, so only doubles need more.
    if (d == nullptr) {
        return editorText(value);
    }
    if (!std::isnan(*d)) {
        return shortestDouble(*d);
    }
    // The text takes 14 characters, 16 hex digits and the closing zero, 31 in all, so it fits in
    // 40.
    std::array<char, 40> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "nan with bits %016llx",
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(*d)));
    return buffer.data();
}

} // namespace

std::string displayName(const FieldInfo& field) {
    if (field.group.empty()) {
        return std::string(field.label);
    }
    return std::string(field.group) + ": " + std::string(field.label);
}

QString computedFromText(const FieldInfo& derived) {
    const DerivedInputs& inputs = derivedInputs(derived.id);
    std::string names = displayName(fieldInfo(inputs.inputs[0]));
    // An entry whose two inputs are the same field names it once.
    if (inputs.inputs[1] != inputs.inputs[0]) {
        names += " and " + displayName(fieldInfo(inputs.inputs[1]));
    }
    return QStringLiteral("computed from %1").arg(QString::fromStdString(names));
}

std::string nameAndKey(const FieldInfo& field) {
    return displayName(field) + " (" + std::string(fieldKey(field)) + ")";
}

std::string editorText(const Value& value) {
    return std::visit(
        [](auto v) {
            if constexpr (std::is_same_v<decltype(v), double>) {
                return formatDouble(v);
            } else {
                return formatInt32(v);
            }
        },
        value);
}

std::string editorTextOrAbsent(const std::optional<Value>& value) {
    return value ? editorText(*value) : "absent";
}

std::string shortestDouble(double value) {
    // Both zeros compare equal to 0; only the sign bit tells them apart.
    if (value == 0 && std::signbit(value)) {
        return "-0.0";
    }
    // The shortest form of a double takes at most 24 characters, so to_chars can't run out of
    // room. It writes no closing zero, so the length comes from result.ptr.
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::string jsonValue(const std::optional<Value>& value) {
    if (!value) {
        return "null";
    }
    if (const auto* i = std::get_if<std::int32_t>(&*value)) {
        return formatInt32(*i);
    }
    const double d = std::get<double>(*value);
    // JSON has no numbers for NaN and the infinities, so they are written as quoted strings.
    if (std::isnan(d)) {
        return "\"nan\"";
    }
    if (std::isinf(d)) {
        return d > 0 ? "\"inf\"" : "\"-inf\"";
    }
    std::string text = shortestDouble(d);
    // Keeps doubles apart from int32 values in the text: 5 becomes "5.0", while "0.25" and "1e+22"
    // already show what they are and stay as they are.
    if (text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string rangeText(const Range& range) {
    return formatDouble(range.lower) + " to " + formatDouble(range.upper);
}

std::string changeLine(const FieldInfo& field, const std::optional<Value>& from,
                       const std::optional<Value>& to) {
    const std::string fromText = editorTextOrAbsent(from);
    const std::string toText = editorTextOrAbsent(to);
    std::string line = std::string(fieldKey(field)) + ": " + fromText + " -> " + toText;
    // Doubles can differ in digits the editor's form drops, and the line would then seem to show
    // no change. Equal values get the addition too; an absent end has no exact form and gets none.
    if (from && to && fromText == toText) {
        line += " (exactly " + exactText(*from) + " -> " + exactText(*to) + ")";
    }
    return line;
}

} // namespace vantrel
