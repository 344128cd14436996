#pragma once

#include "Uplinks/Records/PlumewayDraft.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QComboBox;

namespace scrivo {

class CrossPlatformLink;

// The pickers with which the author chooses who may read a post, who may
// comment on it and how its comments are ordered, with the link to the
// publication's payment settings. It keeps no values of its own: it shows
// what its binding reads and writes each choice through it at once; the
// owner's next save carries it to the service.
//
// A bound value that matches no row shows its picker with nothing selected
// and is left as it is until the author chooses a row.
class PostCommentSettings final : public QWidget {
    Q_OBJECT
public:
    struct Binding {
        std::function<PlumewayDraftDetails()> read;
        std::function<void(PlumewayDraftDetails)> write;

        // The draft details of a store (the editor's, the publish sheet's)
        // that may go away before the pickers do.
        template <class Store>
        static Binding to(std::weak_ptr<Store> weakStore)
        {
            return {[weakStore] {
                        auto store = weakStore.lock();
                        return store ? store->draftDetails() : PlumewayDraftDetails{};
                    },
                    [weakStore](PlumewayDraftDetails details) {
                        if (auto store = weakStore.lock())
                            store->setDraftDetails(std::move(details));
                    }};
        }
    };

    PostCommentSettings(Binding binding, bool paidSubscriptionsEnabled, const std::optional<std::string> &domain,
                        QWidget *parent = nullptr);

    // Shows the bound values again; the owner calls it when they change.
    void refresh();

    QComboBox *audiencePicker() const { return audience_; }
    QComboBox *commentsPicker() const { return comments_; }
    QComboBox *commentOrderPicker() const { return order_; }
    CrossPlatformLink *paidSubscriptionsLink() const { return link_; }

    // The publication's payment settings on the service, built part by part
    // from a subdomain that is one DNS label; the service's home page for any
    // other.
    static QUrl paidSubscriptionsURL(const std::optional<std::string> &domain);

private:
    Binding binding_;
    QComboBox *audience_;
    QComboBox *comments_;
    QComboBox *order_;
    CrossPlatformLink *link_;
};

} // namespace scrivo
