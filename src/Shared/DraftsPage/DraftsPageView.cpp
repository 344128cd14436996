/*
 * Builds the drafts page: a header with the title and the create and sort actions, a tab bar, and
 * a stacked widget that shows either the list or a busy indicator, following the store's loading
 * flag. Tab and sort changes update draftFilters_ and ask the store to load. Choosing exactly one
 * row emits openPost, and an EditedPost's signals keep openDraftID_ and openCreateEditor_ in step
 * with the editor. Around each model reset, the chosen ids are remembered and chosen again with
 * restoringSelection_ set, so choosing them again opens nothing. Deleting goes through one
 * window-modal question at a time, and its "Delete" deletes the ids captured when it was asked.
 */
#include "Shared/DraftsPage/DraftsPageView.h"

#include "Shared/DraftsPage/DraftListItemView.h"
#include "Shared/DraftsPage/DraftListModel.h"
#include "Shared/DraftsPage/DraftsPageStore.h"
#include "Shared/DraftsPage/EditedPost.h"
#include "Shared/Views/BusyIndicator.h"
#include "Shared/Views/PageTitle.h"
#include "Shared/Views/PlainMessageBox.h"
#include "Shared/Views/Symbols.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>

namespace scrivo {

namespace {

// Width in pixels that the page never shrinks below.
constexpr int minimumPageWidth = 300;

// A tab's caption, its symbol name and the post type it loads.
struct TabInfo {
    const char *label;
    const char *symbol;
    DraftFilterView::DraftTypeFilter type;
};

// Tabs are added in this order, so entry i belongs to tab index i, matching draftsTab,
// scheduledTab and publishedTab.
constexpr TabInfo tabInfo[] = {
    {"Drafts", "square.and.pencil", DraftFilterView::DraftTypeFilter::draft},
    {"Scheduled", "stopwatch", DraftFilterView::DraftTypeFilter::scheduled},
    {"Published", "globe", DraftFilterView::DraftTypeFilter::published},
};

const TabInfo &infoOf(int tab)
{
    // Any index other than draftsTab or scheduledTab, including -1 when no tab is current, maps to
    // Published.
    return tab == DraftsPageView::draftsTab       ? tabInfo[0]
           : tab == DraftsPageView::scheduledTab ? tabInfo[1]
                                                 : tabInfo[2];
}

// Drafts, newest first: this matches tab 0, which is current once the tabs are added, so the
// store's first load and the shown tab agree.
constexpr DraftFilters initialFilters{DraftFilterView::DraftTypeFilter::draft, DraftFilters::Direction::desc};

} // namespace

// The initializers run in the header's member order, so store_ exists before DraftListModel is
// given it, and content_ before the progress and list widgets it parents.
DraftsPageView::DraftsPageView(CurrentAccount &currentAccount, ErrorHandler errorHandler, QWidget *parent)
    : QWidget(parent), store_(DraftsPageStore::create(currentAccount, std::move(errorHandler), initialFilters)),
      draftFilters_(initialFilters), title_(new PageTitle(QString(), this)), create_(new QAction(this)), sort_(new QAction(this)),
      delete_(new QAction(this)), tabs_(new QTabBar(this)), content_(new QStackedWidget(this)),
      progress_(new BusyIndicator(tr("Loading posts…"), content_)), list_(new QListView(content_)), model_(new DraftListModel(store_, this))
{
    setObjectName(QStringLiteral("draftsPage"));
    setMinimumWidth(minimumPageWidth);

    title_->setObjectName(QStringLiteral("pageTitle"));

    create_->setIcon(symbolIcon("plus"));
    create_->setText(tr("Create new post"));
    create_->setToolTip(tr("Create new post"));
    connect(create_, &QAction::triggered, this, &DraftsPageView::createPost);
    connect(sort_, &QAction::triggered, this, &DraftsPageView::flipDirection);
    auto *toolbar = new QToolBar(this);
    toolbar->setIconSize(QSize(18, 18));
    toolbar->addAction(create_);
    toolbar->addAction(sort_);

    auto *header = new QHBoxLayout;
    header->addWidget(title_, 1);
    header->addWidget(toolbar);

    for (const TabInfo &tab : tabInfo)
        tabs_->addTab(symbolIcon(tab.symbol), tr(tab.label));
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    // The connection is made after the tabs are added, so the first tab becoming current does not
    // start a second load.
    connect(tabs_, &QTabBar::currentChanged, this, &DraftsPageView::changeTab);

    auto *progressPage = new QWidget(content_);
    auto *progressLayout = new QVBoxLayout(progressPage);
    progressLayout->addStretch(1);
    progressLayout->addWidget(progress_);
    progressLayout->addStretch(1);
    list_->setModel(model_);
    list_->setItemDelegate(new DraftListItemView(list_));
    // Several rows can be chosen for deleting; openSelectedRow opens a post only when exactly one
    // is chosen.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setUniformItemSizes(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setAccessibleName(tr("Posts"));
    // Focus given to the page (the editor beside it closed) goes to its rows.
    setFocusProxy(list_);
    // Index 0 is the list and index 1 the progress page; updateContent relies on this order.
    content_->addWidget(list_);
    content_->addWidget(progressPage);

    delete_->setIcon(symbolIcon("trash"));
    delete_->setText(tr("Delete"));
    delete_->setToolTip(tr("Delete post"));
    delete_->setShortcuts({QKeySequence::Delete, QKeySequence(Qt::Key_Backspace)});
    // With the action added to the list and a widget context, Delete and Backspace act only while
    // the list has focus.
    delete_->setShortcutContext(Qt::WidgetShortcut);
    list_->addAction(delete_);
    connect(delete_, &QAction::triggered, this, [this] {
        // The ids are read when the action fires, in display order.
        if (auto ids = selectedIDs(); !ids.empty())
            askToDelete(std::move(ids));
    });
    connect(list_, &QWidget::customContextMenuRequested, this, &DraftsPageView::showContextMenu);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &DraftsPageView::openSelectedRow);
    // The selection is saved before each reset and restored after it.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, &DraftsPageView::rememberSelection);
    connect(model_, &QAbstractItemModel::modelReset, this, &DraftsPageView::restoreSelection);
    // Every change of the store's loading flag switches between the list and the progress page.
    connect(store_.get(), &DraftsPageStore::loadingChanged, this, &DraftsPageView::updateContent);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(tabs_, 0, Qt::AlignHCenter);
    layout->addWidget(content_, 1);

