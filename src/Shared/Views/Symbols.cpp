/*
 * Maps symbol and picture names to SVG files in the program's resources and draws them as icons
 * and pixmaps. Symbol icons go through SymbolEngine, which renders the drawing at each size asked
 * for and fills it with one colour chosen by mode, tint and palette. The program icon goes through
 * ProgramIconEngine, which keeps one parsed drawing and leaves disabled and selected looks to the
 * style. Each function that hands out a drawing first calls ensureResources, so the resources are
 * registered before any file is opened.
 */
#include "Shared/Views/Symbols.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <array>
#include <memory>
#include <utility>

// Qt resources in a static library must be registered by hand.
static void initScrivoResources() { Q_INIT_RESOURCE(resources); }

namespace scrivo {

namespace {

// Symbol name → drawing. New symbols get a line here and a file in the
// resource list; nothing else looks them up.
constexpr std::array<std::pair<std::string_view, const char *>, 31> symbolFiles{{
    {"pencil.tip", ":/symbols/pencil.tip.svg"},
    {"person.fill", ":/symbols/person.fill.svg"},
    {"person.crop.circle.badge.minus", ":/symbols/person.crop.circle.badge.minus.svg"},
    {"envelope.fill", ":/symbols/envelope.fill.svg"},
    {"paragraph", ":/symbols/paragraph.svg"},
    {"t.bubble.fill", ":/symbols/t.bubble.fill.svg"},
    {"flag.fill", ":/symbols/flag.fill.svg"},
    {"link", ":/symbols/link.svg"},
    {"checkmark", ":/symbols/checkmark.svg"},
    {"plus", ":/symbols/plus.svg"},
    {"arrow.down", ":/symbols/arrow.down.svg"},
    {"arrow.up", ":/symbols/arrow.up.svg"},
    {"square.and.pencil", ":/symbols/square.and.pencil.svg"},
    {"stopwatch", ":/symbols/stopwatch.svg"},
    {"globe", ":/symbols/globe.svg"},
    {"trash", ":/symbols/trash.svg"},
    {"bold", ":/symbols/bold.svg"},
    {"italic", ":/symbols/italic.svg"},
    {"list.bullet", ":/symbols/list.bullet.svg"},
    {"list.number", ":/symbols/list.number.svg"},
    {"increase.quotelevel", ":/symbols/increase.quotelevel.svg"},
    {"minus", ":/symbols/minus.svg"},
    {"chevron.left.slash.chevron.right", ":/symbols/chevron.left.slash.chevron.right.svg"},
    {"envelope", ":/symbols/envelope.svg"},
    {"clock", ":/symbols/clock.svg"},
    {"camera.on.rectangle", ":/symbols/camera.on.rectangle.svg"},
    {"arrow.counterclockwise", ":/symbols/arrow.counterclockwise.svg"},
    {"gear", ":/symbols/gear.svg"},
    {"text.bubble", ":/symbols/text.bubble.svg"},
    {"square.and.arrow.up", ":/symbols/square.and.arrow.up.svg"},
    {"rectangle.3.offgrid.fill", ":/symbols/rectangle.3.offgrid.fill.svg"},
}};

// The element count is part of the array type, so adding a line means raising it; more lines than
// the count do not compile.
constexpr std::array<std::pair<std::string_view, const char *>, 3> pictureFiles{{
    {"login", ":/pictures/login.svg"},
    {"my_documents", ":/pictures/my_documents.svg"},
    {"hello", ":/pictures/hello.svg"},
}};

// A linear scan; it gives nullptr for an unknown name, which hasSymbol reports as false and the
// others as a null icon or pixmap.
template <std::size_t N>
const char *lookup(const std::array<std::pair<std::string_view, const char *>, N> &table, std::string_view name)
{
    for (const auto &[key, file] : table)
        if (key == name)
            return file;
    return nullptr;
}

void ensureResources()
{
    // A function-local static is initialized once, on the first call, so Q_INIT_RESOURCE runs a
    // single time however many icons are made.
    static const bool done = (initScrivoResources(), true);
    (void)done;
}

// Renders the drawing at the asked size and paints it in one colour, so the
// icon stays crisp at every size and follows the current palette.
class SymbolEngine final : public QIconEngine {
public:
    SymbolEngine(QString file, QColor tint) : file_(std::move(file)), tint_(std::move(tint)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // A painter without a device draws at ratio one; otherwise the image is rendered in device
        // pixels, so a 16×16 rect on a ratio-2 screen becomes a 32×32 image.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, render(rect.size(), mode, ratio));
    }

