#include "Platform/MarkdownHighlightAdapter.h"

#include "Reactive/MainScheduler.h"
#include "Reactive/ProcessScheduler.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QFontDatabase>
#include <QPalette>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace scrivo {

namespace {

// From this many characters on, a loaded text is styled off the main thread
// and formatted in slices (a 1 MB post takes the engine over 100 ms).
constexpr qsizetype slicedFrom = 128 * 1024;

// The longest a slice of formatting holds the main thread, in milliseconds.
constexpr qint64 sliceMs = 8;

// The thread that styles long loaded texts, one at a time.
rx::SchedulerPtr stylingScheduler()
{
    static const rx::SchedulerPtr scheduler = rx::makeProcessScheduler("styling");
    return scheduler;
}

// A fixed light grey, the same in light and dark themes.
const QColor lightGray = QColor::fromRgbF(2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f);

QFont namedFont(EditorFont editorFont)
{
    struct Named {
        EditorFont font;
        const char *family;
        QFont::StyleHint kind;
    };
    // The stored raw values are PostScript names; fontconfig knows families.
    static const Named table[] = {
        {EditorFont::charter, "Charter", QFont::Serif},
        {EditorFont::lato, "Lato", QFont::SansSerif},
        {EditorFont::hoeflerText, "Hoefler Text", QFont::Serif},
        {EditorFont::spectral, "Spectral", QFont::Serif},
    };
    const auto *named = std::find_if(std::begin(table), std::end(table),
                                     [editorFont](const Named &n) { return n.font == editorFont; });
    if (named == std::end(table))
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const QString family = QString::fromLatin1(named->family);
    if (QFontDatabase::hasFamily(family))
        return QFont(family);
    // Not installed: the system's serif or sans, whichever the named font is.
    QFont fallback(named->kind == QFont::Serif ? QStringLiteral("serif") : QStringLiteral("sans-serif"));
    fallback.setStyleHint(named->kind);
    return fallback;
}

QFont fontFor(const HighlightFont &f)
{
    QFont font;
    switch (f.family) {
    case FontFamily::system:
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        break;
    case FontFamily::monospacedSystem:
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        break;
    case FontFamily::editorNamed:
        font = namedFont(f.editorFont);
        break;
    }
    // The styles' sizes are logical pixels; Qt scales them for the screen.
    font.setPixelSize(qRound(f.pointSize));
    font.setWeight((f.traits & boldTrait) ? QFont::Bold : f.thin ? QFont::Thin : QFont::Normal);
    font.setItalic((f.traits & italicTrait) != 0);
    if (f.traits & expandedTrait)
        font.setStretch(QFont::Expanded);
    return font;
}

using Span = std::pair<qsizetype, qsizetype>;

// The document's raw text has a U+2029 at every block break. A select per
// unit, which the compiler vectorises, rather than QString::replace's loop: a
// whole text goes through here when it is styled from scratch.
QString withLineFeeds(QString text)
{
    char16_t *units = reinterpret_cast<char16_t *>(text.data());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i)
        units[i] = units[i] == u'\u2029' ? u'\n' : units[i];
    return text;
}

// The editor's text in [from, from + count), as editorText gives it.
QString editorTextAtImpl(const QTextDocument *document, qsizetype from, qsizetype count)
{
    QTextCursor cursor(const_cast<QTextDocument *>(document));
    cursor.setPosition(int(from));
    cursor.setPosition(int(from + count), QTextCursor::KeepAnchor);
    return withLineFeeds(cursor.selectedText());
}

std::size_t runIndexAt(const HighlightedText &h, qsizetype offset)
{
    auto it = std::upper_bound(h.runs.begin(), h.runs.end(), offset,
                               [](qsizetype value, const StyleRun &run) { return value < run.start; });
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, (it - h.runs.begin()) - 1));
}

