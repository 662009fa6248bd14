// A home folder of the test process's own, so that what Qt and the editor
// remember (the file dialogs' history in QtProject.conf, the editor's
// settings) never reaches the user's files nor another run of the suite.
#pragma once

#include <QTest>

namespace vantrel::test {

// Points HOME and the XDG folders at a new, empty folder that lives until
// the process ends. Call before the application object exists.
void useOwnHome();

} // namespace vantrel::test

// QTEST_MAIN, in a home folder of the suite's own.
#define VANTREL_QTEST_MAIN(TestObject)                                                             \
    static const bool vantrelOwnHome = (vantrel::test::useOwnHome(), true);                        \
    QTEST_MAIN(TestObject)