    // Asked for a pixmap directly, there is no device to read a ratio from, so it is drawn at
    // exactly size.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override { return render(size, mode, 1.0); }

    QIconEngine *clone() const override { return new SymbolEngine(file_, tint_); }
    QString key() const override { return QStringLiteral("scrivo-symbol"); }

private:
    QPixmap render(QSize size, QIcon::Mode mode, qreal ratio) const
    {
        QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // The drawing is parsed again at every render; this engine caches nothing.
        QSvgRenderer renderer(file_);
        {
            QPainter p(&image);
            renderer.render(&p);
            // SourceIn keeps the drawing's alpha and replaces its colours, so only the shape is
            // filled with the mode's colour.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), colour(mode));
        }
        QPixmap result = QPixmap::fromImage(std::move(image));
        // The ratio makes the larger image lay out at its logical size.
        result.setDevicePixelRatio(ratio);
        return result;
    }

    QColor colour(QIcon::Mode mode) const
    {
        // The palette is read at each render, so icons drawn after a theme change take its
        // colours.
        const QPalette palette = QApplication::palette();
        if (mode == QIcon::Disabled)
            return palette.color(QPalette::Disabled, QPalette::WindowText);
        if (mode == QIcon::Selected)
            return palette.color(QPalette::HighlightedText);
        // An explicit tint applies only to the normal and active modes; disabled and selected
        // always use the palette.
        return tint_.isValid() ? tint_ : palette.color(QPalette::WindowText);
    }

    QString file_;
    QColor tint_;
};

// The program's icon, drawn here rather than by Qt's SVG icon plugin: the
// window's icon is made before the window shows, and that plugin would be
// looked for and loaded first.
class ProgramIconEngine final : public QIconEngine {
public:
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // Unlike SymbolEngine, this engine passes render a size already in device pixels.
        QPixmap drawn = render(rect.size() * ratio, mode, state);
        drawn.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, drawn);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return render(size, mode, state);
    }

    // The clone starts without a parsed drawing and reads it again on its first render.
    QIconEngine *clone() const override { return new ProgramIconEngine; }
    QString key() const override { return QStringLiteral("scrivo-program-icon"); }

private:
    QPixmap render(QSize size, QIcon::Mode mode, QIcon::State)
    {
        // A window's icon is asked for at four sizes, twice, as the window
        // is made: the drawing is read once.
        if (!renderer_)
            renderer_ = std::make_unique<QSvgRenderer>(QStringLiteral(":/icons/scrivo.svg"));
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            renderer_->render(&p);
        }
        QPixmap result = QPixmap::fromImage(std::move(image));
        // Disabled and selected looks as Qt makes them for any icon.
        if (mode == QIcon::Disabled || mode == QIcon::Selected) {
            QStyleOption option;
            option.palette = QApplication::palette();
            // The style derives these looks from the normal pixmap.
            return QApplication::style()->generatedIconPixmap(mode, result, &option);
        }
        return result;
    }

    std::unique_ptr<QSvgRenderer> renderer_;
};

} // namespace

QIcon programIcon()
{
    ensureResources();
    return QIcon(new ProgramIconEngine);
}

bool hasSymbol(std::string_view name) { return lookup(symbolFiles, name) != nullptr; }

std::vector<std::string_view> symbolNames()
{
    std::vector<std::string_view> names;
    // Names come back in the table's order.
    for (const auto &entry : symbolFiles)
        names.push_back(entry.first);
    return names;
}

QIcon symbolIcon(std::string_view name, const QColor &tint)
{
    ensureResources();
    const char *file = lookup(symbolFiles, name);
    // An unknown name gives a null icon instead of an engine with no file.
    if (!file)
        return QIcon();
    return QIcon(new SymbolEngine(QString::fromLatin1(file), tint));
}

QPixmap picture(std::string_view name, QSize size, qreal devicePixelRatio)
{
    ensureResources();
    const char *file = lookup(pictureFiles, name);
    // An empty size also gives a null pixmap, before any file is read.
    if (!file || size.isEmpty())
        return QPixmap();
    QSvgRenderer renderer(QString::fromLatin1(file));
    // A drawing whose default size is 200×100, asked for at 300×300, becomes 300×150; at ratio 2
    // the image is 600×300 with a logical size of 300×150.
    const QSize target = renderer.defaultSize().scaled(size, Qt::KeepAspectRatio);
    QImage image(target * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p);
    }
    QPixmap result = QPixmap::fromImage(std::move(image));
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

} // namespace scrivo
