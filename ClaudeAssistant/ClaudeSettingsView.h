#pragma once

#include "ClaudeAssistant/ClaudeAssistantViewModel.h"

#include <QPointer>
#include <QString>
#include <QStringView>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The "Claude" tab of the settings window: a masked field for the API key, "Speichern" and
// "Entfernen", and whether the assistant is active. It edits the shared model (not owned; it
// must outlive the pane or be destroyed with it).
//
// The field is the draft: each time the pane is shown it holds the stored key (masked), and it
// follows the stored key while the user has not edited it (so a key read after the pane opened
// still appears). "Speichern" stores the draft with white space and line breaks trimmed from
// both ends and leaves the field as typed; "Entfernen" removes the key and, once the keyring
// has confirmed it, empties the field. While the keyring works on a request both buttons are
// disabled. A refused save or removal is explained below the buttons.
class ClaudeSettingsView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int FixedWidth = 420;
    // Shown verbatim in the empty field: how the service's keys begin.
    static constexpr QStringView KeyPlaceholder = u"sk-ant-\u2026";

    explicit ClaudeSettingsView(ClaudeAssistantViewModel *model, QWidget *parent = nullptr);

    ClaudeAssistantViewModel *viewModel() const { return m_model; }

    QLineEdit *keyField() const { return m_keyField; }
    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *removeButton() const { return m_removeButton; }
    // The status beside the buttons: the check mark (shown only while active) and its text.
    QLabel *statusIcon() const { return m_statusIcon; }
    QLabel *statusText() const { return m_statusText; }
    // Why the last save or removal failed; hidden when it did not.
    QLabel *failureLabel() const { return m_failure; }

    // The explanation of a refused save or removal, in the interface language.
    static QString failureText(const ClaudeAssistantViewModel::Failure &failure);

    // FixedWidth wide (wider only where a row that does not wrap needs more), and as tall as the
    // wrapped lines need at that width.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void save();
    void remove();
    void relabel();
    void refresh();
    void recolour();
    void updateButtons();

    QPointer<ClaudeAssistantViewModel> m_model;
    QLabel *m_intro = nullptr;
    QLabel *m_fieldLabel = nullptr;
    QLineEdit *m_keyField = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_removeButton = nullptr;
    QLabel *m_statusIcon = nullptr;
    QLabel *m_statusText = nullptr;
    QLabel *m_failure = nullptr;
    QLabel *m_footnote = nullptr;

    // The key the pane last put into the field; while the field still shows it, the user has
    // not edited the draft.
    QString m_shownKey;
    // "Entfernen" was pressed and its answer is outstanding.
    bool m_clearAfterRemoval = false;
};