    // Sets the initial sort icon, the visible page and the title, since no signal has fired yet.
    updateSortButton();
    updateContent();
    title_->setFullText(title());
}

DraftsPageView::~DraftsPageView()
{
    // A question still open is deleted with the page; the QPointer is null once the box is
    // destroyed elsewhere.
    if (deleteQuestion_)
        delete deleteQuestion_.data();
}

int DraftsPageView::selectedTab() const { return tabs_->currentIndex(); }

void DraftsPageView::setSelectedTab(int tab) { tabs_->setCurrentIndex(tab); }

QString DraftsPageView::title() const { return tr(infoOf(selectedTab()).label); }

QMessageBox *DraftsPageView::deleteQuestion() const { return deleteQuestion_; }

// True while any page other than the list is current.
bool DraftsPageView::showsProgress() const { return content_->currentWidget() != list_; }

void DraftsPageView::changeTab(int tab)
{
    // QTabBar reports only real changes: picking the selected tab loads nothing.
    draftFilters_.type = infoOf(tab).type;
    title_->setFullText(title());
    // A shown load: the progress page replaces the rows until the new ones arrive.
    store_->loadDrafts(draftFilters_);
}

void DraftsPageView::flipDirection()
{
    // The direction goes into the store's request and its sort, so the list is loaded again.
    draftFilters_.direction = draftFilters_.direction == DraftFilters::Direction::desc ? DraftFilters::Direction::asc
                                                                                        : DraftFilters::Direction::desc;
    updateSortButton();
    store_->loadDrafts(draftFilters_);
}

