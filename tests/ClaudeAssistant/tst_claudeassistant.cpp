// The assistant's key store and panels. The program runs one of two test classes, chosen by the
// session it finds itself in (see with-keyring.sh): against a real gnome-keyring, or where no
// Secret Service answers. Either way it never touches the user's own keyring.

#include "KeyringTestSupport.h"

#include <QApplication>
#include <QStandardPaths>

#include <cstdio>

using namespace Qt::StringLiterals;

int runWithKeyring(int argc, char **argv);
int runWithoutKeyring(int argc, char **argv);

int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(u"LarkspurTests"_s);
    QCoreApplication::setApplicationName(u"tst_claudeassistant"_s);

    if (qgetenv("LARKSPUR_TEST_KEYRING") == "gnome-keyring")
        return runWithKeyring(argc, argv);
    return runWithoutKeyring(argc, argv);
}
