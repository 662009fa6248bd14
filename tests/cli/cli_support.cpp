/*
 * Runs vantrel-cli for the tests in one of three ways: as a child process, in this process on C++
 * streams, or as an unprivileged user. The ways that start a program or run the commands all fill
 * a CliRun, which expectRefusal can then check. The other helpers build parameter sets from the
 * factory set, turn them into executables or physics files in the fixture's folder, and read
 * bytes, bits and file states back for comparison. A helper whose own step fails records a test
 * failure and still returns, so the calling test carries on unless it checks for that itself.
 */
#include "cli_support.h"

#include "cli/commandline.h"
#include "physfile/physfile.h"
#include "support/literal_exe_map.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <bit>
#include <cmath>
#include <sstream>

#ifdef Q_OS_UNIX
#include "support/child_process.h"

#include <sys/stat.h>
#endif

namespace vantrel::test {
namespace {

// Text that ends in a line end splits into one empty piece too many, which is dropped: "a\n" gives
// one line and empty text gives none. Just one piece goes, so a blank line at the end still
// counts: "a\n\n" gives "a" and an empty line.
QStringList linesOf(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

} // namespace

QStringList CliRun::outLines() const {
    return linesOf(out);
}
QStringList CliRun::errLines() const {
    return linesOf(err);
}

QString nativePath(QString path) {
#ifdef Q_OS_WIN
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
#endif
    return path;
}

CliRun runCli(const QStringList& arguments, const QString& stdoutFile) {
    QProcess process;
    // The redirection has to be set before start. With it in place nothing is left to read from
    // the pipe, so out stays empty and the test must read the file.
    if (!stdoutFile.isEmpty()) {
        process.setStandardOutputFile(stdoutFile);
    }
    process.start(QStringLiteral(VANTREL_CLI_PATH), arguments);
    CliRun run;
    // A program that cannot be started also ends up here, as does one that crashes or runs longer
    // than 60 seconds. The exit code then stays -1, which matches neither success nor a refusal.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "vantrel-cli did not finish: " << arguments.join(' ').toStdString();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

StreamConsole::StreamConsole(std::ostream& out, std::ostream& err)
    : m_out(out)
    , m_err(err) {}

QString StreamConsole::lostOutputReason() {
    // Text may still sit in the stream's buffer, so a failed write can show only after the flush;
    // asking fail() first could miss it.
    m_out.flush();
    return m_out.fail() ? QStringLiteral("a write to it failed") : QString();
}

void StreamConsole::writeOutput(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    m_out.write(bytes.constData(), bytes.size());
}

void StreamConsole::flushOutput() {
    m_out.flush();
}

void StreamConsole::writeError(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    m_err.write(bytes.constData(), bytes.size());
}

CliRun runInProcess(const QStringList& arguments, std::ostream* out) {
    std::ostringstream kept;
    std::ostringstream err;
    // When the caller passes a stream, kept stays empty and so does run.out; the output is then
    // found in that stream alone.
    StreamConsole console(out ? *out : kept, err);
    CliRun run;
    // The commands run first, as the argument; finishOutput then turns their result into the exit
    // code, with the console still at hand.
    run.exitCode = cli::finishOutput(console, cli::runCommandLine(console, arguments));
    run.out = QString::fromLocal8Bit(kept.str());
    run.err = QString::fromLocal8Bit(err.str());
    return run;
}

ParameterSet factoryWith(const std::function<void(ParameterSet&)>& change) {
    ParameterSet set = factorySet();
    change(set);
    return set;
}

ParameterSet factoryWithWeights(double front, double rear) {
    return factoryWith([=](ParameterSet& s) {
        s.chassis.m_frontWeight = front;
        s.chassis.m_rearWeight = rear;
    });
}

ParameterSet offTheExesScale(double mass) {
    ParameterSet set = factoryWithWeights(kFrontOffTheExesScale, 100 - kFrontOffTheExesScale);
    set.chassis.m_mass = mass;
    return set;
}

SyntheticExe exeWithInconsistentWeights() {
    // The 13.0 goes into the image as it is, on the executable's own scale, over the rear weight
    // that exeHolding stored.
    return exeHolding(factorySet()).putDouble(importOffsetOf(FieldId::rearWeight), 13.0);
}

// Comparing bits is stricter than comparing doubles: 0.0 and -0.0 differ, and a NaN equals itself
// when its bits are the same.
std::uint64_t bitsOf(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

QString safetyCopyMadeLine(const QString& exe) {
    return QStringLiteral("made the safety copy %1 (the restore command puts it back)")
        .arg(nativePath(safetyCopyOf(exe)));
}

QString nothingChangedLine(const QString& path) {
    return QStringLiteral("nothing changed: %1 already holds these values and was left as it is")
        .arg(nativePath(path));
}

SyntheticExe exeHolding(const ParameterSet& set) {
    return SyntheticExe().putStoredValues(set.records());
}

SyntheticExe factoryExeWith(double mass, double maxRpm) {
    ParameterSet set = factorySet();
    set.chassis.m_mass = mass;
    set.drivetrain.m_maxRpm = maxRpm;
    return exeHolding(set);
}

ParameterSet decoded(const QByteArray& physicsFile) {
    ParameterSet set;
    EXPECT_TRUE(decodePhysicsFile(physicsFile, QString(), set.records()).ok());
    return set;
}

ParameterSet tunedSet() {
    ParameterSet set = factorySet();
    // The next double above 605, which 15 digits would still show as 605; a text form that loses
    // bits is caught by it.
    set.chassis.m_mass = std::nextafter(605.0, 1000.0);
    set.chassis.m_downforceDragRatio = 0.1 + 0.2;
    set.chassis.m_frontWeight = 46.4;
    set.chassis.m_rearWeight = 53.6;
    set.chassis.m_cogHeight = 1e-300;
    set.drivetrain.m_humanRacePower = 812;
    set.drivetrain.m_maxRpm = 17250.5;
    set.drivetrain.m_finalDrive = std::nextafter(5.848739496, 10.0);
    set.tires.m_frontLatGrip = 2001.25;
    set.tires.m_rearSlipAngle = -4.125;
    return set;
}

QString CliTest::path(const QString& name) const {
    return m_dir.filePath(name);
}

QString CliTest::writeExe(const QString& name, const SyntheticExe& exe) const {
    EXPECT_TRUE(exe.writeTo(path(name)));
    return path(name);
}

QString CliTest::writeExe(const QString& name, const ParameterSet& set) const {
    return writeExe(name, exeHolding(set));
}

QString CliTest::writePhysics(const QString& name, const ParameterSet& set, qint64 bytes) const {
    // A smaller count cuts the file short: 100 writes the first 100 of its 188 bytes.
    EXPECT_TRUE(writeAll(path(name), encodePhysicsFile(set.records()).left(bytes)));
    return path(name);
}

std::filesystem::perms permissionsOf(const QString& path) {
    return std::filesystem::status(path.toStdString()).permissions();
}

void setPermissions(const QString& path, std::filesystem::perms perms) {
    std::filesystem::permissions(path.toStdString(), perms);
}

void PrintTo(const FileState& state, std::ostream* os) {
    *os << state.bytes.size() << " bytes, changed at " << state.modified.time_since_epoch().count();
}

std::map<QString, FileState> snapshot(const QString& folder) {
    std::map<QString, FileState> files;
    // Hidden files are listed too, so a leftover whose name starts with a dot shows up as a
    // difference. Subfolders are not entered.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        const QString path = QDir(folder).filePath(name);
        files[name] = {readAll(path), permissionsOf(path),
                       std::filesystem::last_write_time(path.toStdString())};
    }
    return files;
}

std::map<qint64, QByteArray> mappedBytes(const QByteArray& image) {
    std::map<qint64, QByteArray> bytes;
    for (const ExeRow& row : kExeRows) {
        // An image that ends early yields shorter or empty pieces here, so it compares unequal to
        // a full one instead of reading past its end.
        bytes[row.offset] = image.mid(row.offset, row.width);
    }
    return bytes;
}

std::uint64_t doubleBitsAt(const QByteArray& image, qint64 offset) {
    return bitsOf(doubleAt(image, offset));
}

void expectValuesAt(const QByteArray& image, const DoubleBits& doubles, const Int32s& ints) {
    for (const auto& [offset, bits] : doubles) {
        EXPECT_EQ(doubleBitsAt(image, offset), bits) << "at " << offset;
    }
    for (const auto& [offset, value] : ints) {
        EXPECT_EQ(int32At(image, offset), value) << "at " << offset;
    }
}

void expectRefusal(const CliRun& run, const QString& namedFile,
                   const std::vector<QString>& reason) {
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    // This leaves expectRefusal before front() could be called on an empty list; the calling test
    // itself goes on.
    ASSERT_EQ(run.errLines().size(), 1) << run.err.toStdString();
    const QString line = run.errLines().front();
    EXPECT_TRUE(line.startsWith(QStringLiteral("vantrel-cli: ") + nativePath(namedFile) + ": "))
        << line.toStdString();
    qsizetype from = 0;
    for (const QString& part : reason) {
        // Each search starts where the part before it was found, so a part that stands only
        // earlier in the line fails.
        from = line.indexOf(part, from);
        EXPECT_NE(from, -1) << "no '" << part.toStdString() << "' in " << line.toStdString();
    }
}

#ifdef Q_OS_UNIX
CliRun CliTest::runCliAsActingUser(const QStringList& arguments) const {
    // The build folder may lie where that user cannot reach.
    const ScratchDir programDir;
    const QString program = programDir.filePath(QStringLiteral("vantrel-cli"));
    CliRun run;
    if (!QFile::copy(QStringLiteral(VANTREL_CLI_PATH), program) ||
        !programDir.handOver(program, 0755)) {
        ADD_FAILURE() << "cannot copy vantrel-cli for the unprivileged user";
        return run;
    }
    for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden)) {
        const QString file = m_dir.filePath(name);
        struct stat status {};
        // The mode is read before the file is handed over, so that the same one can be passed on.
        // The mask drops the file type and keeps the permission bits: 0100640 becomes 0640.
        if (::stat(QFile::encodeName(file).constData(), &status) != 0 ||
            !m_dir.handOver(file, status.st_mode & 07777)) {
            ADD_FAILURE() << "cannot hand over " << file.toStdString();
            return run;
        }
    }
    std::vector<std::string> raw;
    for (const QString& argument : arguments) {
        raw.push_back(QFile::encodeName(argument).toStdString());
    }
    ChildOptions options;
    options.asActingUser = true;
    const ProgramRun child = runProgram(options, program.toStdString(), raw);
    EXPECT_EQ(child.problem, "");
    run.exitCode = child.exitCode;
    // Since out stays empty, expectRefusal works on this run as well: anything printed to standard
    // output would appear as extra text in err and break its check for a single line.
    run.err = QString::fromStdString(child.output);
    return run;
}
#else
// Here the two streams stay apart, so a test meant for every system cannot rely on finding
// standard output in err.
CliRun CliTest::runCliAsActingUser(const QStringList& arguments) const {
    return runCli(arguments);
}
#endif

} // namespace vantrel::test
