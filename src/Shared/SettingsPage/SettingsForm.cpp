/*
 * Builds the settings form as one QFormLayout of combo-box pickers and keeps each in step with the
 * store's AppConfig. Each addPicker call pairs a row list with a reader that finds the current row
 * and a writer that stores a chosen row. The reader is kept in pickers_ for showStoredValues,
 * which runs once at construction and again on every appConfigChanged. The writer runs only from
 * the box's activated signal, through SettingsPageStore::update. The syntax pickers list each
 * case's raw string in the order of its cases array, so a row index names a case directly.
 */
#include "Shared/SettingsPage/SettingsForm.h"

#include "Model/AppConfig.h"
#include "Shared/SettingsPage/SettingsPageStore.h"
#include "Shared/Views/MacSectionDivider.h"
#include "Shared/Views/TitleFont.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace scrivo {

namespace {

// The font rows are the order the user sees, not the enumeration's order.
const std::array<std::pair<const char *, EditorFont>, 5> fontRows{{
    {"San Francisco", EditorFont::sanFrancisco},
    {"Lato", EditorFont::lato},
    {"Charter", EditorFont::charter},
    {"Hoefler Text", EditorFont::hoeflerText},
    {"Spectral", EditorFont::spectral},
}};

// One row per case of a syntax setting, showing the case's own string.
template <class Enum, std::size_t N>
QStringList rawValueRows(const std::array<Enum, N> &cases)
{
    QStringList rows;
    for (Enum value : cases) {
        const std::string_view raw = rawValue(value);
        rows << QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    }
    return rows;
}

template <class Enum, std::size_t N>
int rowOf(const std::array<Enum, N> &cases, Enum value)
{
    // A value not among the cases yields N, the number of rows; with three cases that is 3.
    return int(std::find(cases.begin(), cases.end(), value) - cases.begin());
}

template <class Enum, std::size_t N>
std::string rawValueAt(const std::array<Enum, N> &cases, int row)
{
    // cases.at throws std::out_of_range for a row outside 0 to N-1; rows come from the box, whose
    // items match the array one to one.
    return std::string(rawValue(cases.at(std::size_t(row))));
}

} // namespace

