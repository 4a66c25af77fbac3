#include <QTest>
class TstHtmldocument : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(TstHtmldocument)
#include "tst_htmldocument.moc"
