/*
 * Builds the help page in the constructor, as one tall column of labels inside a scroll area, with
 * a divider between header, topics, support block and credit. makeTopics() runs first, from the
 * initializer list, and the loop then turns each stored topic into a heading and a body label.
 * Texts pass through t() on the way in, so the labels hold finished strings. Nested layouts give
 * each section its own inner spacing.
 */
#include "HelpView.h"

#include "Larkspur/AuxiliaryStyle.h"
#include "Larkspur/Donation.h"

#include "DesignSystem/Mass.h"
#include "DesignSystem/Schrift.h"
#include "DesignSystem/Sprache.h"
#include "DesignSystem/TextStyle.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace AuxiliaryStyle;
using namespace TextStyle;

// The order of this list is the order on the page. Adjacent literals join into one string before
// t() sees it, so the space at the end or start of a piece is part of the text that is looked up.
// Each call creates new ids, so two lists differ in their ids even when the language is the same.
QList<HelpView::Topic> HelpView::makeTopics()
{
    auto topic = [](const QString &title, const QString &body) { return Topic{QUuid::createUuid(), title, body}; };
    return {
        topic(t(u"Schreiben & Einrücken"_s),
              t(u"Tippe deinen Code im linken Bereich. Beim Drücken der Eingabetaste rückt Larkspur die "
                u"neue Zeile automatisch passend zur Verschachtelung deiner Tags und Klammern ein."
                u" Das Menü „Einfügen“ setzt fertige Bausteine an der Schreibmarke ein, einen Link auch mit "
                u"Strg+Umschalt+L."_s)),
        topic(t(u"Syntax formatieren"_s),
              t(u"Der Befehl „Syntax formatieren“ im Menü „Bearbeiten“ (oder ⌃I) rückt das gesamte "
                u"Dokument sauber neu ein – ideal, wenn du Code eingefügt hast oder die Struktur "
                u"durcheinandergeraten ist."_s)),
        topic(t(u"Live-Vorschau"_s),
              t(u"Mit dem Vorschau-Knopf in der Symbolleiste blendest du die Live-Vorschau rechts ein "
                u"oder aus. Sie aktualisiert sich, während du schreibst. Du kannst Text auch direkt in "
                u"der Vorschau bearbeiten – einfach hineinklicken und tippen, deine Änderungen fließen "
                u"sofort in den Code zurück. Hinweis: Beim Bearbeiten in der Vorschau kann die "
                u"Formatierung des Quelltexts geringfügig normalisiert werden."_s)),
        topic(t(u"Bilder, CSS und Schriften in der Vorschau"_s),
              t(u"Die Vorschau zeigt nicht nur den Quelltext des geöffneten Dokuments, sondern auch die "
                u"Dateien, die es einbindet: Stylesheets, Bilder, Skripte und Schriften. Dafür braucht "
                u"sie einmalig Zugriff auf deinen Projektordner. Ein Hinweis oben in der Vorschau bietet "
                u"die Freigabe an. Wähle dort den Ordner, der die Wurzel deiner Website ist, dann lösen "
                u"auch wurzelabsolute Pfade wie /bilder/kopf.jpg genauso auf wie später auf dem Server. "
                u"Die Freigabe gilt dauerhaft, Dateien außerhalb dieses Ordners liest die Vorschau "
                u"nicht."_s)),
        topic(t(u"Sprache"_s),
              t(u"In den Einstellungen (⌘,) wählst du die Sprache der Oberfläche: Systemsprache, Deutsch "
                u"oder Englisch."_s)),
        topic(t(u"Claude-Assistent (optional)"_s),
              t(u"Hinterlegst du in den Einstellungen deinen eigenen Anthropic-API-Schlüssel, kann dir "
                u"Claude beim Schreiben und Prüfen von Code helfen. Ganz ohne Schlüssel funktioniert "
                u"Larkspur vollständig."_s)),
    };
}

