#pragma once

#include <QToolBar>

#include <memory>

class QToolButton;

namespace scrivo {

class EditorPageStore;
class SaveIndicatorView;

// The editor's items, in this order: publish, "Post Settings", the image
// inserter and the save indicator, kept at the trailing end of the row. The
// indicator follows the store; the buttons only say they were pressed, and
// the page decides what they open.
class EditorToolbar final : public QToolBar {
    Q_OBJECT
public:
    explicit EditorToolbar(std::shared_ptr<EditorPageStore> store, QWidget *parent = nullptr);

    QToolButton *publishButton() const { return publish_; }
    QToolButton *settingsButton() const { return settings_; }
    SaveIndicatorView *saveIndicator() const { return indicator_; }
    // Puts the image inserter in its place, before the indicator.
    void setImageInserter(QWidget *inserter);
    QWidget *imageInserter() const { return inserter_; }

signals:
    void publishClicked();
    void settingsClicked();

private:
    void showSaveState();

    std::shared_ptr<EditorPageStore> store_;
    QToolButton *publish_;
    QToolButton *settings_;
    QWidget *inserter_ = nullptr;
    QAction *indicatorAction_;
    SaveIndicatorView *indicator_;
};

} // namespace scrivo
