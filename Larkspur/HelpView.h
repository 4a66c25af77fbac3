#pragma once

#include "DesignSystem/Mass.h"

#include <QList>
#include <QScrollArea>
#include <QString>
#include <QUuid>

class UnterstuetzungBlock;

// The content of the help window: a scrolling column with the program's name and tagline, the
// six help topics, the support block ("Mitmachen") and the credit line.
//
// Every text is looked up once, when the view is built, and keeps that language; the help window
// builds a new view when the interface language changes. No text is ever cut short: the column
// wraps each text over as many lines as it needs and the scroll area scrolls.
class HelpView : public QScrollArea
{
    Q_OBJECT
public:
    struct Topic
    {
        QUuid id;         // a new random identifier for every topic of every view
        QString titleKey; // the heading, already looked up
        QString bodyKey;  // the text, already looked up
    };

    static constexpr int MinimumWidth = 480;
    static constexpr int MinimumHeight = 520;
    static constexpr int ColumnWidth = 520; // the column's widest, without its padding
    static constexpr int Padding = int(Mass::weit);

    explicit HelpView(QWidget *parent = nullptr);

    const QList<Topic> &topics() const { return m_topics; }
    UnterstuetzungBlock *supportBlock() const { return m_support; }

    // The six topics in their order, looked up in the language in effect now.
    static QList<Topic> makeTopics();

private:
    QList<Topic> m_topics;
    UnterstuetzungBlock *m_support = nullptr;
};
