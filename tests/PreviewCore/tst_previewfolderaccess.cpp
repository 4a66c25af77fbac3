#include "DesignSystem/Sprache.h"
#include "Preview/PreviewFolderAccess.h"
#include "TestSupport/IsolatedHome.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

using OptionalText = std::optional<QString>;

// Qt Test finds the private slots through the meta-object and runs them in declaration order. A
// slot ending in _data fills the table for the slot of the same name, which then runs once per
// row.
class TstPreviewFolderAccess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void releasedRootIsInnermost_data();
    void releasedRootIsInnermost();
    void dialogReleasesContainingFolder();
    void dialogRefusesUnrelatedFolder();
    void dialogCancelled();
    void releasingTwiceStoresOnce();
    void releaseForgets();
    void restoredAcrossInstances();
    void restoreDropsVanishedFolders();
    void restoreIgnoresForeignValues_data();
    void restoreIgnoresForeignValues();
    void fallbackRootIsTheDocumentsFolder();
    void phpChoiceRememberedPerSiteAndTakenBack();

private:
    TestSupport::IsolatedHome m_home;
    QTemporaryDir m_dir;
    // Canonical path of m_dir, without a trailing slash. Expected values are built from it, so it
    // must be free of links itself.
    QString m_base;
    // An empty argument yields the base folder without a trailing slash. The result is not
    // resolved, so path("link") still names the link and not its target.
    QString path(const QString &relative) const { return relative.isEmpty() ? m_base : m_base + u'/' + relative; }

    // Releases `folder` for `document` through a dialog that picks it.
    static OptionalText choose(PreviewFolderAccess &access, const QString &document, const QString &folder)
    {
        // Captures by value, because the callback may be kept after this function has returned and
        // its reference parameters are gone.
        access.setFolderDialog(
            [folder](const PreviewFolderAccess::FolderDialogRequest &) { return OptionalText(folder); });
        return access.requestAccessFor(document);
    }
    static QVariant stored() { return QSettings().value(PreviewFolderAccess::settingsKey); }
    // Reads the stored list as raw bytes, past the class under test. A missing key converts to an
    // empty list, so an empty result does not tell "no key" from "empty list"; tests that care ask
    // contains() instead.
    static QList<QByteArray> storedBlobs()
    {
        QList<QByteArray> blobs;
        for (const QVariant &item : stored().toList())
            blobs.append(item.toByteArray());
        return blobs;
    }
};

void TstPreviewFolderAccess::initTestCase()
{
    QVERIFY(m_home.isValid());
    QCoreApplication::setOrganizationName(u"larkspur-tests"_s);
    QCoreApplication::setApplicationName(u"tst_previewfolderaccess"_s);
    Sprache::setMitgelieferterOrdnerFuerTests(QString()); // the German texts themselves
    // Stops the run before init() can delete a key from the real user's settings.
    QVERIFY2(QSettings().fileName().contains(u".qttest"_s), qPrintable(QSettings().fileName()));

    QVERIFY(m_dir.isValid());
    // A temporary directory can itself lie behind a link. The class answers with resolved paths,
    // so comparisons against the unresolved one would fail there.
    m_base = QDir(m_dir.path()).canonicalPath();
    QDir base(m_base);
    // Only folders are created. The documents named in the tests, such as site/index.html, do not
    // exist, so lookups must work from the path alone.
    for (const QString &folder : {u"site/blog"_s, u"site2"_s, u"other"_s, u"a"_s, u"b"_s, u"c"_s})
        QVERIFY(base.mkpath(folder));
    // Makes "link" a second name for "site": link/blog/post.html and site/blog/post.html mean the
    // same document.
    QVERIFY(QFile::link(path(u"site"_s), path(u"link"_s)));
}

// Runs before every test function and every data row. It clears the released folders only, not the
// PHP choices.
void TstPreviewFolderAccess::init()
{
    QSettings().remove(PreviewFolderAccess::settingsKey);
}

