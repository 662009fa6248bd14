/*
 * Writes a set of stored values as a JSON object and reads such an object back strictly. On the
 * way in, the file's length is checked, then its encoding, and a reader walks the bytes once,
 * turning each scalar into a value of its field's type and storing it. The first problem ends the
 * reading and travels up as a text, where an empty text means success. On the way out, the stored
 * values are followed by the derived ones in an object of their own, which the reader checks for
 * form but does not use.
 */
#include "packfile/jsonpack.h"

#include "model/textform.h"
#include "packfile/nearestname.h"
#include "packfile/valuetext.h"
#include "physfile/physfile.h"

#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace vantrel {
namespace {

constexpr std::string_view kDerivedKey = "derived";

// Adds neither comma nor line end, since valuesJson knows which member is the last.
std::string jsonMember(std::string_view indent, const FieldInfo& field,
                       const std::optional<Value>& value) {
    return std::string(indent) + "\"" + std::string(fieldKey(field)) + "\": " + jsonValue(value);
}

// These four are all the blanks JSON allows; std::isspace would also let a form feed through.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A number, a string (decoded) or one of true, false and null, as read.
struct Scalar {
    // The kind keeps the string "null" apart from the literal null: the first is refused as a
    // string, the second means no value.
    enum class Kind { Number, String, Literal };
    Kind kind = Kind::Literal;
    std::string text;
};

// A string of the pack as JSON writes it, so that a refusal shows what the
// file holds: "mass\u0000" is not "mass" followed by nothing.
QString jsonQuoted(std::string_view text) {
    QString quoted(QLatin1Char('"'));
    for (const QChar c : QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\') + c;
        } else if (c.category() == QChar::Other_Control) {
            quoted += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            quoted += c;
        }
    }
    return quoted + QLatin1Char('"');
}

QString shownScalar(const Scalar& scalar) {
    return scalar.kind == Scalar::Kind::String ? jsonQuoted(scalar.text)
                                               : QString::fromStdString(scalar.text);
}

// The value of a stored field, nothing for null, or why the scalar is none.
struct FieldValue {
    // Empty both for null and for a refusal, so problem has to be tested first.
    std::optional<Value> value;
    QString problem;
};

FieldValue doubleValue(const Scalar& scalar) {
    if (scalar.kind == Scalar::Kind::String) {
        constexpr double kInf = std::numeric_limits<double>::infinity();
        // JSON has no number for these three values, so they come as strings, spelled exactly so:
        // "NaN" and "+inf" are refused.
        if (scalar.text == "nan") {
            return {std::numeric_limits<double>::quiet_NaN(), {}};
        }
        if (scalar.text == "inf" || scalar.text == "-inf") {
            return {scalar.text == "inf" ? kInf : -kInf, {}};
        }
        return {{}, QStringLiteral("is the string %1, not a number").arg(jsonQuoted(scalar.text))};
    }
    // What readNumber lets through is also valid for parseDouble, so a failure here can only mean
    // a number too large. One too small, such as 1e-400, is read as zero.
    if (const std::optional<double> d = parseDouble(scalar.text)) {
        return {*d, {}};
    }
    return {{}, QStringLiteral("is %1, beyond the range of a double").arg(shownScalar(scalar))};
}

FieldValue int32Value(const Scalar& scalar) {
    if (scalar.kind == Scalar::Kind::String) {
        return {{},
                QStringLiteral("is the string %1, not an integer").arg(jsonQuoted(scalar.text))};
    }
    // Tested before the conversion so that 5.0 and 1e3 are refused for their form; parseInt32
    // would refuse them too, and they would then be reported as outside the 32-bit range.
    if (scalar.text.find_first_of(".eE") != std::string::npos) {
        return {{},
                QStringLiteral("is %1, not an integer (a JSON integer without fraction or "
                               "exponent)")
                    .arg(shownScalar(scalar))};
    }
    if (const std::optional<std::int32_t> i = parseInt32(scalar.text)) {
        return {*i, {}};
    }
    return {{}, QStringLiteral("is %1, outside the 32-bit integers").arg(shownScalar(scalar))};
}

