#include <QTest>

class TstIndentationengine : public QObject
{
    Q_OBJECT
};

QTEST_GUILESS_MAIN(TstIndentationengine)
#include "tst_indentationengine.moc"
