#pragma once

#include <QIcon>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class UpdateCheck;
namespace AuxiliaryStyle {
class SymbolLabel;
}

// The content of the About window: the application's icon, name and version, the update
// section and the credit line, in a centred column FixedWidth points wide, or as much wider as a
// line that does not wrap needs.
//
// The view owns one UpdateCheck. Its button starts a check; while one runs the button shows a
// small busy indicator instead of its text and is disabled. Below it the outcome: nothing before
// the first outcome (and while checking), "Version X ist aktuell.", "Version X ist verfügbar."
// with a button that opens the download page, or the failure line.
//
// Automatic check: when `checkAtLaunch` is true, the first time the view is shown starts a
// check; later showings of the same view do not. A new view (the window builds one when the
// interface language changes) checks again.
//
// Texts are looked up when the view is built, the outcome's line when the outcome arrives.
class AboutView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int FixedWidth = 380;
    static constexpr int IconSize = 96;
    static constexpr int Margin = 28;

    explicit AboutView(bool checkAtLaunch, QWidget *parent = nullptr);
    ~AboutView() override;

    bool checkAtLaunch() const { return m_checkAtLaunch; }
    // Read the next time the view is shown; a view that has checked automatically stays so.
    void setCheckAtLaunch(bool check) { m_checkAtLaunch = check; }
    bool hasCheckedAutomatically() const { return m_hasCheckedAutomatically; }

    UpdateCheck *update() const { return m_update; }

    QPushButton *checkButton() const { return m_checkButton; }
    QProgressBar *progressIndicator() const { return m_progress; }
    AuxiliaryStyle::SymbolLabel *upToDateLine() const { return m_upToDate; }
    AuxiliaryStyle::SymbolLabel *availableLine() const { return m_available; }
    QPushButton *openPageButton() const { return m_openPage; }
    AuxiliaryStyle::SymbolLabel *failedLine() const { return m_failed; }
    QLabel *versionLabel() const { return m_version; }

    // The running application's icon: the window icon the application set, else the program's
    // own picture of it (AppIcon).
    static QIcon applicationIcon();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showChecking();
    void showResult();
    void fitWidth();

    bool m_checkAtLaunch;
    bool m_hasCheckedAutomatically = false;
    UpdateCheck *m_update;

    QLabel *m_icon = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_version = nullptr;
    QPushButton *m_checkButton = nullptr;
    QProgressBar *m_progress = nullptr;
    QWidget *m_availableColumn = nullptr;
    AuxiliaryStyle::SymbolLabel *m_upToDate = nullptr;
    AuxiliaryStyle::SymbolLabel *m_available = nullptr;
    QPushButton *m_openPage = nullptr;
    AuxiliaryStyle::SymbolLabel *m_failed = nullptr;
};
