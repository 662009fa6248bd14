/*
 * Makes a temporary home folder for the test process and points the environment at it; when that
 * fails, the process ends rather than going on in the user's own home.
 */
#include "support/own_home.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace vantrel::test {

void useOwnHome() {
    static std::optional<QTemporaryDir> home;
    home.emplace();
    if (!home->isValid()) {
        std::fprintf(stderr, "cannot make a home folder for the test: %s\n",
                     qPrintable(home->errorString()));
        std::exit(1);
    }
    const QByteArray root = QDir::toNativeSeparators(home->path()).toLocal8Bit();
    qputenv("HOME", root);
    const struct {
        const char* variable;
        const char* folder;
    } xdgFolders[] = {{"XDG_CONFIG_HOME", "/.config"},
                      {"XDG_CACHE_HOME", "/.cache"},
                      {"XDG_DATA_HOME", "/.local/share"},
                      {"XDG_STATE_HOME", "/.local/state"}};
    for (const auto& [variable, folder] : xdgFolders) {
        // Setting a variable creates nothing, so the folder is made first, with the folders above
        // it, as .local/share needs.
        QDir().mkpath(QString::fromLocal8Bit(root + folder));
        qputenv(variable, root + folder);
    }
}

} // namespace vantrel::test
