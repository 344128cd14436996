#pragma once

#include <QProgressBar>

namespace scrivo {

// The one way the program shows that something is under way without saying
// how far it got: an indeterminate bar with no text, named for screen readers
// by what it waits for ("Logging in…").
class BusyIndicator final : public QProgressBar {
    Q_OBJECT
public:
    explicit BusyIndicator(const QString &accessibleName, QWidget *parent = nullptr);
};

} // namespace scrivo
