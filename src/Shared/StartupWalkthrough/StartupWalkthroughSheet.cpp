#include "Shared/StartupWalkthrough/StartupWalkthroughSheet.h"

#include "Shared/StartupWalkthrough/StartupWalkthrough.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace scrivo {

StartupWalkthroughSheet::StartupWalkthroughSheet(ManagedObjectContext &context, std::function<void()> onDone,
                                                 std::function<void()> onClose, QWidget *parent)
    : QDialog(parent)
    , onDone_(std::move(onDone))
    , onClose_(std::move(onClose))
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Welcome"));

    auto *column = new QVBoxLayout(this);
    column->setSizeConstraint(QLayout::SetFixedSize);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    doneButton_ = new QPushButton(QStringLiteral("Done"), this);
    doneButton_->setAutoDefault(false);
    row->addWidget(doneButton_);
    column->addLayout(row);

    walkthrough_ = new StartupWalkthrough(
        context,
        [this] {
            // Finishing goes through `onClose` only; closing the window
            // afterwards must not count as a "Done" as well.
            auto finish = onClose_;
            onDone_ = nullptr;
            if (finish)
                finish();
            QDialog::accept();
        },
        this);
    column->addWidget(walkthrough_, 0, Qt::AlignHCenter);

    connect(doneButton_, &QPushButton::clicked, this, &StartupWalkthroughSheet::reject);
}

void StartupWalkthroughSheet::reject()
{
    if (auto done = std::exchange(onDone_, nullptr))
        done();
    QDialog::reject();
}

} // namespace scrivo
