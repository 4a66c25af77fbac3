/*
 * Builds the starter page once, on the first call, and hands out a reference that stays valid
 * until static objects are destroyed at exit.
 */
#include "DocumentTemplate.h"

namespace DocumentTemplate {
const QString &newHTML()
{
    // Pure ASCII, so its 123 UTF-16 units are also 123 bytes in UTF-8.
    static const QString text = QStringLiteral("<!DOCTYPE html>\n"
                                               "<html>\n"
                                               "\t<head>\n"
                                               "\t\t<meta charset=\"utf-8\">\n"
                                               "\t\t<title>Neues Dokument</title>\n"
                                               "\t</head>\n"
                                               "\t<body>\n"
                                               "\n"
                                               "\t</body>\n"
                                               "</html>\n");
    return text;
}
}
