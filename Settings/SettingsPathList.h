#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;

// A list of paths that belong to someone else, with a button that asks for the selected one to
// be given up, for the settings panes. From top to bottom: the list, one path a row as
// setPaths() last gave them (native separators, a long path loses its middle); in its place
// while it is empty a note; and the button, enabled while a path is selected, which emits
// requested(). The list changes only through setPaths().
class SettingsPathList : public QWidget
{
    Q_OBJECT
public:
    // The object names of the list, the note and the button are given.
    SettingsPathList(const QString &listName, const QString &noteName, const QString &buttonName,
                     QWidget *parent = nullptr);

    // The list; a label for the row makes it its buddy.
    QListWidget *list() const { return m_list; }

    void setTexts(const QString &emptyNote, const QString &button);
    // Fonts, colours and the list's height after a change of style.
    void applyStyle();

    // The paths listed, in this order. A selected path that is still listed stays selected.
    void setPaths(const QStringList &paths);
    QStringList paths() const;

Q_SIGNALS:
    // The user asked to give up `path`, one of the listed ones.
    void requested(const QString &path);

private:
    void fitList();
    void showButtonState();

    QListWidget *m_list = nullptr;
    QLabel *m_note = nullptr;
    QPushButton *m_button = nullptr;
};
