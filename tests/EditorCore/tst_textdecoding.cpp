#include <QTest>
class TstTextdecoding : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(TstTextdecoding)
#include "tst_textdecoding.moc"
