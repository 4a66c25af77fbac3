#include <QTest>

class TstSyntaxtokenizer : public QObject
{
    Q_OBJECT
};

QTEST_GUILESS_MAIN(TstSyntaxtokenizer)
#include "tst_syntaxtokenizer.moc"
