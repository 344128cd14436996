#pragma once

#include "Shared/App/RecoveryQuestion.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>

namespace scrivo::test {

// The recovery's question without a window: it keeps what was asked, and
// the test chooses for the author.
class StandInRecoveryQuestion final : public RecoveryQuestion {
public:
    void ask(const Asked &question, std::function<void(Choice)> chosen) override
    {
        asked = question;
        chosen_ = std::move(chosen);
    }
    void close() override
    {
        asked.reset();
        chosen_ = nullptr;
    }

    void choose(Choice choice)
    {
        ASSERT_TRUE(asked) << "nothing is asked";
        auto chosen = std::exchange(chosen_, nullptr);
        asked.reset();
        chosen(choice);
    }

    // The open question, if any.
    std::optional<Asked> asked;

private:
    std::function<void(Choice)> chosen_;
};

// The stand-in of whatever the recovery asks now.
inline StandInRecoveryQuestion *standIn(RecoveryQuestion *question)
{
    return dynamic_cast<StandInRecoveryQuestion *>(question);
}

} // namespace scrivo::test
