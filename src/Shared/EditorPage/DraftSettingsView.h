#pragma once

#include <QFrame>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;

namespace scrivo {

class BusyButton;
class EditorPageStore;
class PostCommentSettings;
class SettingsWatcher;

// The post settings popover of the editor: who may read and comment on the
// post, a test e-mail, the secret draft link and deleting the post. Every
// choice goes into the editor store's draft details, so the automatic saving
// carries it; the buttons start the store's requests and show its busy flags.
//
// A frameless tool window under its toolbar button that closes on a click
// outside it (its own questions count as inside) and deletes itself when
// closed; `onClose` is called exactly once, when it goes away.
class DraftSettingsView final : public QFrame {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onDelete;  // the post is gone: the editor page closes
        std::function<void()> closeSelf; // hides the popover
        std::function<void()> onClose;   // the popover went away
    };

    // `settings`: the program's, which outlives the popover.
    DraftSettingsView(std::shared_ptr<EditorPageStore> store, SettingsWatcher &settings, Actions actions,
                      QWidget *parent = nullptr);
    ~DraftSettingsView() override;

    // Shows the popover below `anchor`.
    void popUp(QWidget *anchor);

    PostCommentSettings *commentSettings() const { return settings_; }
    QLineEdit *emailField() const { return email_; }
    BusyButton *sendButton() const { return send_; }
    BusyButton *resetButton() const { return reset_; }
    BusyButton *deleteButton() const { return delete_; }
    // The open "Reset draft secret link?" or "Delete post?" question, if any.
    QMessageBox *question() const { return question_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void ask(const QString &title, const QString &message, const QString &action, std::function<void()> confirmed);
    void deleteConfirmed();
    void showBusy();
    void closed();

    std::shared_ptr<EditorPageStore> store_;
    Actions actions_;
    PostCommentSettings *settings_;
    QLineEdit *email_;
    BusyButton *send_;
    QPushButton *share_;
    BusyButton *reset_;
    BusyButton *delete_;
    QPointer<QMessageBox> question_;
    bool closeReported_ = false;
};

} // namespace scrivo
