#pragma once

#include <QDialog>

#include <functional>

class QPushButton;
class QScrollArea;

namespace scrivo {

class SettingsWatcher;
class StartupWalkthrough;

// The window-modal sheet that shows the walkthrough over the main window,
// with a "Done" button above it. It is never taller or wider than the
// screen: where the walkthrough does not fit, it scrolls.
//
//   onDone  — the user closed the sheet ("Done", Escape or the window's close
//             button): hide it for this run only
//             (AppViewModel::setShowStartupWalkthrough(false)).
//   onClose — the user went through the walkthrough: hide it for good
//             (AppViewModel::finishStartupWalkthrough).
// Either way the sheet closes itself afterwards.
class StartupWalkthroughSheet final : public QDialog {
    Q_OBJECT
public:
    StartupWalkthroughSheet(SettingsWatcher &settings, std::function<void()> onDone,
                            std::function<void()> onClose, QWidget *parent = nullptr);

    StartupWalkthrough *walkthrough() const { return walkthrough_; }
    QPushButton *doneButton() const { return doneButton_; }

    QSize sizeHint() const override;
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::function<void()> onDone_;
    std::function<void()> onClose_;
    StartupWalkthrough *walkthrough_;
    QPushButton *doneButton_;
    QScrollArea *scrollArea_;
};

} // namespace scrivo
