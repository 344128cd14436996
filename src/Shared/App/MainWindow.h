#pragma once

#include "Shared/App/MainLayout.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace scrivo {

class AppViewModel;
class CurrentAccount;
class DraftJournal;
class ManagedObjectContext;
class NetworkReturn;
class OpenPost;
class SettingsWatcher;
class StoreProblemBar;

// The application's one main window: the three-column layout tinted with the
// user's highlight colour, and the menu bar with the "Posts" and "Account"
// commands, the "Format" menu of the open editor and "Settings…". Owns the
// window's state beside the account's (AppViewModel, the open post, the
// watch on the network), which the layout shows.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    struct Hooks {
        DraftsPageFactory draftsPage;
        // Opens the settings window (Ctrl+,).
        std::function<void()> openSettings;
    };

    MainWindow(ManagedObjectContext &context, Hooks hooks, QWidget *parent = nullptr);
    ~MainWindow() override;

    MainLayout *layoutView() const { return layout_; }
    const std::shared_ptr<AppViewModel> &appViewModel() const { return appVM_; }
    CurrentAccount &currentAccount() const { return *currentAccount_; }
    OpenPost &openPost() const { return *openPost_; }
    SettingsWatcher &settingsWatcher() const { return *settingsWatcher_; }
    QAction *postsAction() const { return posts_; }
    QAction *accountAction() const { return account_; }
    QAction *settingsAction() const { return settings_; }
    QAction *nextPaneAction() const { return nextPane_; }
    QAction *previousPaneAction() const { return previousPane_; }
    QMenu *formatMenu() const { return format_; }
    // Says at the top of the window, for the whole run, that nothing can be
    // stored on this computer, for `reason`.
    void sayNothingIsStored(const QString &reason);
    // Says there, once, that unsaved changes kept on this computer could not
    // be read (for `reason`), were not sent, and are kept in the file `path`.
    void sayUnsavedTextIsUnreadable(const QString &path, const QString &reason);
    StoreProblemBar *storeProblemBar() const { return storeProblem_; }

    // Sends the text an earlier run left in `journal` once someone is logged
    // in, says what went where, and has the list show the posts it saved.
    void recoverUnsentText(std::shared_ptr<DraftJournal> journal);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyHighlightColor();
    void watchNetwork();

    CurrentAccount *currentAccount_;
    SettingsWatcher *settingsWatcher_;
    std::shared_ptr<AppViewModel> appVM_;
    OpenPost *openPost_;
    // Made with the first draft: see watchNetwork().
    NetworkReturn *networkReturn_ = nullptr;
    MainLayout *layout_;
    StoreProblemBar *storeProblem_;
    QAction *posts_;
    QAction *account_;
    QAction *settings_;
    QAction *nextPane_;
    QAction *previousPane_;
    QMenu *format_;
};

} // namespace scrivo