void TstPreviewFolderAccess::releasedRootIsInnermost_data()
{
    QTest::addColumn<QStringList>("released");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("expected"); // empty: none
    QTest::newRow("nested: the innermost wins")
        << QStringList{u"site"_s, u"site/blog"_s} << u"site/blog/post.html"_s << u"site/blog"_s;
    QTest::newRow("nested, released the other way round")
        << QStringList{u"site/blog"_s, u"site"_s} << u"site/blog/post.html"_s << u"site/blog"_s;
    QTest::newRow("outer one for a document above the inner")
        << QStringList{u"site"_s, u"site/blog"_s} << u"site/index.html"_s << u"site"_s;
    QTest::newRow("directly in the folder") << QStringList{u"site"_s} << u"site/index.html"_s << u"site"_s;
    // "site2" starts with the text "site", so a plain prefix comparison without the separator
    // would wrongly match.
    QTest::newRow("name prefix is not containment") << QStringList{u"site"_s} << u"site2/x.html"_s << QString();
    QTest::newRow("the folder itself is not contained") << QStringList{u"site/blog"_s} << u"site/blog"_s << QString();
    QTest::newRow("document given through a link") << QStringList{u"site"_s} << u"link/blog/post.html"_s << u"site"_s;
    QTest::newRow("nothing released") << QStringList{} << u"site/index.html"_s << QString();
}

void TstPreviewFolderAccess::releasedRootIsInnermost()
{
    QFETCH(QStringList, released);
    QFETCH(QString, document);
    QFETCH(QString, expected);
    PreviewFolderAccess access;
    // Every release is made for site/blog/post.html, whatever document the row looks up. A row can
    // therefore release only folders above that file, or the request would be refused.
    for (const QString &folder : released)
        QCOMPARE(choose(access, path(u"site/blog/post.html"_s), path(folder)), OptionalText(path(folder)));
    const OptionalText root = access.releasedRootFor(path(document));
    // The empty case is split off first, because path() would turn an empty name into the base
    // folder instead of "none".
    QCOMPARE(root, expected.isEmpty() ? OptionalText() : OptionalText(path(expected)));
    if (root)
        QCOMPARE(access.rootFor(path(document)), root);
}

void TstPreviewFolderAccess::dialogReleasesContainingFolder()
{
    PreviewFolderAccess access;
    QSignalSpy changed(&access, &PreviewFolderAccess::releasedFoldersChanged);
    PreviewFolderAccess::FolderDialogRequest asked;
    access.setFolderDialog([&](const PreviewFolderAccess::FolderDialogRequest &request) {
        asked = request;
        return OptionalText(path(u"link"_s)); // the grandparent, reached through a link
    });
    QCOMPARE(access.requestAccessFor(path(u"site/blog/post.html"_s)), OptionalText(path(u"site"_s)));

    // The dialog opens in the document's own folder, although a folder further up is picked.
    QCOMPARE(asked.startFolder, path(u"site/blog"_s));
    QCOMPARE(asked.acceptLabel, u"Freigeben"_s);
    QCOMPARE(asked.message,
             u"Wähle den Ordner, der die Wurzel deiner Website ist. Die Vorschau liest daraus Bilder, "
             u"Stylesheets, Skripte und Schriften. Pfade wie /bilder/kopf.jpg beziehen sich auf diesen "
             u"Ordner."_s);
    QCOMPARE(access.releasedFolders(), QStringList{path(u"site"_s)});
    QCOMPARE(changed.size(), 1);
    // Storage holds the resolved path as UTF-8 bytes, not the link that the dialog returned.
    QCOMPARE(storedBlobs(), QList<QByteArray>{path(u"site"_s).toUtf8()});
}

void TstPreviewFolderAccess::dialogRefusesUnrelatedFolder()
{
    PreviewFolderAccess access;
    QSignalSpy changed(&access, &PreviewFolderAccess::releasedFoldersChanged);
    // Each call covers one message and must come before the code that logs it. The test also fails
    // if the message does not appear, so this checks the logging too.
    QTest::ignoreMessage(QtCriticalMsg, "released folder does not contain the document — ignored");
    QCOMPARE(choose(access, path(u"site/index.html"_s), path(u"site2"_s)), OptionalText());
    QTest::ignoreMessage(QtCriticalMsg, "released folder does not contain the document — ignored");
    // The document's own path is not a folder that contains it.
    QCOMPARE(choose(access, path(u"site/blog"_s), path(u"site/blog"_s)), OptionalText());
    QVERIFY(access.releasedFolders().isEmpty());
    QCOMPARE(changed.size(), 0);
    QVERIFY(!QSettings().contains(PreviewFolderAccess::settingsKey));
}

void TstPreviewFolderAccess::dialogCancelled()
{
    PreviewFolderAccess access;
    access.setFolderDialog([](const PreviewFolderAccess::FolderDialogRequest &) { return OptionalText(); });
    QCOMPARE(access.requestAccessFor(path(u"site/index.html"_s)), OptionalText());
    QVERIFY(access.releasedFolders().isEmpty());
    QVERIFY(!QSettings().contains(PreviewFolderAccess::settingsKey));
}

