#pragma once

#include <QFrame>
#include <QStringList>

class QLabel;

namespace scrivo {

// The line at the top of the main window that says what the author must
// know about this computer's storage from the start: for the whole run, that
// nothing can be stored on this computer and why (a data folder or store file
// that cannot be written), and, at the start that found it, that unsaved
// changes kept here could not be read and in which file they are kept. The
// program works meanwhile: the author logs in and writes, and what is saved
// goes to the service. Hidden while it has nothing to say. It never takes the
// keyboard.
class StoreProblemBar final : public QFrame {
    Q_OBJECT
public:
    explicit StoreProblemBar(QWidget *parent = nullptr);

    // Shows the words for `reason` (which names the folder or file and the
    // system's reason).
    void showReason(const QString &reason);
    // Adds the words for unsaved changes that could not be read, for
    // `reason`, and are kept in the file at `path`.
    void showUnreadableText(const QString &path, const QString &reason);

    QLabel *message() const { return message_; }

    static QString text(const QString &reason);
    static QString unreadableText(const QString &path, const QString &reason);

private:
    void showSaid();

    QLabel *message_;
    QString nothingStored_;
    QStringList unreadable_;
};

} // namespace scrivo
