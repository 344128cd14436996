#pragma once

#include <QToolBar>

#include <memory>

class QToolButton;

namespace scrivo {

class CrossPlatformImagePicker;
class EditorPageStore;
class CurrentAccount;
class SaveIndicatorView;

// The editor's items, in this order: publish, "Post Settings", the image
// inserter and the save indicator, kept at the trailing end of the row. The
// indicator follows the store; the image inserter uploads what the author
// picks; the other buttons only say they were pressed, and the page decides
// what they open.
class EditorToolbar final : public QToolBar {
    Q_OBJECT
public:
    EditorToolbar(std::shared_ptr<EditorPageStore> store, CurrentAccount &currentAccount, QWidget *parent = nullptr);

    QToolButton *publishButton() const { return publish_; }
    QToolButton *settingsButton() const { return settings_; }
    SaveIndicatorView *saveIndicator() const { return indicator_; }
    CrossPlatformImagePicker *imageInserter() const { return inserter_; }

signals:
    void publishClicked();
    void settingsClicked();
    // An image picked with the inserter was uploaded to `url`.
    void imageSet(const QString &url);

private:
    void showSaveState();

    std::shared_ptr<EditorPageStore> store_;
    QToolButton *publish_;
    QToolButton *settings_;
    CrossPlatformImagePicker *inserter_;
    SaveIndicatorView *indicator_;
};

} // namespace scrivo
