/*
 * Shows paths in a list and reports the selected one when the button is clicked, leaving the list
 * itself untouched. Each row carries its path twice: as display text with native separators, and
 * unchanged in Qt::UserRole, which is what selection, signal and read-back use. Every call of
 * setPaths() rebuilds all rows, then refits the height, swaps list and note, and updates the
 * button.
 */
#include "SettingsPathList.h"

#include "Settings/SettingsStyle.h"

#include "DesignSystem/TextStyle.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

SettingsPathList::SettingsPathList(const QString &listName, const QString &noteName, const QString &buttonName,
                                   QWidget *parent)
    : QWidget(parent)
{
    m_list = new QListWidget(this);
    m_list->setObjectName(listName);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // A long path loses its middle, not its end: the panes' width is fixed.
    m_list->setTextElideMode(Qt::ElideMiddle);
    // fitList() reserves height for the rows and frame only, so a horizontal bar would cover part
    // of a row.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_note = SettingsStyle::note(this);
    m_note->setObjectName(noteName);
    m_button = new QPushButton(this);
    m_button->setObjectName(buttonName);

    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(m_list);
    rows->addWidget(m_note);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_button);
    buttonRow->addStretch();
    rows->addLayout(buttonRow);

    connect(m_list, &QListWidget::itemSelectionChanged, this, &SettingsPathList::showButtonState);
    connect(m_button, &QPushButton::clicked, this, [this] {
        // The current item can be deselected and still be current, so both are tested.
        if (QListWidgetItem *item = m_list->currentItem(); item && item->isSelected())
            Q_EMIT requested(item->data(Qt::UserRole).toString());
    });
    // Starts in the empty state: note shown, list hidden, button disabled.
    setPaths({});
}

void SettingsPathList::setTexts(const QString &emptyNote, const QString &button)
{
    m_note->setText(emptyNote);
    m_button->setText(button);
}

void SettingsPathList::applyStyle()
{
    m_note->setFont(TextStyle::caption());
    SettingsStyle::makeSecondary(m_note);
    fitList();
}

void SettingsPathList::setPaths(const QStringList &paths)
{
    const QListWidgetItem *selected = m_list->currentItem();
    // Copied out before clear(), which deletes the items.
    const QString kept = selected && selected->isSelected() ? selected->data(Qt::UserRole).toString() : QString();
    m_list->clear();
    for (const QString &path : paths) {
        auto *item = new QListWidgetItem(QDir::toNativeSeparators(path), m_list);
        item->setData(Qt::UserRole, path);
        item->setToolTip(QDir::toNativeSeparators(path));
        // In single selection mode this selects the row too; of duplicates, the last ends up
        // selected.
        if (path == kept)
            m_list->setCurrentItem(item);
    }
    fitList();
    m_list->setVisible(!paths.isEmpty());
    m_note->setVisible(paths.isEmpty());
    showButtonState();
    updateGeometry();
}

QStringList SettingsPathList::paths() const
{
    QStringList paths;
    for (int i = 0; i < m_list->count(); ++i)
        paths.append(m_list->item(i)->data(Qt::UserRole).toString());
    return paths;
}

void SettingsPathList::fitList()
{
    // Room for up to four paths without scrolling; more scroll.
    const int rows = std::clamp(m_list->count(), 1, 4);
    // Without rows there is no size hint, so the font's height stands in. With 6 paths, a row of
    // 20 and a frame of 1, the height is 4 * 20 + 2 = 82.
    const int row = m_list->count() > 0 ? m_list->sizeHintForRow(0) : m_list->fontMetrics().height();
    m_list->setFixedHeight(rows * row + 2 * m_list->frameWidth());
}

void SettingsPathList::showButtonState()
{
    m_button->setEnabled(!m_list->selectedItems().isEmpty());
}