HelpView::HelpView(QWidget *parent) : QScrollArea(parent), m_topics(makeTopics())
{
    setObjectName(u"helpView"_s);
    setMinimumSize(MinimumWidth, MinimumHeight);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lets the holder follow the width of the viewport, so that the labels wrap again on each
    // resize. With the horizontal bar switched off, text wider than the viewport could not be
    // reached.
    setWidgetResizable(true);

    // Has no parent yet; adding it to the holder's row at the end gives it one.
    auto *column = new QWidget;
    column->setObjectName(u"helpColumn"_s);
    // The layout's margins lie inside the widget, so the padding is added on both sides to leave
    // the text its full 520 pixels.
    column->setMaximumWidth(ColumnWidth + 2 * Padding);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(Padding, Padding, Padding, Padding);
    // Applies between the direct entries of the column: header, dividers, topic blocks, support
    // section and credit. The nested layouts replace it with their own spacing inside.
    layout->setSpacing(int(Mass::block));

    auto *header = new QVBoxLayout;
    header->setSpacing(int(Mass::knapp));
    auto *name = wrappingLabel(t(u"Larkspur"_s), largeTitle(), Tone::Primary, column);
    name->setObjectName(u"helpTitle"_s);
    header->addWidget(name);
    header->addWidget(
        wrappingLabel(t(u"Ein schlanker HTML-, CSS-, JavaScript- und PHP-Editor mit Live-Vorschau für Linux."_s),
                      Schrift::text(), Tone::Secondary, column));
    layout->addLayout(header);
    layout->addWidget(new Divider(0, column));

    // std::as_const keeps the range loop from detaching the implicitly shared list. The labels
    // copy what they need from each topic; the ids are not used for the page.
    for (const Topic &topic : std::as_const(m_topics)) {
        auto *block = new QVBoxLayout;
        block->setSpacing(int(Mass::eng));
        auto *title = wrappingLabel(topic.titleKey, headline(), Tone::Primary, column);
        // Headings share one object name, and so do the bodies, so a search by name has to use
        // findChildren() to get more than the first.
        title->setObjectName(u"topicTitle"_s);
        auto *body = wrappingLabel(topic.bodyKey, Schrift::text(), Tone::Secondary, column);
        body->setObjectName(u"topicBody"_s);
        block->addWidget(title);
        block->addWidget(body);
        layout->addLayout(block);
    }
    layout->addWidget(new Divider(0, column));

    auto *join = new QVBoxLayout;
    join->setSpacing(int(Mass::klein));
    auto *joinTitle = wrappingLabel(t(u"Mitmachen"_s), Schrift::titel(), Tone::Primary, column);
    joinTitle->setObjectName(u"supportTitle"_s);
    join->addWidget(joinTitle);
    // Kept in a member because supportBlock() hands it out. The column is its parent and deletes
    // it, so the view must not.
    m_support = new UnterstuetzungBlock(column);
    join->addWidget(m_support);
    layout->addLayout(join);
    layout->addWidget(new Divider(0, column));

    auto *credit = wrappingLabel(t(u"Larkspur entsteht in freien Stunden und baut auf Qt – Dank an alle, die "
                                   u"Fehler melden und Ideen beisteuern."_s),
                                 caption(), Tone::Tertiary, column);
    credit->setObjectName(u"helpCredit"_s);
    layout->addWidget(credit);
    // Takes up the spare height when the window is taller than the content; otherwise the extra
    // space would be spread among the sections.
    layout->addStretch(1);

    // The column keeps to the leading edge when the window is wider than it.
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // With stretch 1 against 0 the column takes the whole width until it reaches its maximum, and
    // the spacer gets the rest. At the minimum width of 480 the column is still below its limit
    // and fills the row.
    row->addWidget(column, 1);
    row->addStretch(0);
    // Comes last because QScrollArea expects the widget's layout to be in place by then. The
    // scroll area takes ownership of the holder, and with it of the column and its labels.
    setWidget(holder);
}