void DraftsPageView::updateSortButton()
{
    const bool descending = draftFilters_.direction == DraftFilters::Direction::desc;
    // The icon shows the current order, while the text names the order a press gives.
    sort_->setIcon(symbolIcon(descending ? "arrow.down" : "arrow.up"));
    // Names the order a press gives.
    const QString tip = tr("Sort posts in ") + (descending ? tr("ascending") : tr("descending")) + tr(" order");
    sort_->setText(tip);
    sort_->setToolTip(tip);
}

void DraftsPageView::updateContent()
{
    // 1 is the progress page and 0 the list.
    content_->setCurrentIndex(store_->loading() ? 1 : 0);
}

void DraftsPageView::createPost()
{
    // A new post is open already: it stays the one being written.
    if (openCreateEditor_)
        return;
    openCreateEditor_ = true;
    openDraftID_.reset();
    // Clearing fires selectionChanged, but openSelectedRow returns with no rows chosen, so only
    // the emit below opens a post.
    list_->clearSelection();
    emit openPost(std::nullopt);
}

void DraftsPageView::openSelectedRow()
{
    // Rows chosen again by the page itself never open a post.
    if (restoringSelection_)
        return;
    const auto rows = list_->selectionModel()->selectedRows();
    // With no row or several rows chosen, the editor keeps its post.
    if (rows.size() != 1)
        return;
    const auto id = model_->idAt(rows.front().row());
    // A row without an id, or the post already open, opens nothing, so choosing the open row again
    // does not reload it.
    if (!id || id == openDraftID_)
        return;
    openCreateEditor_ = false;
    openDraftID_ = id;
    emit openPost(id);
}

void DraftsPageView::followEditor(std::optional<std::int64_t> editorPostID)
{
    followEditorPost(editorPostID);
    // A quiet reload: the rows stay until the new ones arrive.
    store_->reloadDrafts();
}

void DraftsPageView::editorSaved(const PlumewayDraftDetails &record, std::optional<std::int64_t> editorPostID)
{
    followEditorPost(editorPostID);
    store_->takeSavedPost(record);
}

void DraftsPageView::followEditorPost(std::optional<std::int64_t> editorPostID)
{
    // Only a new post's first id is news here: for any other post the list's
    // own choice stands (the editor may still be saving the post the user
    // has just left).
    if (openCreateEditor_ && !openDraftID_ && editorPostID) {
        // An ordinary post now: "Create new post" starts another one.
        openCreateEditor_ = false;
        // From now on, rememberSelection chooses this post's row again after a reset.
        openDraftID_ = editorPostID;
    }
}

void DraftsPageView::follow(EditedPost &post)
{
    connect(this, &DraftsPageView::openPost, &post, &EditedPost::open);
    connect(this, &DraftsPageView::postsDeleted, &post, &EditedPost::postsDeleted);
    // Kept by the store's request: the answer comes also after the page has gone.
    connect(store_.get(), &DraftsPageStore::deleteAnswered, &post, &EditedPost::deleteAnswered);
    connect(&post, &EditedPost::closed, this, &DraftsPageView::editorClosed);
    // followedPost is read when the signal arrives, not when the connection is made.
    connect(&post, &EditedPost::postChanged, this, [this, &post] { followEditor(post.followedPost()); });
    connect(&post, &EditedPost::postSaved, this,
            [this, &post](const PlumewayDraftDetails &record) { editorSaved(record, post.followedPost()); });
    // Nothing is marked when no post is open.
    connect(&post, &EditedPost::kept, this, [this, &post] {
        if (post.isOpen())
            showEditorPost(post.markedPost());
    });
}

void DraftsPageView::editorClosed()
{
    openCreateEditor_ = false;
    openDraftID_.reset();
    // Set while clearing, so the selectionChanged this fires cannot open a post.
    const QScopedValueRollback restoring(restoringSelection_, true);
    list_->clearSelection();
}

