#pragma once

#include <QObject>
#include <QString>

class QSettings;

// The three application-wide editor preferences, kept in the per-user settings store under the
// keys "editorFontSize", "editorThemeID" and "checkForUpdatesAtLaunch". One instance per
// application; read from the store once at construction, written at once on every assignment.
// There is no range check: any size and any theme id are kept as they are.
//
// Reading at construction: a value that is not a number (the settings file keeps numbers as
// their text, so "15.5" is one, "groß" is not) leaves the font size at 13.0; a value that is not
// a text or number leaves the theme at "dezent"; the launch check takes a boolean, a number or
// the text "true"/"false"/"1"/"0" and is otherwise off. Constructing never writes to the store.
class AppSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double editorFontSize READ editorFontSize WRITE setEditorFontSize NOTIFY changed)
    Q_PROPERTY(QString editorThemeID READ editorThemeID WRITE setEditorThemeID NOTIFY changed)
    Q_PROPERTY(
        bool checkForUpdatesAtLaunch READ checkForUpdatesAtLaunch WRITE setCheckForUpdatesAtLaunch NOTIFY changed)
    Q_PROPERTY(bool completeCloseTags READ completeCloseTags WRITE setCompleteCloseTags NOTIFY changed)
    Q_PROPERTY(bool closeTagsOnGreater READ closeTagsOnGreater WRITE setCloseTagsOnGreater NOTIFY changed)
    Q_PROPERTY(bool showLineNumbers READ showLineNumbers WRITE setShowLineNumbers NOTIFY changed)
    Q_PROPERTY(bool wrapLongLines READ wrapLongLines WRITE setWrapLongLines NOTIFY changed)
    Q_PROPERTY(bool previewFollowsScroll READ previewFollowsScroll WRITE setPreviewFollowsScroll NOTIFY changed)

public:
    // `store` is the settings store to use (not owned); nullptr means the application's default
    // QSettings.
    explicit AppSettings(QSettings *store = nullptr, QObject *parent = nullptr);
    ~AppSettings() override;

    double editorFontSize() const { return m_editorFontSize; }
    QString editorThemeID() const { return m_editorThemeID; }
    bool checkForUpdatesAtLaunch() const { return m_checkForUpdatesAtLaunch; }
    // Whether typing "</" in the editor adds the rest of the close tag: key "completeCloseTags",
    // read as the launch check is, on when absent.
    bool completeCloseTags() const { return m_completeCloseTags; }
    // Whether typing the '>' of a start tag adds its end tag: key "closeTagsOnGreater", read as
    // the launch check is, on when absent.
    bool closeTagsOnGreater() const { return m_closeTagsOnGreater; }
    // Line numbers beside the text ("showLineNumbers", on unless stored off) and soft wrapping
    // of long lines ("wrapLongLines", on unless stored off); read like the launch check.
    bool showLineNumbers() const { return m_showLineNumbers; }
    bool wrapLongLines() const { return m_wrapLongLines; }
    // Whether code and page scroll together: key "previewFollowsScroll", read like the launch
    // check, on when absent.
    bool previewFollowsScroll() const { return m_previewFollowsScroll; }

    void setEditorFontSize(double size);
    void setEditorThemeID(const QString &id);
    void setCheckForUpdatesAtLaunch(bool check);
    void setCompleteCloseTags(bool complete);
    void setCloseTagsOnGreater(bool close);
    void setShowLineNumbers(bool show);
    void setWrapLongLines(bool wrap);
    void setPreviewFollowsScroll(bool follow);

Q_SIGNALS:
    // Every assignment notifies, also one that leaves the value as it was.
    void changed();

private:
    QSettings *m_store;
    bool m_ownsStore;
    double m_editorFontSize = 13.0;
    QString m_editorThemeID;
    bool m_checkForUpdatesAtLaunch = false;
    bool m_completeCloseTags = true;
    bool m_closeTagsOnGreater = true;
    bool m_showLineNumbers = true;
    bool m_wrapLongLines = true;
    bool m_previewFollowsScroll = true;
};
