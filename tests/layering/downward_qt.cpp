// A file of the text engine includes what the engine links: QtCore.
#include <QString>

int probeDownward()
{
    return int(QString().size());
}
