#pragma once

#include <QPointer>
#include <QWidget>

class ClaudeAssistantViewModel;
class QLabel;

// The assistant panel of a document window's assistant column: the title and whether the
// assistant is active, or a hint where to enter the key. It has no controls and follows the
// shared model (not owned; it must outlive the panel or be destroyed with it).
class ClaudeAssistantView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MinimumWidth = 260;

    explicit ClaudeAssistantView(ClaudeAssistantViewModel *model, QWidget *parent = nullptr);

    ClaudeAssistantViewModel *viewModel() const { return m_model; }
    QLabel *titleLabel() const { return m_title; }
    // "Aktiv", the hint, or nothing while the keyring has not answered yet.
    QLabel *statusLabel() const { return m_status; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void relabel();
    void refresh();
    void recolour();

    QPointer<ClaudeAssistantViewModel> m_model;
    QLabel *m_title = nullptr;
    QLabel *m_status = nullptr;
};
