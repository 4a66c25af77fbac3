#pragma once

#include <QList>
#include <QObject>
#include <QWidget>

class QAction;
class QMenu;
class QPushButton;
namespace TextStyle {
class TonedLabel;
}

// The support links: writing feedback by e-mail and donating (Unterstuetzung.h builds the URLs).
// Both hand their URL to the desktop's default handler (QDesktopServices::openUrl); what happens
// when there is no mail program or browser is the desktop's affair.

// The two menu items of the Help menu: "Rückmeldung schreiben" and "Larkspur unterstützen".
// Created once and shared by every window's menu; the labels follow the interface language.
class UnterstuetzungBefehle : public QObject
{
    Q_OBJECT
public:
    explicit UnterstuetzungBefehle(QObject *parent = nullptr);

    QAction *feedback() const { return m_feedback; }
    QAction *donate() const { return m_donate; }
    QList<QAction *> actions() const { return {m_feedback, m_donate}; }

    void addTo(QMenu *menu);
    void retranslate();

private:
    QAction *m_feedback;
    QAction *m_donate;
};

// The support block at the end of the help window: the note that the program is free and owes
// its quality to its users' feedback, then the buttons "Rückmeldung schreiben" and "Spenden".
// Labelled in the language in effect when it was built.
class UnterstuetzungBlock : public QWidget
{
    Q_OBJECT
public:
    explicit UnterstuetzungBlock(QWidget *parent = nullptr);

    TextStyle::TonedLabel *note() const { return m_note; }
    QPushButton *feedbackButton() const { return m_feedback; }
    QPushButton *donateButton() const { return m_donate; }

private:
    TextStyle::TonedLabel *m_note;
    QPushButton *m_feedback;
    QPushButton *m_donate;
};

namespace Unterstuetzung {
// Hand the feedback e-mail or the donation page to the desktop.
void openFeedback();
void openDonation();
}
