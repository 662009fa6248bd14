// The core's operations on one parameter set, as the editor and the command
// line run them: the import and update of a game executable, in memory and
// through the files, physics files, the text form and the derived values.

#include "gamefile/exemap.h"
#include "gamefile/gameexe.h"
#include "model/defaults.h"
#include "model/derived.h"
#include "model/fields.h"
#include "model/textform.h"
#include "physfile/physfile.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace {

using namespace vantrel;

// A game executable is about this long; the parameters end near its end.
constexpr qint64 kImageSize = 1300000;

ParameterSet factorySet() {
    ParameterSet set;
    storeFactoryDefaults(set.records());
    refreshDerivedInRecords(set.records());
    return set;
}

// Where the filler's PE header stands.
constexpr qint64 kPeHeaderAt = 0x80;

// Filler that no compression or page sharing makes cheaper than real code,
// with the executable signature that the update checks and the factory set
// at the mapped offsets.
QByteArray syntheticImage() {
    QByteArray image(kImageSize, '\0');
    std::uint32_t state = 2463534242u;
    for (char& byte : image) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state & 0xFF);
    }
    image.replace(0, 2, kMzSignature);
    qToLittleEndian<quint32>(quint32(kPeHeaderAt), image.data() + kPeOffsetAt);
    image.replace(kPeHeaderAt, sizeof kPeSignature, QByteArray(kPeSignature, sizeof kPeSignature));
    patchImage(image, factorySet().records());
    return image;
}

// The one failure a benchmark can meet: its files. It stops the run.
void requireOk(benchmark::State& state, const FileError& error) {
    if (!error.ok()) {
        state.SkipWithError(qPrintable(error.message()));
    }
}

void BM_ImportFromImage(benchmark::State& state) {
    const QByteArray image = syntheticImage();
    ParameterSet set;
    for (auto _ : state) {
        const FileError error = importFromImage(image, QString(), set.records());
        benchmark::DoNotOptimize(error);
        benchmark::DoNotOptimize(set);
    }
}
BENCHMARK(BM_ImportFromImage);

void BM_PatchImage(benchmark::State& state) {
    QByteArray image = syntheticImage();
    const ParameterSet set = factorySet();
    for (auto _ : state) {
        patchImage(image, set.records());
        benchmark::DoNotOptimize(image.constData());
    }
}
BENCHMARK(BM_PatchImage);

void BM_ImportFromExe(benchmark::State& state) {
    const QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("gp3.exe"));
    requireOk(state, replaceFile(exe, syntheticImage(), ReplacePolicy::CreateOrReplace));
    ParameterSet set;
    for (auto _ : state) {
        const FileError error = ImportFromExe(exe, set.records());
        requireOk(state, error);
        benchmark::DoNotOptimize(set);
    }
}
BENCHMARK(BM_ImportFromExe)->Unit(benchmark::kMicrosecond);

// Every update is a complete patched copy synced to the disk, so the disk's
// sync dominates.
void BM_UpdateExe(benchmark::State& state) {
    const QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("gp3.exe"));
    requireOk(state, replaceFile(exe, syntheticImage(), ReplacePolicy::CreateOrReplace));
    const ParameterSet set = factorySet();
    for (auto _ : state) {
        requireOk(state, UpdateExe(exe, set.records()));
    }
    state.SetBytesProcessed(state.iterations() * kImageSize);
}
BENCHMARK(BM_UpdateExe)->Unit(benchmark::kMillisecond);

void BM_EncodePhysicsFile(benchmark::State& state) {
    const ParameterSet set = factorySet();
    for (auto _ : state) {
        benchmark::DoNotOptimize(encodePhysicsFile(set.records()));
    }
}
BENCHMARK(BM_EncodePhysicsFile);

void BM_DecodePhysicsFile(benchmark::State& state) {
    const QByteArray data = encodePhysicsFile(factorySet().records());
    ParameterSet set;
    for (auto _ : state) {
        const FileError error = decodePhysicsFile(data, QString(), set.records());
        benchmark::DoNotOptimize(error);
        benchmark::DoNotOptimize(set);
    }
}
BENCHMARK(BM_DecodePhysicsFile);

void BM_LoadPhysicsFile(benchmark::State& state) {
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("set.qvp"));
    const ParameterSet saved = factorySet();
    requireOk(state, SavePhysicsFile(path, saved.records()));
    ParameterSet set;
    for (auto _ : state) {
        requireOk(state, LoadPhysicsFile(path, set.records()));
        benchmark::DoNotOptimize(set);
    }
}
BENCHMARK(BM_LoadPhysicsFile)->Unit(benchmark::kMicrosecond);

// A save is synced to the disk as well.
void BM_SavePhysicsFile(benchmark::State& state) {
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("set.qvp"));
    const ParameterSet set = factorySet();
    for (auto _ : state) {
        requireOk(state, SavePhysicsFile(path, set.records()));
    }
}
BENCHMARK(BM_SavePhysicsFile)->Unit(benchmark::kMillisecond);

std::string textOf(const Value& value) {
    if (const auto* number = std::get_if<double>(&value)) {
        return formatDouble(*number);
    }
    return formatInt32(std::get<std::int32_t>(value));
}

// What the pages show: all 32 values in their text form.
std::vector<std::string> pageTexts(ConstRecords records) {
    std::vector<std::string> texts;
    for (const FieldInfo& field : kFields) {
        texts.push_back(textOf(readValue(records, field)));
    }
    return texts;
}

void BM_FormatPages(benchmark::State& state) {
    const ParameterSet set = factorySet();
    for (auto _ : state) {
        benchmark::DoNotOptimize(pageTexts(set.records()));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kFieldCount));
}
BENCHMARK(BM_FormatPages);

void BM_ParsePages(benchmark::State& state) {
    const std::vector<std::string> texts = pageTexts(factorySet().records());
    for (auto _ : state) {
        for (std::size_t i = 0; i < kFields.size(); ++i) {
            if (kFields[i].type == ValueType::Double) {
                benchmark::DoNotOptimize(parseDouble(texts[i]));
            } else {
                benchmark::DoNotOptimize(parseInt32(texts[i]));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kFieldCount));
}
BENCHMARK(BM_ParsePages);

void BM_RefreshDerived(benchmark::State& state) {
    ParameterSet set = factorySet();
    for (auto _ : state) {
        benchmark::DoNotOptimize(refreshDerivedInRecords(set.records()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RefreshDerived);

} // namespace

BENCHMARK_MAIN();
