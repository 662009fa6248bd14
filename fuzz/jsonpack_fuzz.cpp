// Reading any bytes as a pack of values: either a refusal with its reason,
// or a set of stored values, from text that Qt's JSON reader takes too,
// that the writer writes back and the reader reads again bit for bit, to the
// same text. And the writer on any set (the input's bytes taken as typed
// values): every value comes back with all its bits, a NaN as a NaN.
#include "fuzz/fuzz_support.h"
#include "packfile/jsonpack.h"
#include "support/synthetic_exe.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <string>

namespace {

using namespace vantrel;

// The stored fields of the two sets alike: present in both or in neither,
// and the same bits where present; any NaN matches a NaN when nanAsNan.
bool sameStoredValues(const StoredValues& a, const StoredValues& b, bool nanAsNan) {
    for (const FieldInfo& field : kFields) {
        const std::optional<Value> x = a.value(field);
        const std::optional<Value> y = b.value(field);
        if (x.has_value() != y.has_value()) {
            return false;
        }
        if (!x || sameBits(*x, *y)) {
            continue;
        }
        const double* dx = std::get_if<double>(&*x);
        const double* dy = std::get_if<double>(&*y);
        if (!nanAsNan || dx == nullptr || dy == nullptr || !std::isnan(*dx) || !std::isnan(*dy)) {
            return false;
        }
    }
    return true;
}

void checkRead(const QByteArray& text) {
    StoredValues read;
    const QString problem = parseValuesJson(text, read);
    if (!problem.isEmpty()) {
        return; // a refusal, with its reason
    }
    FUZZ_CHECK(read.kind == FileKind::Json);
    // What the reader takes is JSON to Qt's reader too (past a byte order
    // mark, which the reader allows for), but for a number too small for a
    // double, which Qt's refuses and the reader rounds to zero.
    const QByteArray json = text.startsWith("\xEF\xBB\xBF") ? text.sliced(3) : text;
    QJsonParseError qtError;
    const bool qtObject = QJsonDocument::fromJson(json, &qtError).isObject();
    FUZZ_CHECK(qtObject || qtError.error == QJsonParseError::IllegalNumber);
    const std::string written = valuesJson(read);
    StoredValues again;
    FUZZ_CHECK(parseValuesJson(QByteArray::fromStdString(written), again).isEmpty());
    FUZZ_CHECK(sameStoredValues(read, again, false));
    FUZZ_CHECK(test::firstDifference(read.values.records(), again.values.records()).empty());
    FUZZ_CHECK(valuesJson(again) == written);
}

void checkWritten(const ParameterSet& set) {
    const StoredValues whole = StoredValues::whole(set);
    StoredValues read;
    const QString problem = parseValuesJson(QByteArray::fromStdString(valuesJson(whole)), read);
    FUZZ_CHECK(problem.isEmpty());
    FUZZ_CHECK(sameStoredValues(whole, read, true));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkRead(fuzz::toByteArray(data, size));
    fuzz::FuzzInput input(data, size);
    checkWritten(input.takeParameterSet());
    return 0;
}
