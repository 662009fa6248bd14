// The yardstick of vantrel-cli's own work: a program that starts Qt's core
// as vantrel-cli does, and does nothing else. Loading Qt's libraries alone
// costs several times a run of cat, so set against it a command's time says
// what the command itself costs.

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return 0;
}