FieldValue fieldValue(const FieldInfo& field, const Scalar& scalar) {
    if (scalar.kind == Scalar::Kind::Literal) {
        // An empty result, neither value nor problem, lets readObject accept the member without
        // storing anything.
        if (scalar.text == "null") {
            return {};
        }
        return {{}, QStringLiteral("is %1, not a number").arg(shownScalar(scalar))};
    }
    return field.type == ValueType::Double ? doubleValue(scalar) : int32Value(scalar);
}

QString unknownKeyText(std::string_view key) {
    if (const std::optional<std::string> meant = nearestKey(key)) {
        return QStringLiteral("is no key of a value; did you mean %1?").arg(jsonQuoted(*meant));
    }
    return QStringLiteral("is no key of a value (vantrel-cli show --help lists them)");
}

// A strict reader of the one shape a pack has: an object of scalars and
// the object "derived". Its positions are byte offsets into the text.
class PackReader {
public:
    explicit PackReader(std::string_view text)
        : m_text(text) {}

    QString read(StoredValues& out) {
        // The test for trailing text runs only after a complete object, so it cannot overwrite an
        // earlier error. The message in m_error is the result, which is why the return value of
        // failHere is dropped.
        if (readObject(out) && skipBlanks() && m_pos != m_text.size()) {
            failHere(QStringLiteral("text after the end of the object"));
        }
        return m_error;
    }

private:
    std::pair<qsizetype, qsizetype> lineAndColumn(std::size_t pos) const {
        const std::string_view before = m_text.substr(0, pos);
        const auto line = std::count(before.begin(), before.end(), '\n') + 1;
        const std::size_t lineStart = before.rfind('\n');
        const std::size_t column = lineStart == std::string_view::npos ? pos + 1 : pos - lineStart;
        return {static_cast<qsizetype>(line), static_cast<qsizetype>(column)};
    }

    // Returns false so that a reading step can report and fail in one return statement.
    bool failHere(const QString& what) {
        const auto [line, column] = lineAndColumn(m_pos);
        m_error = QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(what);
        return false;
    }

    bool failMember(std::size_t keyPos, std::string_view key, const QString& what) {
        // The line is that of the key, as m_pos may already be past the value. Key and message go
        // into one arg call because a chained call would take a "%3" inside the key for a
        // placeholder.
        m_error = QStringLiteral("line %1: %2 %3")
                      .arg(lineAndColumn(keyPos).first)
                      .arg(jsonQuoted(key), what);
        return false;
    }

    // Always true, so that it reads as a step of a chain.
    bool skipBlanks() {
        while (m_pos < m_text.size() && isBlank(m_text[m_pos])) {
            ++m_pos;
        }
        return true;
    }

    // False at the end of the text, so callers need no bounds test of their own.
    bool at(char c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }

    // Skips blanks first, so an error points at the unexpected character. The character is
    // consumed only when it matches.
    bool expect(char c, const QString& what) {
        skipBlanks();
        if (!at(c)) {
            return failHere(QStringLiteral("expected %1").arg(what));
        }
        ++m_pos;
        return true;
    }

    // After a member: true and more set when a ',' follows, true and more
    // cleared at the '}' that ends the object.
    bool readSeparator(bool& more) {
        skipBlanks();
        more = at(',');
        if (more || at('}')) {
            ++m_pos;
            return true;
        }
        return failHere(QStringLiteral("expected ',' or '}'"));
    }