SettingsForm::SettingsForm(SettingsPageStore &store, QWidget *parent)
    : QWidget(parent)
    , store_(&store)
{
    // One form for both sections, so their labels and pickers line up; the
    // headers, the footer and the divider span both columns.
    auto *form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);

    form->addRow(sectionHeader(QStringLiteral("Default Markdown syntax")));
    // The row list, the reader and the writer all use the same array, so the row a box shows and
    // the row written back name the same case.
    addPicker(form, QStringLiteral("Bold"), rawValueRows(allBoldMarkdownSyntax),
              [](const AppConfig &c) { return rowOf(allBoldMarkdownSyntax, c.strong()); },
              [](AppConfig &c, int row) { c.setStrong_(rawValueAt(allBoldMarkdownSyntax, row)); });
    addPicker(form, QStringLiteral("Italics"), rawValueRows(allItalicsMarkdownSyntax),
              [](const AppConfig &c) { return rowOf(allItalicsMarkdownSyntax, c.emphasis()); },
              [](AppConfig &c, int row) { c.setEmphasis_(rawValueAt(allItalicsMarkdownSyntax, row)); });
    addPicker(form, QStringLiteral("Unordered list items"), rawValueRows(allListItemSyntax),
              [](const AppConfig &c) { return rowOf(allListItemSyntax, c.listItem()); },
              [](AppConfig &c, int row) { c.setListItem_(rawValueAt(allListItemSyntax, row)); });
    addPicker(form, QStringLiteral("Horizontal rules"), rawValueRows(allHorizontalRuleSyntax),
              [](const AppConfig &c) { return rowOf(allHorizontalRuleSyntax, c.hr()); },
              [](AppConfig &c, int row) { c.setHr_(rawValueAt(allHorizontalRuleSyntax, row)); });

    auto *footer = new QLabel(QStringLiteral("Used when first opening a post."), this);
    footer->setTextFormat(Qt::PlainText);
    footer->setWordWrap(true);
    footer->setForegroundRole(QPalette::PlaceholderText);
    // The bottom margin leaves the style's layout gap between the footer and the divider below it.
    footer->setContentsMargins(0, 0, 0, style()->pixelMetric(QStyle::PM_LayoutBottomMargin));
    form->addRow(footer);

    form->addRow(new MacSectionDivider(this));

    auto *interfaceHeader = sectionHeader(QStringLiteral("Interface"));
    // The top margin sets the second header off from the divider above it.
    interfaceHeader->setContentsMargins(0, style()->pixelMetric(QStyle::PM_LayoutTopMargin), 0, 0);
    form->addRow(interfaceHeader);

    // The rows follow colorOptions' order, so row i is colorOptions()[i] for both the reader and
    // the writer.
    QStringList colourRows;
    for (const auto &option : SettingsPageStore::colorOptions())
        colourRows << option.name;
    addPicker(
        form, QStringLiteral("Highlight Color"), colourRows,
        [](const AppConfig &c) {
            const auto &options = SettingsPageStore::colorOptions();
            const auto found = std::find_if(options.begin(), options.end(),
                                            [&](const auto &o) { return o.color == c.highlightColor(); });
            // A stored colour that matches no option shows row 0, Red.
            return found == options.end() ? 0 : int(found - options.begin());
        },
        [](AppConfig &c, int row) { c.setHighlightColor(SettingsPageStore::colorOptions().at(std::size_t(row)).color); });

    QStringList fontNames;
    for (const auto &[name, font] : fontRows)
        fontNames << QString::fromLatin1(name);
    addPicker(
        form, QStringLiteral("Editor Font"), fontNames,
        [](const AppConfig &c) {
            const auto found = std::find_if(fontRows.begin(), fontRows.end(),
                                            [&](const auto &row) { return row.second == c.editorFont(); });
            // A font missing from fontRows yields fontRows.size(), 5.
            return int(found - fontRows.begin());
        },
        [](AppConfig &c, int row) { c.setEditorFont_(std::string(rawValue(fontRows.at(std::size_t(row)).second))); });

    showStoredValues();
    connect(&store, &SettingsPageStore::appConfigChanged, this, &SettingsForm::showStoredValues);
}

QLabel *SettingsForm::sectionHeader(const QString &text)
{
    auto *header = new QLabel(text, this);
    header->setTextFormat(Qt::PlainText);
    header->setWordWrap(true);
    header->setFont(boldTitleFont(header->font(), 1.3));
    return header;
}

void SettingsForm::addPicker(QFormLayout *form, const QString &label, const QStringList &rows,
                             std::function<int(const AppConfig &)> currentRow,
                             std::function<void(AppConfig &, int)> write)
{
    auto *box = new QComboBox(this);
    box->addItems(rows);
    box->setAccessibleName(label);
    // An expanding box with a minimum of three characters lets the settings window's width limit
    // shrink the pickers instead of widening the form.
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(3);
    auto *caption = new QLabel(label, this);
    caption->setTextFormat(Qt::PlainText);
    caption->setBuddy(box);
    form->addRow(caption, box);

    // `activated` comes only from the user, never from showing the stored value.
    connect(box, &QComboBox::activated, this, [this, write](int row) {
        // row is -1 when the box has no current item, and store_ becomes null once the store is
        // destroyed; in either case nothing is written.
        if (store_ && row >= 0)
            store_->update([&](AppConfig &config) { write(config, row); });
    });
    // Only the reader is kept; the writer lives on in the activated connection.
    pickers_.push_back({label, box, std::move(currentRow)});
}

void SettingsForm::showStoredValues()
{
    // Without a store or an AppConfig the boxes keep what they already show.
    if (!store_ || !store_->appConfig())
        return;
    for (const auto &picker : pickers_)
        picker.box->setCurrentIndex(picker.currentRow(*store_->appConfig()));
}

QComboBox *SettingsForm::picker(const QString &label) const
{
    // Labels are compared exactly, case included; the first picker with that label is returned.
    for (const auto &picker : pickers_)
        if (picker.label == label)
            return picker.box;
    return nullptr;
}

QStringList SettingsForm::pickerLabels() const
{
    QStringList labels;
    // Labels come out in the order the pickers were added.
    for (const auto &picker : pickers_)
        labels << picker.label;
    return labels;
}

} // namespace scrivo
