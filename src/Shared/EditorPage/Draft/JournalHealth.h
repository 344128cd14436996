#pragma once

#include "Model/DraftJournal.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace scrivo {

// Whether the journal keeps typed text on this computer now, for the
// editors' save bars to say: the program has none (it could not be opened or
// made), or its writes fail (a full disk). Told from any thread, followed on
// the main thread. One for the program.
class JournalHealth final : public QObject {
    Q_OBJECT
public:
    static JournalHealth &instance();

    // Why changes are not kept on this computer; none while they are.
    const std::optional<QString> &problem() const { return problem_; }

    // The program runs without a journal, for this reason.
    void setUnavailable(const PlatformError &error);
    // Follows the writes of `journal` from now on.
    void follow(const std::shared_ptr<DraftJournal> &journal);
    // Any thread.
    void setWriteProblem(const std::optional<PlatformError> &error);

    static QString unavailableText(const QString &reason);
    static QString writeFailedText(const QString &reason);

signals:
    void problemChanged();

private:
    using QObject::QObject;
    void set(std::optional<QString> problem);

    std::optional<QString> problem_;
};

} // namespace scrivo
