#include "cli/output.h"

#include <QDir>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vantrel::cli {
namespace {

void writeLine(std::FILE* stream, const QString& line) {
    const QByteArray bytes = (line + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

void reportOnStderr(const QString& message) {
    std::fflush(stdout);
    writeLine(stderr, programName() + QStringLiteral(": ") + message);
}

int reportRefusal(const QString& message) {
    reportOnStderr(message);
    return kExitRefused;
}

// Empty when everything printed so far has reached standard output,
// otherwise why it has not.
QString lostOutputReason() {
    errno = 0;
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
        return {};
    }
    return errno != 0 ? QString::fromLocal8Bit(std::strerror(errno))
                      : QStringLiteral("a write to it failed");
}

} // namespace

QString programName() {
    return QStringLiteral("vantrel-cli");
}

void printLine(const std::string& line) {
    printLine(QString::fromStdString(line));
}

void printLine(const QString& line) {
    writeLine(stdout, line);
}

QString shownPath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

int refuse(const QString& path, const QString& reason) {
    return reportRefusal(QStringLiteral("%1: %2").arg(shownPath(path), reason));
}

int refuse(const FileError& error) {
    return reportRefusal(error.message());
}

int usageError(const QString& message) {
    return reportRefusal(message);
}

int finishOutput(int status) {
    if (status == kExitWrittenWithProblem) {
        return status; // the loss is reported already
    }
    if (const QString reason = lostOutputReason(); !reason.isEmpty()) {
        return reportRefusal(
            QStringLiteral("standard output could not be written (%1)").arg(reason));
    }
    return status;
}

int finishWritten(const QString& path, const FileError& afterWrite) {
    int status = kExitOk;
    if (const QString reason = lostOutputReason(); !reason.isEmpty()) {
        reportOnStderr(QStringLiteral("%1: was written, but its report could not be printed "
                                      "(standard output: %2)")
                           .arg(shownPath(path), reason));
        status = kExitWrittenWithProblem;
    }
    if (!afterWrite.ok()) {
        reportOnStderr(afterWrite.message());
        status = kExitWrittenWithProblem;
    }
    return status;
}

} // namespace vantrel::cli