void TstPreviewFolderAccess::releasingTwiceStoresOnce()
{
    PreviewFolderAccess access;
    QCOMPARE(choose(access, path(u"site/index.html"_s), path(u"site"_s)), OptionalText(path(u"site"_s)));
    // Created after the first release, so it counts only signals from the repeated one.
    QSignalSpy changed(&access, &PreviewFolderAccess::releasedFoldersChanged);
    // Differs from the first release in document, link and trailing slash, yet resolves to the
    // same folder and must not add an entry.
    QCOMPARE(choose(access, path(u"site/blog/post.html"_s), path(u"link/"_s)), OptionalText(path(u"site"_s)));
    QCOMPARE(access.releasedFolders(), QStringList{path(u"site"_s)});
    QCOMPARE(storedBlobs().size(), 1);
    QCOMPARE(changed.size(), 0);
}

void TstPreviewFolderAccess::releaseForgets()
{
    PreviewFolderAccess access;
    choose(access, path(u"site/index.html"_s), path(u"site"_s));
    choose(access, path(u"site/blog/post.html"_s), path(u"site/blog"_s));
    QSignalSpy changed(&access, &PreviewFolderAccess::releasedFoldersChanged);

    access.release(path(u"other"_s)); // never released
    QCOMPARE(changed.size(), 0);
    // Release resolves its argument as well: link/blog/ removes the entry site/blog.
    access.release(path(u"link/blog/"_s));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(access.releasedFolders(), QStringList{path(u"site"_s)});
    QCOMPARE(storedBlobs(), QList<QByteArray>{path(u"site"_s).toUtf8()});
    // With the inner folder gone, the outer one takes over for the same document.
    QCOMPARE(access.releasedRootFor(path(u"site/blog/post.html"_s)), OptionalText(path(u"site"_s)));

    access.release(path(u"site"_s));
    QVERIFY(access.releasedFolders().isEmpty());
    QVERIFY(storedBlobs().isEmpty());
    QCOMPARE(PreviewFolderAccess().releasedFolders(), QStringList());
}

void TstPreviewFolderAccess::restoredAcrossInstances()
{
    {
        PreviewFolderAccess first;
        choose(first, path(u"site/blog/post.html"_s), path(u"site/blog"_s));
        // Read while the first instance is still alive, so a release must be stored at once and
        // not on destruction.
        QCOMPARE(PreviewFolderAccess().releasedFolders(), QStringList{path(u"site/blog"_s)}); // a single one
        choose(first, path(u"site/index.html"_s), path(u"site"_s));
    }
    PreviewFolderAccess second;
    // The order is that of release, not alphabetical or by depth: site/blog was released before
    // site.
    QCOMPARE(second.releasedFolders(), (QStringList{path(u"site/blog"_s), path(u"site"_s)}));
    QCOMPARE(second.releasedRootFor(path(u"site/blog/post.html"_s)), OptionalText(path(u"site/blog"_s)));
}

void TstPreviewFolderAccess::restoreDropsVanishedFolders()
{
    PreviewFolderAccess first;
    for (const QString &folder : {u"a"_s, u"b"_s, u"c"_s})
        choose(first, path(folder + u"/x.html"_s), path(folder));
    QVERIFY(QDir(path(u"b"_s)).removeRecursively());

    PreviewFolderAccess second;
    QCOMPARE(second.releasedFolders(), (QStringList{path(u"a"_s), path(u"c"_s)}));
    // Restoring also cleans the storage: a, b, c becomes a, c, with the order of the rest kept.
    QCOMPARE(storedBlobs(), (QList<QByteArray>{path(u"a"_s).toUtf8(), path(u"c"_s).toUtf8()}));
    // Puts the shared folder back for whatever runs later.
    QVERIFY(QDir(m_base).mkpath(u"b"_s));
}

void TstPreviewFolderAccess::restoreIgnoresForeignValues_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("missing key") << QVariant();
    // Both texts name folders that exist on a Unix system, so they must be turned down for their
    // type. Text converts to bytes without complaint, and a check on the converted value alone
    // would accept them.
    QTest::newRow("text") << QVariant(u"/tmp"_s);
    QTest::newRow("a list of texts") << QVariant(QVariantList{QVariant(u"/tmp"_s), QVariant(u"/"_s)});
}