// Appends the stretches of [from, to) (new offsets) whose style differs from
// the old style at the same character, which sits at new offset - `shift`.
void collectDifferences(const HighlightedText &before, const HighlightedText &after, qsizetype from, qsizetype to,
                        qsizetype shift, std::vector<Span> &out)
{
    if (from >= to || before.runs.empty() || after.runs.empty())
        return;
    std::size_t a = runIndexAt(after, from);
    std::size_t b = runIndexAt(before, from - shift);
    for (qsizetype p = from; p < to && a < after.runs.size() && b < before.runs.size();) {
        const StyleRun &now = after.runs[a];
        const StyleRun &then = before.runs[b];
        const qsizetype end = std::min({to, now.end(), then.end() + shift});
        if (!(now.style == then.style)) {
            if (!out.empty() && out.back().second == p)
                out.back().second = end;
            else
                out.emplace_back(p, end);
        }
        p = end;
        if (p == now.end())
            ++a;
        if (p == then.end() + shift)
            ++b;
    }
}

// The stretches whose style differs between two stylings of the same text.
std::vector<Span> changedStretches(const HighlightedText &before, const HighlightedText &after)
{
    std::vector<Span> spans;
    collectDifferences(before, after, 0, std::min(before.text.size(), after.text.size()), 0, spans);
    return spans;
}

} // namespace

MarkdownHighlightAdapter::MarkdownHighlightAdapter(QPlainTextEdit *editor, Engine engine)
    : QSyntaxHighlighter(static_cast<QObject *>(editor)), editor_(editor), engine_(std::move(engine))
{
    QTextDocument *doc = editor->document();
    // Connected before QSyntaxHighlighter's own handler (setDocument below), so
    // the blocks it re-formats for an edit already read the new runs.
    connect(doc, &QTextDocument::contentsChange, this, &MarkdownHighlightAdapter::onContentsChange);
    // Emitted once the edit is complete, when other blocks can be touched
    // without nesting inside the document's change notification.
    connect(doc, &QTextDocument::contentsChanged, this, &MarkdownHighlightAdapter::reformatPendingBlocks);
    setDocument(doc);
    editor->installEventFilter(this);
    restyleAll();
}

// An engine handed to a worker thread and back. The hand-overs go through
// `stage`, so that each side sees all the other wrote before it.
struct MarkdownHighlightAdapter::Styling {
    Engine engine;
    std::atomic<int> stage{0};
};

MarkdownHighlightAdapter::~MarkdownHighlightAdapter()
{
    // A styling still under way finds the adapter gone.
    *alive_ = nullptr;
}

void MarkdownHighlightAdapter::beginLoading()
{
    loading_ = true;
    nextBlock_ = -1;
    ++generation_;
}

void MarkdownHighlightAdapter::endLoading(Engine fresh)
{
    loading_ = false;
    if (document()->characterCount() <= slicedFrom) {
        deferred_ = false;
        restyleAll();
        return;
    }
    deferred_ = true;
    auto styling = std::make_shared<Styling>();
    styling->engine = std::move(fresh);
    styleInBackground(std::move(styling));
}

void MarkdownHighlightAdapter::styleInBackground(std::shared_ptr<Styling> styling)
{
    const int generation = generation_;
    std::shared_ptr<MarkdownHighlightAdapter *> self = alive_;
    styling->stage.store(1, std::memory_order_release);
    stylingScheduler()->schedule([styling, self, generation, text = editorText(document())] {
        styling->stage.load(std::memory_order_acquire);
        styling->engine->restyle(text);
        // This thread styles a loaded text now and then; it keeps nothing
        // as long as the text for the next one.
        styling->engine->releaseThreadScratch();
        styling->stage.store(2, std::memory_order_release);
        // Back on the main thread, where the adapter may be gone by then.
        rx::MainScheduler::instance()->schedule([styling, self, generation] {
            if (*self)
                (*self)->takeStyled(styling, generation);
        });
    });
}

