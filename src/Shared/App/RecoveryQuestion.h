#pragma once

#include <QString>

#include <functional>

namespace scrivo {

// What the author is asked about recovered text whose saving stopped: save
// it as a new post, copy it, or decide later. The recovery asks through this
// face, so that its tests answer for the author without a window.
class RecoveryQuestion {
public:
    enum class Choice { saveAsNewPost, copy, later };
    struct Asked {
        QString title;  // the post's, as written (empty: untitled)
        QString reason; // why it was not saved
        // The post was changed on the service since the text's version.
        bool changedElsewhere = false;
        // It can go into a new post (text the service cannot take would not).
        bool savable = true;
    };

    virtual ~RecoveryQuestion() = default;

    // Asks; `chosen` comes once with the author's choice, unless the
    // question is closed first.
    virtual void ask(const Asked &asked, std::function<void(Choice)> chosen) = 0;
    // Takes the open question away unanswered.
    virtual void close() = 0;

    // “Title”, or "an untitled post", as the recovery's words name a post.
    static QString quotedTitle(const QString &title)
    {
        return title.isEmpty() ? QStringLiteral("an untitled post") : QStringLiteral("“%1”").arg(title);
    }
};

} // namespace scrivo
