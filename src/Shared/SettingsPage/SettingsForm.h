#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;
class QFormLayout;
class QLabel;

namespace scrivo {

class AppConfig;
class SettingsPageStore;

// The settings form: "Default Markdown syntax" (Bold, Italics, Unordered list
// items, Horizontal rules) and "Interface" (Highlight Color, Editor Font).
// Each picker shows the typed setting read from the store's appConfig, so a
// missing or unknown stored value shows the default row and writes nothing;
// only a choice the user makes writes, and the store saves it at once.
class SettingsForm final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsForm(SettingsPageStore &store, QWidget *parent = nullptr);

    // The picker with this label ("Bold", "Editor Font", ...), null if none.
    QComboBox *picker(const QString &label) const;
    QStringList pickerLabels() const;

private:
    struct Picker {
        QString label;
        QComboBox *box;
        std::function<int(const AppConfig &)> currentRow;
    };

    QLabel *sectionHeader(const QString &text);
    void addPicker(QFormLayout *form, const QString &label, const QStringList &rows,
                   std::function<int(const AppConfig &)> currentRow, std::function<void(AppConfig &, int)> write);
    void showStoredValues();

    QPointer<SettingsPageStore> store_;
    std::vector<Picker> pickers_;
};

} // namespace scrivo
