// Where the commands write, and the one-line refusals on the error stream.
#pragma once

#include "fileio/fileio.h"

#include <QByteArray>
#include <QString>

#include <string>

namespace vantrel::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitDifferent = 1; // diff found differences
inline constexpr int kExitRefused = 2;   // a usage error or an input refused; nothing written
inline constexpr int kExitWrittenWithProblem = 3; // written, but something after it failed

// The name the messages begin with.
QString programName();

// A command's two streams: its report on the output, refusals and problems
// on the error stream, one line at a time, ending in '\n'. The program
// writes to its standard streams; a test can put its own in their place.
class Console {
public:
    virtual ~Console() = default;

    void printLine(const std::string& line);
    void printLine(const QString& line);
    // "vantrel-cli: <message>" on the error stream, after everything printed
    // so far has been handed to the output, so that the two keep their order
    // where they reach the same file.
    void reportError(const QString& message);

    // Empty when everything printed so far has reached the output, otherwise
    // why it has not.
    virtual QString lostOutputReason() = 0;

protected:
    virtual void writeOutput(const QString& text) = 0;
    virtual void flushOutput() = 0;
    virtual void writeError(const QString& text) = 0;
};

// The process's standard output and standard error: to a file or a pipe
// the text goes in the system's encoding, the same bytes on every system;
// on Windows, to a console it goes as UTF-16, which shows every name as
// typed whatever the console's code page.
class StandardConsole final : public Console {
public:
    StandardConsole();

    QString lostOutputReason() override;

protected:
    void writeOutput(const QString& text) override;
    void flushOutput() override;
    void writeError(const QString& text) override;

private:
    // The console behind each stream; null where it is redirected, and on
    // every system but Windows.
    void* m_outputConsole = nullptr;
    void* m_errorConsole = nullptr;
    // Why text for the output console was lost; empty while nothing was.
    QString m_consoleFailure;
    // Why a write to the output stream first failed, where the system said:
    // output longer than the stream's buffer meets the failure before the
    // flush that looks for it.
    QString m_outputFailure;
};

// The path as the user's system writes it.
QString shownPath(const QString& path);

// Text typed on the command line (a key, a value) as a refusal shows it:
// a tab, a line end and every other control character written as the
// shell's $'...' writes it (\t, \n, \r, \x1b, \u0085), a backslash doubled,
// so that nothing unseen stands in the text.
QString shownText(const QString& text);

// "vantrel-cli: <path>: <reason>" on the error stream; returns kExitRefused.
int refuse(Console& console, const QString& path, const QString& reason);
int refuse(Console& console, const FileError& error);
// "vantrel-cli: <message>" for a usage error; returns kExitRefused.
int usageError(Console& console, const QString& message);

// The exit status once the output is flushed: a command whose output was
// lost (a full disk, a closed pipe) has not succeeded.
int finishOutput(Console& console, int status);

// True when the file holds its new content: written, or written but its
// folder could not be synced (which finishWritten reports).
bool leftWritten(const FileError& error);

// For a command that has written path: kExitOk once what it printed is
// flushed and nothing failed after the write (afterWrite: a failure that
// left the new content in place); otherwise a line on the error stream for
// each problem and kExitWrittenWithProblem. The file stays written, so the
// status must not be the refusal's "nothing written".
int finishWritten(Console& console, const QString& path, const FileError& afterWrite = {});

} // namespace vantrel::cli
