// Standard output and the one-line refusals on standard error.
#pragma once

#include "fileio/fileio.h"

#include <QString>

#include <string>

namespace vantrel::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitDifferent = 1; // diff found differences
inline constexpr int kExitRefused = 2;   // a usage error or an input refused; nothing written
inline constexpr int kExitWrittenWithProblem = 3; // written, but something after it failed

// The name the messages begin with.
QString programName();

void printLine(const std::string& line);
void printLine(const QString& line);

// The path as the user's system writes it.
QString shownPath(const QString& path);

// "vantrel-cli: <path>: <reason>" on standard error; returns kExitRefused.
int refuse(const QString& path, const QString& reason);
int refuse(const FileError& error);
// "vantrel-cli: <message>" for a usage error; returns kExitRefused.
int usageError(const QString& message);

// The exit status once standard output is flushed: a command whose output
// was lost (a full disk, a closed pipe) has not succeeded.
int finishOutput(int status);

// For a command that has written path: kExitOk once what it printed is
// flushed and nothing failed after the write (afterWrite: a failure that
// left the new content in place); otherwise a line on standard error for
// each problem and kExitWrittenWithProblem. The file stays written, so the
// status must not be the refusal's "nothing written".
int finishWritten(const QString& path, const FileError& afterWrite = {});

} // namespace vantrel::cli
