#pragma once

#include <QDialog>

#include <functional>

class QPushButton;

namespace scrivo {

class ManagedObjectContext;
class StartupWalkthrough;

// The window-modal sheet that shows the walkthrough over the main window,
// with a "Done" button above it.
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
    StartupWalkthroughSheet(ManagedObjectContext &context, std::function<void()> onDone,
                            std::function<void()> onClose, QWidget *parent = nullptr);

    StartupWalkthrough *walkthrough() const { return walkthrough_; }
    QPushButton *doneButton() const { return doneButton_; }

    void reject() override;

private:
    std::function<void()> onDone_;
    std::function<void()> onClose_;
    StartupWalkthrough *walkthrough_;
    QPushButton *doneButton_;
};

} // namespace scrivo
