#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace scrivo {

// A user of the service. Read as part of the account details and written as an
// element of a draft's bylines. Every field may be absent; the three payment
// fields must be present as members (null allowed) and are always written.
struct PlumewayUser {
    std::optional<std::string> anonymousID;
    std::optional<std::string> bio;
    std::optional<std::string> email;
    std::optional<bool> emailDisabled;
    std::optional<bool> hasPw;
    std::optional<bool> hasSavedPayment;
    std::optional<std::int64_t> id;
    std::optional<bool> isAdmin;
    std::optional<bool> isAuthor;
    std::optional<bool> isContributor;
    std::optional<bool> isFreeSubscribed;
    std::optional<bool> isPublicAdmin;
    std::optional<bool> isSubscribed;
    std::optional<std::string> name;
    std::optional<std::string> photoURL;
    std::optional<bool> podcastEmailDisabled;
    std::optional<std::string> publisherAgreementAcceptedAt;
    std::optional<std::int64_t> stripePlatformCustomerID;
    std::optional<std::int64_t> stripeSubscriptionID;
    std::optional<std::string> subscriptionExpiry;
    std::optional<std::int64_t> subscriptionID;
    std::optional<std::string> subscriptionType;

    static PlumewayUser fromJson(const nlohmann::json &value);
    nlohmann::json toJson() const;

    bool operator==(const PlumewayUser &) const = default;
};

// A publication of the service; `subdomain` is where the drafts live.
struct PlumewayPublication {
    std::optional<std::int64_t> id;
    std::optional<std::string> logoURL;
    std::optional<std::string> logoURLWide;
    std::optional<std::string> subdomain;
    std::optional<std::int64_t> authorID;
    std::optional<std::string> customDomain;
    std::optional<std::string> defaultWriteCommentPermissions;
    std::optional<bool> defaultPostPublishSendEmail;
    std::optional<std::string> defaultCommentSort;
    std::optional<std::string> baseURL;
    std::optional<std::string> hostname;

    static PlumewayPublication fromJson(const nlohmann::json &value);

    bool operator==(const PlumewayPublication &) const = default;
};

// The details of the logged-in account, as the service's "/publish" page
// carries them.
struct PlumewayAccountDetails {
    std::string language;
    std::string country;
    std::string baseURL;
    std::optional<PlumewayPublication> pub;
    PlumewayUser user;
    std::optional<std::string> email;

    static PlumewayAccountDetails fromJson(const nlohmann::json &value);

    bool operator==(const PlumewayAccountDetails &) const = default;
};

} // namespace scrivo
