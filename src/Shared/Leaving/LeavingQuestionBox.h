#pragma once

#include "Shared/Leaving/LeavingQuestion.h"

#include <QMessageBox>
#include <QPointer>

class QWidget;

namespace scrivo {

// The leaving question as the window's topmost alert: a window-modal box
// over the window of `parent`, with staying as its default and its escape.
class LeavingQuestionBox final : public LeavingQuestion {
public:
    explicit LeavingQuestionBox(QWidget *parent);
    // A question whose way out is gone can do nothing: it goes too.
    ~LeavingQuestionBox() override;

    void ask(const Words &words, std::function<void(bool leave)> answered) override;
    void close() override;
    bool isOpen() const override { return box_ != nullptr; }

    // The open box, if any.
    QMessageBox *box() const { return box_; }

private:
    QPointer<QWidget> parent_;
    QPointer<QMessageBox> box_;
    QMetaObject::Connection answer_;
};

} // namespace scrivo
