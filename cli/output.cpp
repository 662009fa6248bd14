#include "cli/output.h"

#include <QDir>

#include <cstdio>

namespace vantrel::cli {
namespace {

void writeLine(std::FILE* stream, const QString& line) {
    const QByteArray bytes = (line + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

int reportRefusal(const QString& message) {
    std::fflush(stdout);
    writeLine(stderr, programName() + QStringLiteral(": ") + message);
    return kExitRefused;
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
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        return reportRefusal(QStringLiteral("standard output could not be written"));
    }
    return status;
}

} // namespace vantrel::cli
