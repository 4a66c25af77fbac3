#include <QTest>

class TstPrevieweditmerge : public QObject
{
    Q_OBJECT
};

QTEST_GUILESS_MAIN(TstPrevieweditmerge)
#include "tst_previeweditmerge.moc"