void DraftsPageView::showEditorPost(std::optional<std::int64_t> editorPostID)
{
    // No id means a new post, which has no row to mark.
    openCreateEditor_ = !editorPostID;
    openDraftID_ = editorPostID;
    const QScopedValueRollback restoring(restoringSelection_, true);
    // The post may not be listed, for example on another tab; then no row stays chosen.
    const int row = editorPostID ? model_->rowOf(*editorPostID) : -1;
    if (row < 0) {
        list_->clearSelection();
        return;
    }
    // openDraftID_ is already the marked post, and restoringSelection_ is set, so marking it opens
    // nothing.
    list_->selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::ClearAndSelect);
}

void DraftsPageView::rememberSelection()
{
    chosenBeforeReset_ = selectedIDs();
    if (chosenBeforeReset_.empty() && openDraftID_)
        chosenBeforeReset_.push_back(*openDraftID_);
    currentRowBeforeReset_ = list_->currentIndex().row();
}

void DraftsPageView::restoreSelection()
{
    // A reload keeps the chosen posts chosen (the open one at least) when
    // they are still listed.
    const QScopedValueRollback restoring(restoringSelection_, true);
    QItemSelection chosen;
    int current = -1;
    for (std::int64_t id : chosenBeforeReset_) {
        const int row = model_->rowOf(id);
        if (row < 0)
            continue;
        chosen.select(model_->index(row), model_->index(row));
        // The current row becomes the first listed chosen post, or the open post when it is
        // listed. Example: chosen ids 7 and 9 now at rows 3 and 0, with 9 open, give current row
        // 0.
        if (current < 0 || id == openDraftID_)
            current = row;
    }
    chosenBeforeReset_.clear();
    // None of them is listed any more (deleted): the keyboard's place stays
    // where it was, on the row that took their place.
    if (current < 0 && currentRowBeforeReset_ >= 0)
        current = std::min(currentRowBeforeReset_, model_->rowCount() - 1);
    if (current >= 0)
        list_->selectionModel()->setCurrentIndex(model_->index(current), QItemSelectionModel::NoUpdate);
    list_->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
}

std::vector<std::int64_t> DraftsPageView::selectedIDs() const
{
    auto rows = list_->selectionModel()->selectedRows();
    // Sorted by row, so ids come in display order whatever order they were chosen in; rows without
    // an id are skipped.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    std::vector<std::int64_t> ids;
    for (const auto &index : rows)
        if (auto id = model_->idAt(index.row()))
            ids.push_back(*id);
    return ids;
}

void DraftsPageView::showContextMenu(const QPoint &position)
{
    // The menu opens only over a row.
    if (!list_->indexAt(position).isValid())
        return;
    QMenu menu(this);
    menu.setToolTipsVisible(true);
    // The same delete_ action serves the menu and the shortcuts, so both reach askToDelete through
    // one path.
    menu.addAction(delete_);
    menu.exec(list_->viewport()->mapToGlobal(position));
}

void DraftsPageView::askToDelete(std::vector<std::int64_t> ids)
{
    // Only one question can be open at a time; an empty list asks nothing.
    if (deleteQuestion_ || ids.empty())
        return;
    auto *question = plainMessageBox(window(), QMessageBox::Warning, tr("Delete post?"));
    question->setObjectName(QStringLiteral("deleteQuestion"));
    auto *deleteButton = question->addButton(tr("Delete"), QMessageBox::DestructiveRole);
    question->addButton(QMessageBox::Cancel);
    // Cancel is the default, so Enter alone does not delete.
    question->setDefaultButton(QMessageBox::Cancel);
    deleteQuestion_ = question;
    // A weak reference: the lambda does not keep the store alive, and does nothing once the store
    // has no owner left.
    std::weak_ptr<DraftsPageStore> weakStore = store_;
    connect(question, &QMessageBox::finished, this, [this, question, deleteButton, weakStore, ids = std::move(ids)] {
        auto store = weakStore.lock();
        if (!store || question->clickedButton() != deleteButton)
            return;
        // One request per id; postsDeleted is emitted once, after all of them have been asked for.
        for (std::int64_t id : ids)
            store->deleteDraft(id);
        emit postsDeleted(ids);
    });
    // open() returns at once; the answer arrives through finished.
    question->open();
}

} // namespace scrivo
