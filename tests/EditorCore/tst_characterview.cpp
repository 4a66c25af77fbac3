#include <QTest>
class TstCharacterview : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(TstCharacterview)
#include "tst_characterview.moc"