void MarkdownHighlightAdapter::takeStyled(std::shared_ptr<Styling> styling, int generation)
{
    if (!deferred_ || generation != generation_ || styling->stage.load(std::memory_order_acquire) != 2)
        return;
    if (!styling->engine->holds(editorText(document()))) {
        // Edited while it was styled: style the text as it is now.
        styleInBackground(std::move(styling));
        return;
    }
    engine_ = std::move(styling->engine);
    deferred_ = false;
    pendingBlocks_.clear();
    nextBlock_ = 0;
    formatSlice();
}

void MarkdownHighlightAdapter::formatSlice()
{
    if (nextBlock_ < 0 || deferred_)
        return;
    QElapsedTimer clock;
    clock.start();
    QTextDocument *doc = document();
    QTextBlock block = doc->findBlockByNumber(nextBlock_);
    const int sliceStart = block.position();
    int sliceEnd = sliceStart;
    {
        // The formats go straight into the blocks' layouts, not through
        // rehighlightBlock, which lays every block out as it goes: most of a
        // long post is never shown, and lines laid out ahead are memory held
        // for nothing. A blank line needs no format, so no layout at all.
        const QSignalBlocker quiet(doc);
        while (block.isValid() && clock.elapsed() < sliceMs) {
            if (block.length() > 1)
                block.layout()->setFormats(formatRanges(block.position(), block.length() - 1));
            sliceEnd = block.position() + block.length();
            block = block.next();
        }
        // One change for the whole slice: its blocks are laid out again when
        // they are shown.
        if (sliceEnd > sliceStart)
            doc->markContentsDirty(sliceStart, sliceEnd - sliceStart);
    }
    nextBlock_ = block.isValid() ? block.blockNumber() : -1;
    if (nextBlock_ >= 0)
        QTimer::singleShot(0, this, &MarkdownHighlightAdapter::formatSlice);
}

void MarkdownHighlightAdapter::setEngine(Engine engine)
{
    if (deferred_) {
        // The text waiting for its styling is styled with this engine now.
        deferred_ = false;
        ++generation_;
        engine_ = std::move(engine);
        restyleAll();
        return;
    }
    const HighlightedText before = engine_->highlighted();
    engine_ = std::move(engine);
    engine_->restyle(editorText(document()));
    const HighlightedText next = engine_->highlighted();
    if (next.text.size() != before.text.size()) {
        restyleAll();
        return;
    }
    for (const Span &span : changedStretches(before, next)) {
        for (QTextBlock block = document()->findBlock(int(span.first)); block.isValid() && block.position() < span.second;
             block = block.next())
            pendingBlocks_.push_back(block.blockNumber());
    }
    reformatPendingBlocks();
}

QString MarkdownHighlightAdapter::editorText(const QTextDocument *document)
{
    return withLineFeeds(document->toRawText());
}

QString MarkdownHighlightAdapter::editorTextAt(const QTextDocument *document, qsizetype from, qsizetype count)
{
    return editorTextAtImpl(document, from, count);
}

QTextCharFormat MarkdownHighlightAdapter::formatFor(const HighlightStyle &style, const QPalette &palette)
{
    QTextCharFormat format;
    format.setFont(fontFor(style.font), QTextCharFormat::FontPropertiesAll);
    format.setForeground(style.foreground == TextColor::lightGray ? lightGray : palette.color(QPalette::Text));
    if (style.background == BackgroundColor::windowBackground)
        format.setBackground(palette.color(QPalette::Window));
    if (style.kerning != 0.0) {
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        format.setFontLetterSpacing(style.kerning);
    }
    format.setFontUnderline(style.underline);
    return format;
}

void MarkdownHighlightAdapter::highlightBlock(const QString &text)
{
    if (loading_ || deferred_ || text.isEmpty())
        return;
    for (const QTextLayout::FormatRange &range : formatRanges(currentBlock().position(), text.size()))
        setFormat(range.start, range.length, range.format);
}

