// The real program, with a hand at its keyboard: once the window is shown and
// someone is logged in, it opens the post whose id is in SCRIVO_TEST_POST,
// types the text of SCRIVO_TEST_TYPE at its end one key every 20 ms, and
// prints "typed" on standard output when the last key went in. Without
// SCRIVO_TEST_TYPE it is the program as it starts for a user (the next start,
// which sends what the journal kept). The tests end it with a signal.

#include "Shared/EditorPage/EditorPageStore.h"
#include "Shared/EditorPage/EditorPageView.h"
#include "Shared/EditorPage/MarkdownEditorView.h"
#include "Shared/MainLayout.h"
#include "Shared/MainWindow.h"
#include "Shared/OpenPost.h"
#include "Shared/ScrivoApp.h"
#include "Shared/CurrentAccount.h"

#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace scrivo;

namespace {

void typeInto(MainWindow &window, QString text, std::int64_t post)
{
    auto *timer = new QTimer(&window);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, &window, [&window, timer, text, post, opened = false,
                                                        typed = qsizetype(0)]() mutable {
        MainLayout *layout = window.layoutView();
        if (!opened) {
            if (!window.currentAccount().loggedIn())
                return;
            layout->post().open(post);
            opened = true;
            return;
        }
        EditorPageView *page = layout->editorPage();
        if (!page || page->readOnly() || page->store()->draftDetails().id != post)
            return;
        auto *area = page->textArea();
        if (typed == 0) {
            area->setFocus();
            area->moveCursor(QTextCursor::End);
        }
        QTest::keyClick(area, text.at(typed).toLatin1());
        if (++typed < text.size())
            return;
        timer->stop();
        std::puts("typed");
        std::fflush(stdout);
    });
    timer->start();
}

} // namespace

int main(int argc, char **argv)
{
    const QString text = qEnvironmentVariable("SCRIVO_TEST_TYPE");
    const std::int64_t post = qEnvironmentVariableIntValue("SCRIVO_TEST_POST");
    return runScrivo(argc, argv, [&](MainWindow &window) {
        if (!text.isEmpty())
            typeInto(window, text, post);
    });
}
