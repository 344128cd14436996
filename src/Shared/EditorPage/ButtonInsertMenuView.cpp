/*
 * Shows a titled two-column grid of cells, one per preset. Clicking a cell emits presetChosen with
 * that preset's HTML. presets() holds five fixed entries of content, caption and symbol name. The
 * constructor lays them out row by row and names each cell "preset" followed by its index, the
 * name cell() looks up.
 */
#include "Shared/EditorPage/ButtonInsertMenuView.h"

#include "Shared/Views/Symbols.h"
#include "Shared/Views/TitleFont.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace scrivo {

namespace {

// With five presets the cells go to rows 0, 0, 1, 1 and 2, so the fifth sits alone in row 2,
// column 0.
constexpr int columns = 2;
constexpr int symbolSize = 28;

// A cell: the symbol above the caption, which wraps onto centred lines
// rather than being cut.
QPushButton *presetCell(const ButtonInsertMenuView::PresetButton &preset, QWidget *parent)
{
    auto *cell = new QPushButton(parent);
    const QString label = QString::fromUtf8(preset.label);
    cell->setAccessibleName(label);
    cell->setMinimumSize(ButtonInsertMenuView::cellSize, ButtonInsertMenuView::cellSize);
    cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Not an auto-default button, so Enter in a surrounding dialog does not press a cell.
    cell->setAutoDefault(false);

    auto *column = new QVBoxLayout(cell);
    column->addStretch(1);
    auto *image = new QLabel(cell);
    // Rendered at the cell's device pixel ratio, so the symbol is drawn at full resolution on
    // high-density screens.
    image->setPixmap(symbolIcon(preset.image).pixmap(QSize(symbolSize, symbolSize), cell->devicePixelRatioF()));
    image->setAlignment(Qt::AlignCenter);
    column->addWidget(image);
    auto *caption = new QLabel(label, cell);
    // Captions are shown as plain text, never as rich text.
    caption->setTextFormat(Qt::PlainText);
    caption->setAlignment(Qt::AlignCenter);
    caption->setWordWrap(true);
    column->addWidget(caption);
    column->addStretch(1);
    // Clicks go to the cell, not to its labels.
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    return cell;
}

} // namespace

std::span<const ButtonInsertMenuView::PresetButton> ButtonInsertMenuView::presets()
{
    // Each entry holds the HTML to insert, the caption and the symbol name; the static array
    // outlives every span returned.
    static constexpr std::array<PresetButton, 5> list{{
        {R"(<button data-button-type="%%checkout_url%%">Subscribe now</button>)", "Subscribe now", "envelope"},
        {R"(<button data-button-type="%%half-magic_comments_url%%">Leave a comment</button>)", "Leave a comment",
         "text.bubble"},
        {R"(<button data-button-type="%%share_url%%">Share</button>)", "Share this post", "square.and.arrow.up"},
        {R"(<button data-button-type="%%share_pub_url%%">Share this newsletter</button>)", "Share this newsletter",
         "square.and.arrow.up"},
        {R"(<button data-button-type="custom">Custom button</button>)", "Custom", "rectangle.3.offgrid.fill"},
    }};
    return list;
}

ButtonInsertMenuView::ButtonInsertMenuView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(tr("Insert Button"), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(boldTitleFont(title->font(), 1.3));
    layout->addWidget(title);

    auto *grid = new QGridLayout;
    const auto list = presets();
    for (int i = 0; i < int(list.size()); ++i) {
        QPushButton *cell = presetCell(list[i], this);
        cell->setObjectName(QStringLiteral("preset%1").arg(i));
        // Index i goes to row i / 2 and column i % 2; for example, preset 3 lands in row 1, column
        // 1.
        grid->addWidget(cell, i / columns, i % columns);
        connect(cell, &QPushButton::clicked, this,
                [this, content = QString::fromUtf8(list[i].content)] { emit presetChosen(content); });
    }
    layout->addLayout(grid, 1);
}

QPushButton *ButtonInsertMenuView::cell(int index) const
{
    // Returns null for an index with no cell.
    return findChild<QPushButton *>(QStringLiteral("preset%1").arg(index));
}

} // namespace scrivo