QList<QTextLayout::FormatRange> MarkdownHighlightAdapter::formatRanges(qsizetype blockStart, qsizetype length)
{
    QList<QTextLayout::FormatRange> ranges;
    const qsizetype blockEnd = blockStart + length;
    for (const StyleRun &run : engine_->runsOver(blockStart, blockEnd)) {
        const qsizetype from = std::max(run.start, blockStart);
        const qsizetype to = std::min(run.end(), blockEnd);
        if (to <= from)
            continue;
        const QTextCharFormat &format = cachedFormat(run.style);
        // Neighbours of equal format are one range, as setFormat makes them.
        if (!ranges.isEmpty() && ranges.back().start + ranges.back().length == from - blockStart &&
            ranges.back().format == format)
            ranges.back().length += int(to - from);
        else
            ranges.append({int(from - blockStart), int(to - from), format});
    }
    return ranges;
}

bool MarkdownHighlightAdapter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == editor_ && event->type() == QEvent::PaletteChange) {
        formats_.clear();
        const QSignalBlocker quiet(document());
        rehighlight();
    }
    return QSyntaxHighlighter::eventFilter(watched, event);
}

void MarkdownHighlightAdapter::onContentsChange(int position, int removed, int added)
{
    // A loaded text is styled as a whole once it is in (see takeStyled).
    if (loading_ || deferred_)
        return;
    QTextDocument *doc = document();
    // The counts a document reports may include its final block separator:
    // clamped to the texts, and the units replaced taken from the change in
    // length, they describe the edit exactly (a range taken too wide only
    // means more is compared).
    const qsizetype oldSize = engine_->size();
    const qsizetype newSize = doc->characterCount() - 1;
    const qsizetype from = std::clamp<qsizetype>(position, 0, std::min(oldSize, newSize));
    const qsizetype inserted = std::clamp<qsizetype>(added, 0, newSize - from);
    const qsizetype replaced = inserted - (newSize - oldSize);
    TextSpan changed;
    if (replaced < 0 || from + replaced > oldSize) {
        // A report that does not fit the texts: style the whole text anew.
        engine_->restyle(editorText(doc));
        changed = {0, newSize};
    } else {
        changed = engine_->edit(from, replaced, editorTextAtImpl(doc, from, inserted));
    }
    if (changed.isEmpty())
        return;

    // QSyntaxHighlighter re-formats these blocks itself for this edit.
    const int firstEdited = doc->findBlock(position).blockNumber();
    const QTextBlock lastEditedBlock = doc->findBlock(position + added + (removed > 0 ? 1 : 0));
    const int lastEdited = lastEditedBlock.isValid() ? lastEditedBlock.blockNumber() : doc->blockCount() - 1;
    for (QTextBlock block = doc->findBlock(int(changed.start)); block.isValid() && block.position() < changed.end;
         block = block.next()) {
        const int number = block.blockNumber();
        if (number < firstEdited || number > lastEdited)
            pendingBlocks_.push_back(number);
    }
}

void MarkdownHighlightAdapter::reformatPendingBlocks()
{
    if (pendingBlocks_.empty())
        return;
    std::vector<int> blocks = std::exchange(pendingBlocks_, {});
    std::sort(blocks.begin(), blocks.end());
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
    // rehighlightBlock wraps its work in an empty edit block, whose end the
    // document reports as a content change; nothing in the text changed.
    const QSignalBlocker quiet(document());
    for (int number : blocks)
        rehighlightBlock(document()->findBlockByNumber(number));
}

void MarkdownHighlightAdapter::restyleAll()
{
    nextBlock_ = -1;
    engine_->restyle(editorText(document()));
    pendingBlocks_.clear();
    const QSignalBlocker quiet(document());
    rehighlight();
}

const QTextCharFormat &MarkdownHighlightAdapter::cachedFormat(const HighlightStyle &style)
{
    for (const auto &[known, format] : formats_)
        if (known == style)
            return format;
    formats_.emplace_back(style, formatFor(style, editor_->palette()));
    return formats_.back().second;
}

} // namespace scrivo
