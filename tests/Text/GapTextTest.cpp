#include "Text/GapText.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        // Read across the gap too, unit by unit or as a stretch.
        ASSERT_EQ(gapped.mid(from, count), plain.sliced(from, count));
        const qsizetype around = std::max<qsizetype>(0, at - 2);
        ASSERT_EQ(gapped.mid(around, std::min<qsizetype>(plain.size() - around, 4)),
                  plain.sliced(around, std::min<qsizetype>(plain.size() - around, 4)));
        if (from < plain.size()) {
            ASSERT_EQ(gapped.at(from), plain.at(from));
        }
        if (at + inserted.size() < plain.size()) {
            ASSERT_EQ(gapped.at(at + inserted.size()), plain.at(at + inserted.size()));
        }
        ASSERT_TRUE(gapped.equals(plain));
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

// Read unit by unit or as one stretch of memory, it is the plain text,
// wherever the gap lies: before, inside or after the stretch, parting a pair
// of surrogates, and after a stretch moved it away from the last edit.
TEST(GapText, ReadsAsThePlainTextAcrossItsGap)
{
    QString plain = QString::fromUtf16(u"ab😀cd\nef😀gh\n") + QString(300, QLatin1Char('x'));
    GapText gapped(plain);
    const QString pieces[] = {QString(), QStringLiteral("y"), QString::fromUtf16(u"😀"), QString(QChar(0xDE00)),
                              QString(QChar(0xD83D)), QString(6000, QLatin1Char('w'))};
    quint32 seed = 7;
    const auto next = [&](qsizetype bound) {
        seed = seed * 1664525u + 1013904223u;
        return qsizetype((seed >> 8) % quint32(bound + 1));
    };
    // Around the last edit, where the gap is, and at places anywhere; now
    // and then everywhere.
    const auto expectReadsAsPlain = [&](qsizetype from, qsizetype to, bool everywhere) {
        const TextUnits units = gapped.units();
        ASSERT_EQ(units.size(), plain.size());
        const qsizetype first = everywhere ? 0 : std::max<qsizetype>(0, from);
        const qsizetype last = everywhere ? plain.size() : std::min(to, plain.size());
        for (qsizetype i = first; i < last; ++i)
            ASSERT_EQ(units[i], plain[i]) << i;
        for (int n = 0; n < 50; ++n) {
            const qsizetype i = next(plain.size() - 1);
            ASSERT_EQ(units[i], plain[i]) << i;
        }
        ASSERT_TRUE(gapped.equals(plain));
        if (everywhere) {
            // One unit other, on either side of the gap, or one unit more.
            for (const qsizetype i : {qsizetype(0), from, plain.size() - 1}) {
                QString other = plain;
                other[std::clamp<qsizetype>(i, 0, plain.size() - 1)] = QChar(u'#');
                ASSERT_FALSE(gapped.equals(other)) << i;
            }
            ASSERT_FALSE(gapped.equals(plain + QChar(u'x')));
        }
    };
    for (int step = 0; step < 300 && !HasFailure(); ++step) {
        SCOPED_TRACE(step);
        // The gap sits at the last edit or where the last stretch put it;
        // the next edit falls before it, after it or at it.
        const qsizetype at = next(plain.size());
        const qsizetype removed = next(std::min<qsizetype>(plain.size() - at, 4));
        const QString &inserted = pieces[next(std::size(pieces) - 1)];
        plain.replace(at, removed, inserted);
        gapped.replace(at, removed, inserted);
        expectReadsAsPlain(at - 30, at + inserted.size() + 30, step % 25 == 0);
        // A stretch around the edit, so that it holds the gap, or anywhere.
        const qsizetype from = step % 2 ? next(plain.size()) : std::max<qsizetype>(0, at - next(20));
        const qsizetype to = step % 2 ? from + next(plain.size() - from)
                                      : std::min(plain.size(), at + inserted.size() + next(20));
        ASSERT_EQ(gapped.stretch(from, to), plain.sliced(from, to - from)) << from << " " << to;
        ASSERT_EQ(gapped.size(), plain.size());
        expectReadsAsPlain(from - 30, to + 30, step % 25 == 12);
    }
    EXPECT_EQ(gapped.stretch(0, plain.size()), plain);
    EXPECT_EQ(gapped.text(), plain);
    EXPECT_EQ(gapped.toUtf8(), plain.toUtf8());
}

TEST(GapText, EmptyReadsAsEmpty)
{
    GapText empty;
    EXPECT_EQ(empty.units().size(), 0);
    EXPECT_TRUE(empty.stretch(0, 0).isEmpty());
    empty.replace(0, 0, u"ab");
    EXPECT_EQ(empty.stretch(0, 2), u"ab");
}

// It is compared with a plain text as a whole text would be, wherever the
// gap parts it: a unit that differs on either side of the gap, or a text of
// another length, is not the same text.
TEST(GapText, ComparesAsThePlainText)
{
    GapText gapped(QStringLiteral("abcdef"));
    gapped.replace(3, 0, QStringLiteral("X"));
    gapped.replace(3, 1, QString());
    ASSERT_EQ(gapped.text(), QStringLiteral("abcdef"));
    const struct {
        const char *shape;
        QString other;
        bool same;
    } cases[] = {
        {"the same text", QStringLiteral("abcdef"), true},
        {"a unit before the gap", QStringLiteral("abXdef"), false},
        {"a unit after the gap", QStringLiteral("abcdXf"), false},
        {"the first unit", QStringLiteral("Xbcdef"), false},
        {"the last unit", QStringLiteral("abcdeX"), false},
        {"a longer text", QStringLiteral("abcdefg"), false},
        {"a shorter text", QStringLiteral("abcde"), false},
        {"an empty text", QString(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shape);
        EXPECT_EQ(gapped.equals(c.other), c.same);
    }
    EXPECT_TRUE(GapText().equals(QString()));
    EXPECT_TRUE(GapText().equals(QStringLiteral("")));
    EXPECT_FALSE(GapText().equals(QStringLiteral("a")));
}

// Its buffer is its own from the start; a copy of it shares it until either
// is edited, and the edit leaves the other as it was.
TEST(GapText, ACopySharesItsBufferUntilAnEdit)
{
    GapText original(QStringLiteral("one two"));
    EXPECT_TRUE(original.isDetached());
    GapText copy = original;
    EXPECT_FALSE(original.isDetached());
    copy.replace(3, 0, QStringLiteral("!"));
    EXPECT_TRUE(original.isDetached());
    EXPECT_TRUE(copy.isDetached());
    EXPECT_EQ(original.text(), QStringLiteral("one two"));
    EXPECT_EQ(copy.text(), QStringLiteral("one! two"));
}
