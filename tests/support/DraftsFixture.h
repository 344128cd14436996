#pragma once

#include "support/StoreAndServiceFixture.h"

#include "support/DraftRoutes.h"

#include "Uplinks/Records/PlumewayDraft.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace scrivo::test {

// The fake service with the login and draft routes, a stored Account, and
// a list route that answers each filter with rows of its own:
//   draft      ids 11, 12, 13 (updated on April 2, 3 and 4)
//   scheduled  id 21
//   published  ids 31, 32
// A test can hold the answers for one filter back with a gate.
class DraftsTest : public StoreAndServiceTest {
protected:
    void SetUp() override
    {
        StoreAndServiceTest::SetUp();
        scrivo::testing::addDraftRoutes(fake);
        rowsByFilter["filter=draft"] = {row(11, "2024-04-02T10:00:00.000Z"), row(12, "2024-04-03T10:00:00.000Z"),
                                        row(13, "2024-04-04T10:00:00.000Z")};
        rowsByFilter["filter=scheduled"] = {row(21, "2024-04-05T10:00:00.000Z")};
        rowsByFilter["filter=published"] = {row(31, "2024-04-06T10:00:00.000Z"), row(32, "2024-04-07T10:00:00.000Z")};
        fake.on("GET", "/api/v1/drafts", [this](const scrivo::testing::RecordedRequest &request) {
            std::lock_guard lock(routeMutex);
            for (const auto &[filter, rows] : rowsByFilter)
                if (request.query.find("&" + filter + "&") != std::string::npos) {
                    const auto status = statusByFilter.find(filter);
                    auto reply = scrivo::testing::Reply::json(status == statusByFilter.end() ? 200 : status->second,
                                                              nlohmann::json(rows).dump());
                    if (auto gate = gates.find(filter); gate != gates.end())
                        reply.heldBy(gate->second);
                    return reply;
                }
            return scrivo::testing::Reply::json(200, "[]");
        });
        account = storeAccount(loginAccount.sid);
    }

    // Like StoreAndServiceTest's, but an answer that arrives after the test (a delete
    // still under way when it ended) reports nowhere.
    ErrorHandler collectErrors()
    {
        return [this, alive = std::weak_ptr<int>(testAlive)](ScrivoError error) {
            if (alive.lock())
                errors.push_back(error.msg);
        };
    }

    // A bound against hanging, wide enough for a machine busy with other builds.
    template <class F>
    bool waitFor(F done)
    {
        return QTest::qWaitFor(done, 60000);
    }

    static nlohmann::json row(std::int64_t id, const std::string &updatedAt)
    {
        auto value = scrivo::testing::sampleDraftRow(id);
        value["draft_updated_at"] = updatedAt;
        value["post_date"] = id >= 20 ? nlohmann::json(updatedAt) : nlohmann::json(nullptr);
        value["scheduled_at"] = id >= 20 && id < 30 ? nlohmann::json(updatedAt) : nlohmann::json(nullptr);
        return value;
    }

    // Holds the answers to the list requests for `filter` ("filter=draft")
    // until the returned gate opens.
    std::shared_ptr<scrivo::testing::Gate> holdList(const std::string &filter)
    {
        auto gate = std::make_shared<scrivo::testing::Gate>();
        std::lock_guard lock(routeMutex);
        gates[filter] = gate;
        return gate;
    }

    static std::vector<std::int64_t> idsOf(const std::vector<PlumewayDraft> &drafts)
    {
        std::vector<std::int64_t> ids;
        for (const auto &draft : drafts)
            ids.push_back(draft.id);
        return ids;
    }

    // The queries of the list requests received so far, in order.
    std::vector<std::string> listQueries() const
    {
        std::vector<std::string> queries;
        for (const auto &request : fake.requests())
            if (request.method == "GET" && request.path == "/api/v1/drafts")
                queries.push_back(request.query);
        return queries;
    }

    // What the service lists for `filter` from now on.
    void setRows(const std::string &filter, std::vector<nlohmann::json> rows)
    {
        std::lock_guard lock(routeMutex);
        rowsByFilter[filter] = std::move(rows);
    }

    // The status the service answers `filter` with from now on (200 at first).
    void setStatus(const std::string &filter, int status)
    {
        std::lock_guard lock(routeMutex);
        statusByFilter[filter] = status;
    }

    std::vector<std::string> deletedPaths() const
    {
        std::vector<std::string> paths;
        for (const auto &request : fake.requests())
            if (request.method == "DELETE")
                paths.push_back(request.path);
        return paths;
    }

    // The fake answers on its own threads.
    std::mutex routeMutex;
    std::map<std::string, std::vector<nlohmann::json>> rowsByFilter;
    std::map<std::string, int> statusByFilter;
    std::map<std::string, std::shared_ptr<scrivo::testing::Gate>> gates;
    std::shared_ptr<Account> account;
    std::shared_ptr<int> testAlive = std::make_shared<int>();
};

} // namespace scrivo::test
