#include <QTest>

class TstHtmlformatter : public QObject
{
    Q_OBJECT
};

QTEST_GUILESS_MAIN(TstHtmlformatter)
#include "tst_htmlformatter.moc"
