// Writes the seed corpora under fuzz/corpus/: small synthetic inputs that
// start each fuzz target at the layouts and values that matter. Run it
// after a change to a target's input encoding and commit what it writes:
//   build-fuzz/fuzz/seed_corpus fuzz/corpus
#include "fuzz/fuzz_support.h"
#include "gamefile/exemap.h"
#include "gamefile/gameexe.h"
#include "model/bytes.h"
#include "packfile/jsonpack.h"
#include "physfile/physfile.h"
#include "support/synthetic_exe.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace vantrel;

// The inverse of FuzzInput: raw values behind a tag that picks no edge.
class SeedWriter {
public:
    SeedWriter& byte(std::uint8_t value) {
        m_bytes.append(static_cast<char>(value));
        return *this;
    }
    // The tag 0xFF makes takeDouble() and takeInt32() read raw bits as long as both edge tables
    // are shorter than 256 entries. The bits must have exactly the width the target draws next, 4
    // or 8 bytes with the lowest first, or every later value in the seed shifts.
    SeedWriter& raw(QByteArrayView bits) {
        byte(0xFF);
        m_bytes.append(bits);
        return *this;
    }
    // Adds no tag, unlike raw(), because the exe target takes everything after its first byte as
    // the image itself.
    SeedWriter& image(QByteArrayView bytes) {
        m_bytes.append(bytes);
        return *this;
    }
    // Stops at the first zero byte, so contents with embedded zeros have to go through image().
    SeedWriter& text(const char* text) {
        m_bytes.append(text);
        return *this;
    }
    // The reference lives only as long as the writer. The chains on a temporary SeedWriter work
    // because the pair copies the bytes before the expression ends.
    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// The buffer has room for either type; an int32 is cut to its 4 bytes so that the next tag follows
// directly where takeInt32() stops reading.
QByteArray rawValue(Value value) {
    QByteArray bits(8, '\0');
    storeValue(bits.data(), value);
    return bits.first(std::holds_alternative<std::int32_t>(value) ? 4 : 8);
}

// This target takes the input as the whole file, so these seeds carry no tags. Each layout is a
// prefix of one full encoding, which must therefore be at least as long as the longest layout.
std::vector<std::pair<std::string, QByteArray>> physfileSeeds() {
    const QByteArray factory = encodePhysicsFile(test::factorySet().records());
    std::vector<std::pair<std::string, QByteArray>> seeds;
    for (const PhysicsLayout& layout : kPhysicsLayouts) {
        seeds.emplace_back("layout-" + std::to_string(layout.bytes), factory.first(layout.bytes));
    }
    seeds.emplace_back("longer", factory + QByteArray(16, '\x7f'));
    seeds.emplace_back("ends-inside-a-value", factory.first(100));
    seeds.emplace_back("edge-values", encodePhysicsFile(test::edgeSet(0).records()));
    return seeds;
}

// The mapped values of an image, in the order the exe target reads them.
SeedWriter mappedSeed(std::uint8_t lengthByte, ConstRecords records) {
    // Patching first puts the values into the form an update writes, conversions and write-only
    // copies included, so the slices below are file bytes and not record values.
    QByteArray image = test::SyntheticExe().bytes();
    patchImage(image, records);
    SeedWriter seed;
    // The odd first byte selects the synthetic image. The second sets its length to kExeMapEnd -
    // 64 + lengthByte % 128: 64 ends exactly at the map's end, 63 one byte short, 127 lies 63
    // bytes beyond. An entry that does not fit consumes no input, so its bytes here stay unread.
    seed.byte(1).byte(lengthByte);
    for (const ExeMapEntry& entry : kExeMap) {
        seed.raw(QByteArrayView(image).sliced(entry.offset, entry.width));
    }
    return seed;
}

std::vector<std::pair<std::string, QByteArray>> exeimageSeeds() {
    const ParameterSet factory = test::factorySet();
    // A leading 0 is even and so selects the raw branch; the mapped seeds get their leading 1 from
    // mappedSeed().
    return {
        {"raw-short", SeedWriter().byte(0).text("MZ\x90").bytes()},
        {"raw-pe-header", SeedWriter().byte(0).image(test::zeroExe(test::kExeHeaderSize)).bytes()},
        {"raw-pe-offset-at-the-end",
         SeedWriter()
             .byte(0)
             .image(test::zeroExe(test::kExeHeaderSize).replace(0x3C, 1, "\x82", 1))
             .bytes()},
        {"ends-at-map", mappedSeed(64, factory.records()).bytes()},
        {"one-byte-short", mappedSeed(63, factory.records()).bytes()},
        {"longer", mappedSeed(127, factory.records()).bytes()},
        {"edge-values", mappedSeed(64, test::edgeSet(0).records()).bytes()},
    };
}

std::vector<std::pair<std::string, QByteArray>> textformSeeds() {
    // The texts are the whole input, without tags. Several sit on a boundary: 2147483647 is the
    // largest int32, -2147483649 is one below the smallest and so passes only as a double, and
    // 1e-400 underflows to zero yet is accepted. The last three fit neither grammar.
    const char* texts[] = {"46",
                           "-524288",
                           " 5.848739496\t",
                           "-1862.9691",
                           "0.05",
                           "1e+20",
                           "-0",
                           "2147483647",
                           "-2147483649",
                           "+12",
                           ".5e-3",
                           "1.79769313486232e+308",
                           "4.94065645841247e-324",
                           "1e-400",
                           "0x10",
                           "nan",
                           "1,5"};
    std::vector<std::pair<std::string, QByteArray>> seeds;
    for (const char* text : texts) {
        // Names follow the position, "text-0" for "46", so inserting a text in the middle renames
        // all the seeds after it.
        seeds.emplace_back("text-" + std::to_string(seeds.size()), QByteArray(text));
    }
    return seeds;
}

std::vector<std::pair<std::string, QByteArray>> derivedSeeds() {
    const ParameterSet factory = test::factorySet();
    SeedWriter typical;
    // Same order and types as the target's first three draws: number, maxRpm, humanPower. The
    // literal types matter: 800 is an int and gives 4 bytes, while 800.0 would give 8 and misalign
    // the rest.
    typical.raw(rawValue(54.0)).raw(rawValue(16600.0)).raw(rawValue(800));
    // takeParameterSet() walks kFields in this same order and also draws the derived fields, so
    // none may be left out. The byte after the loop becomes the slider position.
    for (const FieldInfo& field : kFields) {
        typical.raw(rawValue(readValue(factory.records(), field)));
    }
    typical.byte(54);
    SeedWriter edges;
    // Each byte is a tag on its own, so the doubles step through the edge table: number gets entry
    // 0, maxRpm entry 1. Once the input runs out, takeByte() returns 0 and the remaining draws get
    // entry 0.
    for (std::uint8_t tag = 0; tag < test::kEdgeDoubles.size() * 3; ++tag) {
        edges.byte(tag % test::kEdgeDoubles.size());
    }
    return {{"factory", typical.bytes()}, {"edges", edges.bytes()}};
}

// A show --json document, packs of a few keys, the edge values as the
// writer writes them, and the forms the reader takes besides its own (a
// byte order mark, escapes, other blanks and number forms).
std::vector<std::pair<std::string, QByteArray>> jsonpackSeeds() {
    const auto pack = [](const ParameterSet& set) {
        return QByteArray::fromStdString(valuesJson(StoredValues::whole(set)));
    };
    // In "numbers", the long decimal is the exact start of the double nearest 0.1 and reads back
    // as 0.1, and 5e-324 rounds to the smallest subnormal.
    return {
        {"show-json", pack(test::factorySet())},
        {"edge-values", pack(test::edgeSet(0))},
        {"edge-values-shifted", pack(test::edgeSet(7))},
        {"few-keys", "{\"mass\": 610.5, \"maxRpm\": 17000, \"rearWeight\": 52.0}"},
        {"null-and-strings", "{\"mass\": null, \"inertiaX\": \"nan\", \"inertiaY\": \"-inf\", "
                             "\"downforceCoef\": -2147483648}"},
        {"numbers", "{\"mass\": -0, \"inertiaX\": 1E+308, \"inertiaY\": 5e-324, "
                    "\"inertiaZ\": 0.1000000000000000055511151231257827}"},
        {"escapes", "\xEF\xBB\xBF{\r\n\t\"m\\u0061ss\" : 605.0 ,\"derived\": "
                    "{\"easyGrip\": \"\\ud83d\\ude00\\/\\n\"}}\n"},
        {"empty-object", "{}"},
    };
}

// Nothing is deleted here, so a seed that is renamed or dropped leaves its old file behind. The
// first failure ends the run and keeps the files already written.
bool writeCorpus(const QString& root, const char* target,
                 const std::vector<std::pair<std::string, QByteArray>>& seeds) {
    const QString dir = root + QLatin1Char('/') + QLatin1String(target);
    if (!QDir().mkpath(dir)) {
        return false;
    }
    for (const auto& [name, bytes] : seeds) {
        if (!test::writeAll(dir + QLatin1Char('/') + QString::fromStdString(name), bytes)) {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seed_corpus <corpus directory>\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    // The chain stops at the first target that fails, and the seeds of later targets are not even
    // built.
    const bool written = writeCorpus(root, "physfile", physfileSeeds()) &&
                         writeCorpus(root, "exeimage", exeimageSeeds()) &&
                         writeCorpus(root, "textform", textformSeeds()) &&
                         writeCorpus(root, "derived", derivedSeeds()) &&
                         writeCorpus(root, "jsonpack", jsonpackSeeds());
    if (!written) {
        std::fprintf(stderr, "seed_corpus: cannot write under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
