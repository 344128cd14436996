#include "Text/GapText.h"

#include <gtest/gtest.h>

#include <vector>

using namespace scrivo;

// A text kept with a gap reads and measures as the same text edited in one
// piece, wherever the edits fall and whatever they insert.
TEST(GapText, EditsAndMeasuresAsThePlainText)
{
    QString plain = QString::fromUtf16(u"a 😀 é text to start from\n");
    GapText gapped(plain);
    const QString pieces[] = {QString(), QStringLiteral("x"), QString::fromUtf16(u"😀é"),
                              QString(5000, QLatin1Char('w'))};
    quint32 seed = 49;
    const auto next = [&](qsizetype bound) {
        seed = seed * 1664525u + 1013904223u;
        return qsizetype((seed >> 8) % quint32(bound + 1));
    };
    const auto boundary = [&](qsizetype at) { return at > 0 && at < plain.size() && plain[at].isLowSurrogate() ? at - 1 : at; };
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        const qsizetype at = boundary(next(plain.size()));
        const qsizetype end = boundary(at + next(std::min<qsizetype>(plain.size() - at, 20)));
        const QString &inserted = pieces[next(3)];
        plain.replace(at, end - at, inserted);
        gapped.replace(at, end - at, inserted);
        ASSERT_EQ(gapped.size(), plain.size());
        const qsizetype from = next(plain.size());
        const qsizetype count = next(plain.size() - from);
        // Measured across the gap too (it sits at the last edit).
        ASSERT_EQ(gapped.utf8Length(from, count), plain.sliced(from, count).toUtf8().size());
        ASSERT_EQ(gapped.utf8Length(0, at + inserted.size()), plain.first(at + inserted.size()).toUtf8().size());
    }
    EXPECT_EQ(gapped.text(), plain);
    EXPECT_EQ(gapped.toUtf8(), plain.toUtf8());
}

// Its UTF-8 is QString::toUtf8's of the same text, also where the gap parts
// a pair of surrogates or a surrogate stands alone.
TEST(GapText, GivesTheUtf8OfThePlainText)
{
    const QChar high(0xD83D);
    const QChar low(0xDE00);
    struct Edit {
        qsizetype at;
        qsizetype removed;
        QString inserted;
    };
    const struct {
        const char *name;
        QString start;
        std::vector<Edit> edits;
    } cases[] = {
        {"untouched", QString::fromUtf16(u"a 😀 é\n"), {}},
        {"edited in the middle", QString::fromUtf16(u"a 😀 é\n"), {{2, 0, QStringLiteral("xy")}}},
        {"a pair parted by the gap", QStringLiteral("ab"), {{1, 0, QString(low)}, {1, 0, QString(high)}}},
        {"a lone surrogate at the end", QStringLiteral("ab"), {{2, 0, QString(high)}}},
        {"a lone surrogate before the gap", QStringLiteral("ab"), {{1, 0, QString(low)}, {0, 0, QString(high)}}},
        {"widened past its gap", QStringLiteral("ab"), {{1, 0, QString(9000, QLatin1Char('w')) + high}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString plain = c.start;
        GapText gapped(plain);
        for (const Edit &edit : c.edits) {
            plain.replace(edit.at, edit.removed, edit.inserted);
            gapped.replace(edit.at, edit.removed, edit.inserted);
        }
        ASSERT_EQ(gapped.text(), plain);
        EXPECT_EQ(gapped.toUtf8(), plain.toUtf8());
    }
}
