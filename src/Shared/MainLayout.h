#pragma once

#include "Shared/EditorPage/EditorPageStore.h"
#include "Shared/ErrorHandler.h"
#include "Shared/SharedState.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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

// Makes the page for the middle column in place of the drafts page (tests
// that look at the shell alone); without one the layout makes a DraftsPageView.
using DraftsPageFactory = std::function<QWidget *(const SharedState &, ErrorHandler, QWidget *parent)>;

// The main window's three columns: the sidebar ("Posts", "Account"), the
// middle column (the chosen entry's page, or the account page while nobody is
// logged in and the drafts page otherwise) and the detail column: the editor
// of the open post, or a placeholder while none is open. Owns the
// AppViewModel and shows its alerts and the first-run walkthrough sheet.
class MainLayout final : public QWidget {
    Q_OBJECT
public:
    static constexpr int postsTag = 0;
    static constexpr int accountTag = 1;

    explicit MainLayout(SharedState shared, DraftsPageFactory draftsPage = nullptr, QWidget *parent = nullptr);
    ~MainLayout() override;

    // The chosen sidebar entry: 0 "Posts", 1 "Account", none at start.
    std::optional<int> selection() const { return selection_; }
    void setSelection(std::optional<int> selection);
    // Someone is logged in (the current account's owner says so).
    bool loggedIn() const;
    const SharedState &shared() const { return shared_; }

    const std::shared_ptr<AppViewModel> &appViewModel() const { return appVM_; }
    QListWidget *sidebar() const { return sidebar_; }
    QWidget *middlePage() const;
    NoPostSelected *placeholder() const { return placeholder_; }

    // Opens a post (an id) or a new post (none) in a fresh editor with a
    // store of its own, in place of the placeholder or the editor open so
    // far. An editor with text not yet on the service stays until that text
    // is saved; when the save fails it stays open, with its text, and the
    // post asked for is not opened.
    void openPost(std::optional<std::int64_t> draftID);
    // Shows the placeholder again, on the same terms.
    void closePost();
    EditorPageView *editorPage() const;
    EditorPageStore *openEditorStore() const;
    // What the stores of editors opened from now on are made with (tests
    // drive the typing pause with it).
    void setEditorOptions(EditorPageStore::Options options) { editorOptions_ = std::move(options); }
    QMessageBox *errorAlert() const;
    QMessageBox *messageAlert() const;
    // Moves the keyboard focus to the next column (`step` 1) or the one
    // before (-1), round the sidebar, the list and the editor's text: the
    // keyboard's way out of a column whose Tab chain stays inside it.
    void focusNextColumn(int step);
    QWidget *walkthroughSheet() const;

signals:
    void selectionChanged(std::optional<int> selection);
    // The open editor changed its post on the service (a save ended, the post
    // was deleted or published): lists of posts may want to read them again.
    void editorPostChanged();
    // The detail column shows the placeholder again.
    void editorClosed();
    // The open editor stays, with its post, in place of the one asked for.
    void editorKept();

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
    // What the detail column is to show: the placeholder, or a post in the
    // editor (an id, or none for a new post).
    struct DetailContent {
        bool editor = false;
        std::optional<std::int64_t> draftID;
    };
    void replaceDetail(DetailContent next);
    void showDetail(const DetailContent &content);
    AccountPageView *makeAccountPage();

    SharedState shared_;
    DraftsPageFactory draftsPage_;
    std::shared_ptr<AppViewModel> appVM_;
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
    EditorPageStore::Options editorOptions_;
    // What to show once the open editor's text is saved; none while nothing waits.
    std::optional<DetailContent> waiting_;
    // Post id → what takes the service's answer to its delete from the list.
    std::map<std::int64_t, std::function<void(bool deleted)>> deletionAnswers_;
    AlertPresenter *errorAlert_;
    AlertPresenter *messageAlert_;
    QPointer<QWidget> walkthroughSheet_;
};

} // namespace scrivo