    // On failure m_pos stays at the first character that is no hexadecimal digit, which is the
    // position reported.
    bool readHex4(unsigned& code) {
        code = 0;
        for (int i = 0; i < 4; ++i, ++m_pos) {
            if (m_pos >= m_text.size() ||
                !std::isxdigit(static_cast<unsigned char>(m_text[m_pos]))) {
                return failHere(QStringLiteral("expected four hexadecimal digits after \\u"));
            }
            const char c = m_text[m_pos];
            // Setting bit 0x20 turns a capital letter into its small one, so 'E' and 'e' both give
            // 14. The digits 00e9 build up as 0, 0, 14, 233.
            code = code * 16 + static_cast<unsigned>(isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        return true;
    }

    // Expects a code point up to 0x10FFFF that is no surrogate, which readUnicodeEscape ensures.
    // Example: 0xE9 lies below 0x800 and becomes the bytes C3 and A9.
    static void appendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool readUnicodeEscape(std::string& out) {
        unsigned code = 0;
        if (!readHex4(code)) {
            return false;
        }
        // A low surrogate is valid only as the second half of a pair, and that half is read
        // further down, so one met here stands alone.
        if (code >= 0xDC00 && code <= 0xDFFF) {
            return failHere(QStringLiteral("a lone low surrogate in \\u escapes"));
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            const QString lonely = QStringLiteral("a high surrogate without its low one");
            // m_pos is at most the text's length, so substr cannot throw; at the end it gives a
            // shorter text, which fails the comparison.
            if (m_text.substr(m_pos, 2) != "\\u") {
                return failHere(lonely);
            }
            m_pos += 2;
            unsigned low = 0;
            if (!readHex4(low)) {
                return false;
            }
            if (low < 0xDC00 || low > 0xDFFF) {
                return failHere(lonely);
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, code);
        return true;
    }

    bool readEscape(std::string& out) {
        // The two strings run in parallel: 'n' is at index 5 in the first, and the line feed it
        // means is at index 5 in the second. A new escape needs its place in both.
        constexpr std::string_view kEscaped = "\"\\/bfnrt";
        constexpr std::string_view kMeant = "\"\\/\b\f\n\r\t";
        // The end of the text is treated as a zero character, which is refused below like any
        // unknown escape.
        const char c = m_pos < m_text.size() ? m_text[m_pos] : '\0';
        if (c == 'u') {
            ++m_pos;
            return readUnicodeEscape(out);
        }
        const std::size_t which = kEscaped.find(c);
        if (c == '\0' || which == std::string_view::npos) {
            return failHere(QStringLiteral("an unknown escape in a string"));
        }
        out += kMeant[which];
        ++m_pos;
        return true;
    }

    // Leaves m_pos behind the closing quote. Bytes outside escapes are copied as they are, which
    // relies on parseValuesJson having tested the encoding.
    bool readString(std::string& out) {
        if (!expect('"', QStringLiteral("a string"))) {
            return false;
        }
        out.clear();
        while (true) {
            if (m_pos >= m_text.size()) {
                return failHere(QStringLiteral("a string that does not end"));
            }
            const char c = m_text[m_pos];
            // Without the cast, a platform with signed char would see the bytes of non-ASCII
            // letters as negative and refuse them as control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                return failHere(QStringLiteral("a control character in a string"));
            }
            ++m_pos;
            if (c == '"') {
                return true;
            }
            if (c != '\\') {
                out += c;
            } else if (!readEscape(out)) {
                return false;
            }
        }
    }

    std::size_t digitsFrom(std::size_t pos) const {
        std::size_t n = 0;
        while (pos + n < m_text.size() && isDigit(m_text[pos + n])) {
            ++n;
        }
        return n;
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool readNumber(std::string& out) {
        // m_pos moves only once the whole number is valid, so an error points at its start.
        const std::size_t start = m_pos;
        std::size_t pos = m_pos + (at('-') ? 1 : 0);
        const std::size_t integerDigits = digitsFrom(pos);
        // The digit count is tested first, which keeps the index within the text. "0" and "0.5"
        // pass, "01" has two digits after a leading zero and fails.
        bool valid = integerDigits > 0 && (m_text[pos] != '0' || integerDigits == 1);
        pos += integerDigits;
        if (valid && pos < m_text.size() && m_text[pos] == '.') {
            const std::size_t fraction = digitsFrom(pos + 1);
            valid = fraction > 0;
            pos += 1 + fraction;
        }
        if (valid && pos < m_text.size() && (m_text[pos] == 'e' || m_text[pos] == 'E')) {
            ++pos;
            if (pos < m_text.size() && (m_text[pos] == '+' || m_text[pos] == '-')) {
                ++pos;
            }
            const std::size_t exponent = digitsFrom(pos);
            valid = exponent > 0;
            pos += exponent;
        }
        if (!valid) {
            return failHere(QStringLiteral("expected a number as JSON writes it"));
        }
        out = std::string(m_text.substr(start, pos - start));
        m_pos = pos;
        return true;
    }

    bool readScalar(Scalar& scalar) {
        skipBlanks();
        if (at('"')) {
            scalar.kind = Scalar::Kind::String;
            return readString(scalar.text);
        }
        for (std::string_view literal : {"true", "false", "null"}) {
            // Only the prefix is compared: "nullx" is read as null, and readSeparator then refuses
            // the x.
            if (m_text.substr(m_pos, literal.size()) == literal) {
                scalar.kind = Scalar::Kind::Literal;
                scalar.text = std::string(literal);
                m_pos += literal.size();
                return true;
            }
        }
        if (at('-') || (m_pos < m_text.size() && isDigit(m_text[m_pos]))) {
            scalar.kind = Scalar::Kind::Number;
            return readNumber(scalar.text);
        }
        return failHere(QStringLiteral("expected a number, a string or null"));
    }

    // The members of an object, each handed to take after its key and ':'.
    template <typename TakeMember> bool readMembers(TakeMember take) {
        if (!expect('{', QStringLiteral("'{'"))) {
            return false;
        }
        skipBlanks();
        if (at('}')) {
            ++m_pos;
            return true;
        }
        // From here a key is required on each round, so a comma before the closing brace is an
        // error: more is set, and readString finds '}' instead of a quote.
        bool more = true;
        while (more) {
            skipBlanks();
            const std::size_t keyPos = m_pos;
            std::string key;
            // The order is that of the text, and each step starts where the one before stopped.
            // take has to consume the value itself, or readSeparator would meet it.
            if (!readString(key) || !expect(':', QStringLiteral("':'")) || !take(keyPos, key) ||
                !readSeparator(more)) {
                return false;
            }
        }
        return true;
    }

    // Ignored, but still strict JSON of the shape show writes.
    bool readDerived() {
        // Keys are neither looked up nor tested for repeats here. The values must be scalars, so
        // an object inside "derived" is refused and the nesting stays bounded.
        return readMembers([this](std::size_t, const std::string&) {
            Scalar ignored;
            return readScalar(ignored);
        });
    }

    bool readObject(StoredValues& out) {
        std::set<std::string> seen;
        return readMembers([this, &out, &seen](std::size_t keyPos, const std::string& key) {
            if (!seen.insert(key).second) {
                return failMember(keyPos, key, QStringLiteral("is given twice"));
            }
            if (key == kDerivedKey) {
                return readDerived();
            }
            const FieldInfo* field = fieldWithKey(key);
            if (field == nullptr) {
                return failMember(keyPos, key, unknownKeyText(key));
            }
            // Refusing instead of skipping tells the user that an edit to a derived value would
            // have no effect.
            if (!field->stored) {
                return failMember(keyPos, key,
                                  QStringLiteral("is a derived value (%1), never written; its "
                                                 "place is in \"derived\", which is ignored")
                                      .arg(computedFromText(*field)));
            }
            Scalar scalar;
            // readScalar has already set an error with its exact position, so no second one is
            // made.
            if (!readScalar(scalar)) {
                return false;
            }
            const FieldValue read = fieldValue(*field, scalar);
            if (!read.problem.isEmpty()) {
                return failMember(keyPos, key, read.problem);
            }
            // A null leaves the field as it is in the cleared StoredValues, just as if its key
            // were absent.
            if (read.value) {
                out.store(*field, *read.value);
            }
            return true;
        });
    }

    // Not a copy, so the text must outlive the reader.
    std::string_view m_text;
    std::size_t m_pos = 0;
    QString m_error;
};

// The length limit is the same one readJsonPack applies, so changing the constant affects reading
// and replacing together.
constexpr ReplaceRule kReplaceablePack{kJsonExtension, kLongestJsonPack, "a pack of values"};

} // namespace

bool hasJsonName(const QString& path) {
    return path.endsWith(QLatin1String(kJsonExtension), Qt::CaseInsensitive);
}

QString packSuffix() {
    // Adding 1 to the character pointer drops the first character of the extension.
    return QString::fromLatin1(kJsonExtension + 1);
}

QString packFilter() {
    return QStringLiteral("Packs of Values (*%1)").arg(QLatin1String(kJsonExtension));
}

// The members follow the order of kPhysicsFileFields, with "derived" last. They are collected
// first and joined afterwards, because JSON allows no comma behind the last one.
std::string valuesJson(const StoredValues& stored) {
    std::vector<std::string> members;
    for (FieldId id : kPhysicsFileFields) {
        const FieldInfo& field = fieldInfo(id);
        members.push_back(jsonMember("  ", field, stored.value(field)));
    }
    const auto values = derivedValues(stored);
    std::string derived = "  \"" + std::string(kDerivedKey) + "\": {\n";
    for (std::size_t i = 0; i < kDerivedInputs.size(); ++i) {
        // values is matched to the table by index alone, so derivedValues has to keep the order of
        // kDerivedInputs.
        derived += jsonMember("    ", fieldInfo(kDerivedInputs[i].derived), values[i]);
        derived += i + 1 < kDerivedInputs.size() ? ",\n" : "\n";
    }
    members.push_back(derived + "  }");
    std::string text = "{\n";
    for (std::size_t i = 0; i < members.size(); ++i) {
        text += members[i] + (i + 1 < members.size() ? ",\n" : "\n");
    }
    return text + "}";
}

QString parseValuesJson(const QByteArray& text, StoredValues& out) {
    // Cleared first so that no earlier value survives in a field the text leaves out. After a
    // failure, out may still hold the members read before the problem.
    out = StoredValues{};
    out.kind = FileKind::Json;
    QStringDecoder utf8(QStringDecoder::Utf8);
    // QStringDecoder converts lazily: decoding happens when its result becomes a QString, so
    // without this variable there would be no error to ask for. The text itself is not used, as
    // the reader works on the bytes.
    [[maybe_unused]] const QString decoded = utf8(text); // sets hasError()
    if (utf8.hasError()) {
        return QStringLiteral("not UTF-8 text, so no JSON");
    }
    std::string_view json(text.constData(), static_cast<std::size_t>(text.size()));
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (json.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        // Removed before the reader starts, so the mark does not shift the columns of the first
        // line.
        json.remove_prefix(kByteOrderMark.size()); // as some editors on Windows save UTF-8
    }
    return PackReader(json).read(out);
}

FileError readJsonPack(const QString& path, StoredValues& out) {
    // One byte more than the limit is requested, so that a file of just the permitted length can
    // be told from a longer one.
    const FileContent content = readFile(path, kLongestJsonPack + 1);
    if (!content.error.ok()) {
        return content.error;
    }
    if (content.size > kLongestJsonPack) {
        return makeFileError(FileErrorKind::ReadFailed, path,
                             QStringLiteral("%1 bytes, far too long for a pack of values (at "
                                            "most %2 bytes)")
                                 .arg(content.size)
                                 .arg(kLongestJsonPack));
    }
    // out is touched only from here on; a file that cannot be read or is too long leaves it
    // unchanged.
    if (const QString problem = parseValuesJson(content.data, out); !problem.isEmpty()) {
        return makeFileError(FileErrorKind::ReadFailed, path,
                             QStringLiteral("not a pack of values: %1").arg(problem));
    }
    return {};
}

FileError writeJsonFile(const QString& path, const QByteArray& text) {
    // The name is tested before replaceFile is called, so a wrong name ends the operation with the
    // disk untouched.
    if (!hasJsonName(path)) {
        return makeFileError(FileErrorKind::NotWritable, path,
                             QStringLiteral("the name does not end in %1; a pack never replaces "
                                            "a file that is not one, and nothing was written")
                                 .arg(QLatin1String(kJsonExtension)));
    }
    return replaceFile(path, text, ReplacePolicy::CreateOrReplace, {&kReplaceablePack});
}

FileError writePack(const QString& path, const StoredValues& stored) {
    // valuesJson ends at the closing brace, and the line end is added just for the file.
    return writeJsonFile(path, QByteArray::fromStdString(valuesJson(stored) + "\n"));
}

} // namespace vantrel