void TstPreviewFolderAccess::restoreIgnoresForeignValues()
{
    QFETCH(QVariant, value);
    // An invalid value stands for the missing key, so nothing is written, and reading it back
    // gives an invalid value again.
    if (value.isValid())
        QSettings().setValue(PreviewFolderAccess::settingsKey, value);
    PreviewFolderAccess access;
    QVERIFY(access.releasedFolders().isEmpty());
    // Nothing is written back: the foreign value stays as it was.
    QCOMPARE(stored(), value);
}

void TstPreviewFolderAccess::fallbackRootIsTheDocumentsFolder()
{
    PreviewFolderAccess access;
    QCOMPARE(access.fallbackRootFor(path(u"site/blog/post.html"_s)), OptionalText(path(u"site/blog"_s)));
    QCOMPARE(access.fallbackRootFor(path(u"link/blog/post.html"_s)), OptionalText(path(u"site/blog"_s)));
    // The folder "gone" does not exist, so there is no fallback, and rootFor() has nothing to
    // return either.
    QCOMPARE(access.fallbackRootFor(path(u"gone/post.html"_s)), OptionalText());
    QCOMPARE(access.rootFor(path(u"site/blog/post.html"_s)), OptionalText(path(u"site/blog"_s)));
    QCOMPARE(access.rootFor(path(u"gone/post.html"_s)), OptionalText());

    if (::geteuid() != 0) { // the superuser reads every folder
        QVERIFY(QDir(m_base).mkpath(u"locked"_s));
        // Write permission alone leaves the folder existing but unreadable, which must count as no
        // fallback.
        QVERIFY(QFile::setPermissions(path(u"locked"_s), QFileDevice::WriteOwner));
        QCOMPARE(access.fallbackRootFor(path(u"locked/page.html"_s)), OptionalText());
        // Access is restored so that the temporary directory can be removed at the end.
        QVERIFY(QFile::setPermissions(path(u"locked"_s),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }

    // A released folder comes before the document's own folder.
    choose(access, path(u"site/blog/post.html"_s), path(u"site"_s));
    QCOMPARE(access.rootFor(path(u"site/blog/post.html"_s)), OptionalText(path(u"site"_s)));
}

void TstPreviewFolderAccess::phpChoiceRememberedPerSiteAndTakenBack()
{
    {
        PreviewFolderAccess first;
        QSignalSpy changed(&first, &PreviewFolderAccess::phpAllowedChanged);
        // Three states are kept apart: no value means not yet decided, false means declined, true
        // means allowed.
        QCOMPARE(first.phpAllowed(path(u"site"_s)), std::nullopt);
        first.setPhpAllowed(path(u"link"_s), true); // the same folder, through its link
        first.setPhpAllowed(path(u"site2"_s), false);
        first.setPhpAllowed(path(u"site2"_s), false); // no change: no signal
        // Three calls, two signals: site allowed, site2 declined, and the repeated decline stays
        // silent.
        QCOMPARE(changed.count(), 2);
        // The signal's first argument is the resolved folder, even though the choice was made
        // through the link.
        QCOMPARE(changed.first().first().toString(), path(u"site"_s));
    }
    PreviewFolderAccess second;
    QCOMPARE(second.phpAllowed(path(u"site"_s)), std::optional<bool>(true));
    // A choice is not inherited by subfolders, unlike a released folder, which covers the
    // documents below it.
    QCOMPARE(second.phpAllowed(path(u"site/blog"_s)), std::nullopt); // a site of its own
    QCOMPARE(second.phpAllowed(path(u"site2"_s)), std::optional<bool>(false));
    second.setPhpAllowed(path(u"site2"_s), true);        // switched
    second.setPhpAllowed(path(u"site"_s), std::nullopt); // taken back: asked again
    PreviewFolderAccess third;
    QCOMPARE(third.phpAllowed(path(u"site"_s)), std::nullopt);
    QCOMPARE(third.phpAllowed(path(u"site2"_s)), std::optional<bool>(true));
    // Allowed and declined sites sit under separate keys. Switching site2 moves it from one to the
    // other, and taking back site removes it, leaving site2 alone here.
    QCOMPARE(QSettings().value(u"previewPhpAllowedSites"_s).toStringList(), QStringList{path(u"site2"_s)});
    // When the last declined site goes, the key goes too, rather than staying behind with an empty
    // list.
    QVERIFY(!QSettings().contains(u"previewPhpDeclinedSites"_s));
}

// Supplies main(). The include after it is needed because a class with Q_OBJECT is defined in a
// source file, so its generated code must be compiled here.
QTEST_MAIN(TstPreviewFolderAccess)
#include "tst_previewfolderaccess.moc"
