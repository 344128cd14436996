#pragma once

#include "Reactive/Disposable.h"
#include "Shared/EditorPage/EditorMenuFunctions.h"
#include "Shared/PublishPage/PublishSheet.h"
#include "Shared/State/SharedState.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

class QLineEdit;

namespace scrivo {

class ButtonInsertSheet;
class DraftSettingsView;
class EditorMenuFunctionsHolder;
class EditorPageStore;
class EditorToolbar;
class MarkdownEditorView;
class SaveProblemBar;

// The page one post is edited in: the editor toolbar, the title and subtitle
// fields, a divider and the Markdown text area, over the store it is given.
//
// The page saves nothing itself. Every edit of the body goes to the store as
// the edit (`markdownChanged`; the whole text into `markdownUpdates` when the
// store's copy has lost step), and the unchanged body is pushed into
// `markdownUpdates` when editing of the title or subtitle begins or ends, so
// that the automatic saving carries the fields with the next save. The post is loaded when the page first appears;
// until the load has answered or failed, nothing can be typed anywhere on the
// page, so no text can be written over a post that has not arrived yet.
class EditorPageView final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // Where the formatting actions are handed in; the application's when null.
        EditorMenuFunctionsHolder *menuFunctions;
    };

    EditorPageView(const SharedState &shared, std::shared_ptr<EditorPageStore> store,
                   std::optional<std::int64_t> draftID, QWidget *parent = nullptr, Options options = {});
    ~EditorPageView() override;

    const std::shared_ptr<EditorPageStore> &store() const { return store_; }
    std::optional<std::int64_t> draftID() const { return draftID_; }

    QLineEdit *titleField() const { return title_; }
    QLineEdit *subtitleField() const { return subtitle_; }
    MarkdownEditorView *textArea() const { return text_; }
    EditorToolbar *toolbar() const { return toolbar_; }
    // Says why the text is not on the service, with what can be done.
    SaveProblemBar *problemBar() const { return problems_; }
    // True while nothing may be typed: the post is still on its way, or it
    // could not be opened.
    bool readOnly() const;

    // Hands the current body to the store's stream.
    void pushMarkdownBody();

    // The post settings popover under its toolbar button.
    void showPostSettings();
    DraftSettingsView *postSettings() const;
    // The publish sheet over the page's window, for the post open here.
    void showPublishSheet();
    PublishSheet *publishSheet() const;
    // What publish sheets opened from now on are made with (tests run their
    // results and their closing on a virtual clock).
    void setPublishSheetOptions(PublishSheet::Options options) { publishSheetOptions_ = std::move(options); }
    // The grid of ready-made buttons in its sheet.
    void showButtonMenu();
    ButtonInsertSheet *buttonMenu() const;

signals:
    // The post was deleted from the post settings: the page is to close.
    void postDeleted();
    // The post was published, scheduled or taken off the schedule.
    void postPublished();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void firstAppearance();
    void insertImage(const QString &url);
    void waitForFirstBody();
    void updateReadOnly();
    void showTitle();
    void showSubtitle();

    SharedState shared_;
    std::shared_ptr<EditorPageStore> store_;
    std::optional<std::int64_t> draftID_;
    EditorMenuFunctionsHolder &menuFunctions_;
    EditorToolbar *toolbar_;
    SaveProblemBar *problems_;
    QLineEdit *title_;
    QLineEdit *subtitle_;
    MarkdownEditorView *text_;
    std::optional<EditorMenuFunctions> editorFunctions_;
    QPointer<DraftSettingsView> settings_;
    QPointer<PublishSheet> publishSheet_;
    PublishSheet::Options publishSheetOptions_;
    QPointer<ButtonInsertSheet> buttonMenu_;
    rx::Disposable firstBody_;
    bool appeared_ = false;
};

} // namespace scrivo
