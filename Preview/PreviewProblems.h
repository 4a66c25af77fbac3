#pragma once

#include <QDialog>
#include <QList>
#include <QObject>
#include <QString>

class QListWidget;

// What went wrong on the page since it was last loaded: every resource the preview did not
// serve, the page's JavaScript errors and console warnings, and PHP's messages. Each problem is listed once.
// Used on the application's thread.
class PreviewProblems : public QObject
{
    Q_OBJECT
public:
    struct Problem
    {
        enum class Kind {
            Missing,    // a resource that was not found (or may not be served)
            TooLarge,   // a resource over the preview's size bound
            Error,      // a JavaScript error
            Warning,    // a console warning
            PhpError,   // an error of PHP (a fatal or parse error), or a run stopped at a bound
            PhpWarning, // a warning, notice or deprecation of PHP
        };
        Kind kind = Kind::Missing;
        QString text;   // the path of a resource, or the message
        QString source; // where a message comes from (a path of the site, or a URL); may be empty
        int line = 0;   // its line, 0 when unknown

        // The problem as the list shows it, in the interface language.
        QString displayText() const;
        friend bool operator==(const Problem &, const Problem &) = default;
    };

    using QObject::QObject;

    const QList<Problem> &problems() const { return m_problems; }
    int count() const { return int(m_problems.size()); }
    void add(const Problem &problem);
    // Takes the resource at `requestedPath` off the list: it is served now.
    void resolve(const QString &requestedPath);
    // Replaces the PHP problems (PhpError, PhpWarning) with `problems`, keeping all others.
    void replacePhp(const QList<Problem> &problems);
    void clear();

Q_SIGNALS:
    void changed();

private:
    QList<Problem> m_problems;
};

// The window that lists the problems of one preview, following them as they come and go. A
// double-click or Return on an entry asks for its source.
class PreviewProblemsList : public QDialog
{
    Q_OBJECT
public:
    explicit PreviewProblemsList(const PreviewProblems &problems, QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }

Q_SIGNALS:
    // The reader asked for the source of `problem`.
    void sourceRequested(const PreviewProblems::Problem &problem);

private:
    void fill();

    const PreviewProblems &m_problems;
    QListWidget *m_list;
};
