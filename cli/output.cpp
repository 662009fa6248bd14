/*
 * Prints the commands' output and error lines and turns a failure to print into an exit status. On
 * Windows a stream that leads to a console gets UTF-16 text directly; otherwise the text goes out
 * as bytes in the local encoding. A failed write to the output does not stop the command:
 * StandardConsole remembers it, and lostOutputReason tells it when asked. finishWritten asks after
 * a file was written and finishOutput once the command has its status, and they share
 * kExitWrittenWithProblem so that one loss is not reported twice.
 */
#include "cli/output.h"

#include <QDir>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace vantrel::cli {
namespace {

int reportRefusal(Console& console, const QString& message) {
    console.reportError(message);
    return kExitRefused;
}

QString lineText(const QString& line) {
    return line + QLatin1Char('\n');
}

void writeBytes(std::FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

#ifdef Q_OS_WIN
// The console the stream writes to, or null when it leads to a file or a
// pipe.
void* consoleOf(std::FILE* stream) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    // GetConsoleMode fails for a file or a pipe, which is what tells them from a console.
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// False with the system's reason when the console took not all of it.
bool writeToConsole(void* console, const QString& text, QString& failure) {
    // wchar_t has 16 bits on Windows, so the UTF-16 text is passed unchanged. The lengths below
    // count 16-bit units, not bytes.
    const auto* rest = reinterpret_cast<const wchar_t*>(text.utf16());
    auto left = static_cast<DWORD>(text.size());
    while (left > 0) {
        DWORD written = 0;
        // The console may take part of the text, so the loop goes on with the rest. A call that
        // succeeds but takes nothing counts as a failure, or the loop would not end.
        if (!WriteConsoleW(static_cast<HANDLE>(console), rest, left, &written, nullptr) ||
            written == 0) {
            failure =
                QStringLiteral("the console took no more text (error %1)").arg(GetLastError());
            return false;
        }
        rest += written;
        left -= written;
    }
    return true;
}
#endif

} // namespace

QString programName() {
    return QStringLiteral("vantrel-cli");
}

void Console::printLine(const std::string& line) {
    printLine(QString::fromStdString(line));
}

void Console::printLine(const QString& line) {
    writeOutput(lineText(line));
}

void Console::reportError(const QString& message) {
    // Flushed first so that, where both streams lead to the same place, the message follows the
    // lines printed before it.
    flushOutput();
    writeError(lineText(programName() + QStringLiteral(": ") + message));
}

// Both streams in binary mode on Windows: the output ends its lines with LF
// there too, so that what a command prints into a file reads byte for byte
// as on any other system.
StandardConsole::StandardConsole() {
#ifdef Q_OS_WIN
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    m_outputConsole = consoleOf(stdout);
    m_errorConsole = consoleOf(stderr);
#endif
}

// errno names the cause only when this flush fails itself; a failure met
// by an earlier write leaves only the stream's error flag.
QString StandardConsole::lostOutputReason() {
    // Text sent to the console bypasses stdout, so the checks of that stream below would not
    // notice its loss.
    if (!m_consoleFailure.isEmpty()) {
        return m_consoleFailure;
    }
    // A successful call need not reset errno, and a value left from earlier would be taken for the
    // cause.
    errno = 0;
    // Both tests are needed: a flush with nothing left to write can succeed although an earlier
    // write failed and set the error flag.
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
        return {};
    }
    if (errno != 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    return m_outputFailure.isEmpty() ? QStringLiteral("a write to it failed") : m_outputFailure;
}

void StandardConsole::writeOutput(const QString& text) {
#ifdef Q_OS_WIN
    if (m_outputConsole) {
        // After the first failure further text is dropped, which keeps the first reason.
        if (m_consoleFailure.isEmpty()) {
            writeToConsole(m_outputConsole, text, m_consoleFailure);
        }
        return;
    }
#endif
    const QByteArray bytes = text.toLocal8Bit();
    errno = 0;
    // The first reason that errno names is kept. A failure without one still sets the stream's
    // error flag, which lostOutputReason finds.
    if (std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout) !=
            static_cast<std::size_t>(bytes.size()) &&
        errno != 0 && m_outputFailure.isEmpty()) {
        m_outputFailure = QString::fromLocal8Bit(std::strerror(errno));
    }
}

void StandardConsole::flushOutput() {
    std::fflush(stdout);
}

void StandardConsole::writeError(const QString& text) {
#ifdef Q_OS_WIN
    if (m_errorConsole) {
        // Nobody is told when even the error stream is lost.
        QString ignored;
        writeToConsole(m_errorConsole, text, ignored);
        return;
    }
#endif
    writeBytes(stderr, text.toLocal8Bit());
}

QString shownPath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString shownText(const QString& text) {
    QString shown;
    for (const QChar c : text) {
        // Doubling the backslash keeps the result unambiguous: a tab shows as \t, while a
        // backslash followed by a t shows as \\t.
        if (c == QLatin1Char('\\')) {
            shown += QLatin1String("\\\\");
        } else if (c == QLatin1Char('\t')) {
            shown += QLatin1String("\\t");
        } else if (c == QLatin1Char('\n')) {
            shown += QLatin1String("\\n");
        } else if (c == QLatin1Char('\r')) {
            shown += QLatin1String("\\r");
        } else if (c.category() == QChar::Other_Control) {
            shown += c.unicode() < 0x80
                         ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                         : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            shown += c;
        }
    }
    return shown;
}

int refuse(Console& console, const QString& path, const QString& reason) {
    return reportRefusal(console, QStringLiteral("%1: %2").arg(shownPath(path), reason));
}

int refuse(Console& console, const FileError& error) {
    return reportRefusal(console, error.message());
}

int usageError(Console& console, const QString& message) {
    return reportRefusal(console, message);
}

int finishOutput(Console& console, int status) {
    if (status == kExitWrittenWithProblem) {
        return status; // the loss is reported already
    }
    // Lost output replaces the status, kExitDifferent included, with kExitRefused, so a script
    // does not take a cut-off result for a complete one.
    if (const QString reason = console.lostOutputReason(); !reason.isEmpty()) {
        return reportRefusal(
            console, QStringLiteral("standard output could not be written (%1)").arg(reason));
    }
    return status;
}

bool leftWritten(const FileError& error) {
    return error.ok() || error.kind == FileErrorKind::NotDurable;
}

// Called once the file holds its new content, so a problem here gives kExitWrittenWithProblem and
// not a refusal. Both problems may be reported, the lost output first.
int finishWritten(Console& console, const QString& path, const FileError& afterWrite) {
    int status = kExitOk;
    if (const QString reason = console.lostOutputReason(); !reason.isEmpty()) {
        console.reportError(QStringLiteral("%1: was written, but its report could not be printed "
                                           "(standard output: %2)")
                                .arg(shownPath(path), reason));
        status = kExitWrittenWithProblem;
    }
    if (!afterWrite.ok()) {
        console.reportError(afterWrite.message());
        status = kExitWrittenWithProblem;
    }
    return status;
}

} // namespace vantrel::cli
