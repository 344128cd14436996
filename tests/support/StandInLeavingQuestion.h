#pragma once

#include "Shared/Leaving/LeavingQuestion.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace scrivo::test {

// The leaving question without a window: it keeps what the way out asked,
// and the test answers for the author.
class StandInLeavingQuestion final : public LeavingQuestion {
public:
    void ask(const Words &words, std::function<void(bool leave)> answered) override
    {
        asked = words;
        answered_ = std::move(answered);
    }
    void close() override
    {
        asked.reset();
        answered_ = nullptr;
    }
    bool isOpen() const override { return asked.has_value(); }

    // Chooses the button named `button`, as the author would.
    void answer(const QString &button)
    {
        ASSERT_TRUE(asked) << "nothing is asked";
        const bool leave = button == asked->leave;
        ASSERT_TRUE(leave || button == asked->stay) << button.toStdString();
        auto answered = std::exchange(answered_, nullptr);
        asked.reset();
        answered(leave);
    }

    // The open question's words.
    std::optional<Words> asked;

private:
    std::function<void(bool leave)> answered_;
};

} // namespace scrivo::test
