// The commands of vantrel-cli. Each returns the process's exit status.
#pragma once

#include <QString>

namespace vantrel::cli {

int runShow(const QString& path, bool json);
int runExport(const QString& exePath, const QString& outPath);
int runApply(const QString& inPath, const QString& exePath);
int runDiff(const QString& pathA, const QString& pathB);
int runDefaults(const QString& outPath);

} // namespace vantrel::cli
