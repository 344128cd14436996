#pragma once

#include "Shared/State/ErrorHandler.h"
#include "Uplinks/Records/DraftFilters.h"
#include "Uplinks/Records/PlumewayDraft.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QListView;
class QMessageBox;
class QStackedWidget;
class QTabBar;

namespace scrivo {

class BusyIndicator;
class CurrentAccount;
class DraftListModel;
class EditedPost;
class DraftsPageStore;
class PageTitle;

// The drafts page of the middle column: the "Drafts", "Scheduled" and
// "Published" tabs over one list of the store's rows, the sort button,
// "Create new post", and deleting rows after one "Delete post?" question.
// It owns its store for its whole life; changing the tab or the order loads
// the list again. Choosing a row asks for that post in the editor.
class DraftsPageView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int draftsTab = 0;
    static constexpr int scheduledTab = 1;
    static constexpr int publishedTab = 2;

    DraftsPageView(CurrentAccount &currentAccount, ErrorHandler errorHandler, QWidget *parent = nullptr);
    ~DraftsPageView() override;

    const std::shared_ptr<DraftsPageStore> &store() const { return store_; }
    const DraftFilters &draftFilters() const { return draftFilters_; }
    int selectedTab() const;
    void setSelectedTab(int tab);
    // "Drafts", "Scheduled" or "Published".
    QString title() const;

    QAction *createAction() const { return create_; }
    QAction *sortAction() const { return sort_; }
    QAction *deleteAction() const { return delete_; }
    QTabBar *tabBar() const { return tabs_; }
    QListView *listView() const { return list_; }
    DraftListModel *model() const { return model_; }
    bool showsProgress() const;
    // The open "Delete post?" question, if any.
    QMessageBox *deleteQuestion() const;

    // The post open in the editor (none for a new post or none at all).
    std::optional<std::int64_t> openDraftID() const { return openDraftID_; }
    bool openCreateEditor() const { return openCreateEditor_; }

    // The editor published or deleted its post: the list loads again
    // without showing progress and keeps the chosen posts chosen where it
    // still lists them. `editorPostID` is the post the editor shows, when it
    // is on the service: a new post open from "Create new post" that got its
    // id is marked as the open post from then on. Nothing is opened by it.
    void followEditor(std::optional<std::int64_t> editorPostID);
    // The editor saved its post: its row shows the service's `record` (a new
    // post gets one), without loading the list again; `editorPostID` as
    // for followEditor().
    void editorSaved(const PlumewayDraftDetails &record, std::optional<std::int64_t> editorPostID);
    // The editor closed (its post deleted, or closed by the program): no row
    // is the open post any more, so choosing any of them opens it.
    void editorClosed();
    // The editor kept the post it shows (its text could not be saved, so the
    // post asked for was not opened): the list marks that post again, or
    // nothing for a new post, without opening anything.
    void showEditorPost(std::optional<std::int64_t> editorPostID);

    // Opens the posts the author chooses in `post` and follows it: the row
    // of the open post is marked, and saves, deletes and publishing there
    // show in the list. `post` outlives the page.
    void follow(EditedPost &post);

    // Asks "Delete post?" for these posts; "Delete" deletes exactly them,
    // whatever the list shows by then.
    void askToDelete(std::vector<std::int64_t> ids);

signals:
    // The user chose a post (an id) or "Create new post" (none).
    void openPost(std::optional<std::int64_t> draftID);
    // The user confirmed deleting these posts; their deletes are under way.
    void postsDeleted(const std::vector<std::int64_t> &ids);

private:
    void followEditorPost(std::optional<std::int64_t> editorPostID);
    void changeTab(int tab);
    void flipDirection();
    void createPost();
    void openSelectedRow();
    void rememberSelection();
    void restoreSelection();
    void updateContent();
    void updateSortButton();
    std::vector<std::int64_t> selectedIDs() const;
    void showContextMenu(const QPoint &position);

    std::shared_ptr<DraftsPageStore> store_;
    DraftFilters draftFilters_;
    std::optional<std::int64_t> openDraftID_;
    bool openCreateEditor_ = false;
    // The chosen posts while the list is replaced, and whether the list is
    // choosing them again (which must not open a post).
    std::vector<std::int64_t> chosenBeforeReset_;
    int currentRowBeforeReset_ = -1;
    bool restoringSelection_ = false;
    PageTitle *title_;
    QAction *create_;
    QAction *sort_;
    QAction *delete_;
    QTabBar *tabs_;
    QStackedWidget *content_;
    BusyIndicator *progress_;
    QListView *list_;
    DraftListModel *model_;
    QPointer<QMessageBox> deleteQuestion_;
};

} // namespace scrivo
