#pragma once

#include "Shared/State/ErrorHandler.h"
#include "Shared/State/SharedState.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QListWidget;
class QListWidgetItem;
class QMessageBox;
class QStackedWidget;

namespace scrivo {

class AccountPageView;
class AlertPresenter;
class AppViewModel;
class EditorPageView;
class NoPostSelected;
class OpenPost;

// Makes the page for the middle column in place of the drafts page (tests
// that look at the shell alone); without one the layout makes a DraftsPageView.
using DraftsPageFactory = std::function<QWidget *(const SharedState &, ErrorHandler, QWidget *parent)>;

// The main window's three columns: the sidebar ("Posts", "Account"), the
// middle column (the chosen entry's page, or the account page while nobody is
// logged in and the drafts page otherwise) and the detail column: the editor
// of the open post, or a placeholder while none is open. Shows the window's
// alerts and the first-run walkthrough sheet of the AppViewModel it is given.
class MainLayout final : public QWidget {
    Q_OBJECT
public:
    static constexpr int postsTag = 0;
    static constexpr int accountTag = 1;

    // `appViewModel` and `openPost` outlive the layout.
    MainLayout(SharedState shared, AppViewModel &appViewModel, OpenPost &openPost,
               DraftsPageFactory draftsPage = nullptr, QWidget *parent = nullptr);
    ~MainLayout() override;

    // The chosen sidebar entry: 0 "Posts", 1 "Account", none at start.
    std::optional<int> selection() const { return selection_; }
    void setSelection(std::optional<int> selection);
    // Someone is logged in (the current account's owner says so).
    bool loggedIn() const;
    const SharedState &shared() const { return shared_; }

    // The post shown in the detail column.
    OpenPost &post() const { return *openPost_; }
    QListWidget *sidebar() const { return sidebar_; }
    QWidget *middlePage() const;
    NoPostSelected *placeholder() const { return placeholder_; }

    // The editor of the open post; none while the placeholder shows.
    EditorPageView *editorPage() const;
    QMessageBox *errorAlert() const;
    QMessageBox *messageAlert() const;
    // Moves the keyboard focus to the next column (`step` 1) or the one
    // before (-1), round the sidebar, the list and the editor's text: the
    // keyboard's way out of a column whose Tab chain stays inside it.
    void focusNextColumn(int step);
    QWidget *walkthroughSheet() const;
    // Posts changed other than through the open editor: the list, if shown,
    // loads them again quietly.
    void reloadPosts();

signals:
    void selectionChanged(std::optional<int> selection);

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum class Page { none, initialAccount, initialDrafts, sidebarDrafts, sidebarAccount };

    void updateLoggedIn();
    void updateMiddleColumn();
    void updateSidebar();
    void updateWalkthroughSheet();
    void updateErrorAlert();
    void updateMessageAlert();
    QWidget *makeDraftsPage();
    void showEditor();
    void showPlaceholder();
    // Takes the open post's editor away; whether it held the focus.
    bool dropEditor();
    AccountPageView *makeAccountPage();

    SharedState shared_;
    DraftsPageFactory draftsPage_;
    AppViewModel &appVM_;
    OpenPost *openPost_;
    std::optional<int> selection_;
    QListWidget *sidebar_;
    QListWidgetItem *postsItem_;
    QListWidgetItem *accountItem_;
    QStackedWidget *middle_;
    Page page_ = Page::none;
    QPointer<QWidget> middlePage_;
    QStackedWidget *detail_;
    NoPostSelected *placeholder_;
    QPointer<EditorPageView> editor_;
    AlertPresenter *errorAlert_;
    AlertPresenter *messageAlert_;
    QPointer<QWidget> walkthroughSheet_;
    // Asked for while the first window was still on its way.
    bool walkthroughWaits_ = false;
};

} // namespace scrivo
