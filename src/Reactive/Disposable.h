#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace scrivo::rx {

// A handle that stops the delivery of a subscription's events. Disposing of it
// never cancels work already under way (a request runs to its end); only its
// result is dropped.
class Disposable {
public:
    Disposable() = default;
    explicit Disposable(std::function<void()> onDispose)
        : state_(std::make_shared<State>(std::move(onDispose)))
    {
    }

    void dispose() const
    {
        if (!state_)
            return;
        std::function<void()> action;
        {
            std::lock_guard lock(state_->mutex);
            action = std::move(state_->onDispose);
            state_->onDispose = nullptr;
        }
        if (action)
            action();
    }

private:
    struct State {
        explicit State(std::function<void()> f) : onDispose(std::move(f)) {}
        std::mutex mutex;
        std::function<void()> onDispose;
    };
    std::shared_ptr<State> state_;
};

// Disposes of everything put into it when it is destroyed.
class DisposeBag {
public:
    DisposeBag() = default;
    DisposeBag(const DisposeBag &) = delete;
    DisposeBag &operator=(const DisposeBag &) = delete;
    ~DisposeBag() { dispose(); }

    void insert(Disposable disposable)
    {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(disposable));
    }

    void dispose()
    {
        std::vector<Disposable> items;
        {
            std::lock_guard lock(mutex_);
            items.swap(items_);
        }
        for (auto &item : items)
            item.dispose();
    }

private:
    std::mutex mutex_;
    std::vector<Disposable> items_;
};

inline DisposeBag &operator<<(DisposeBag &bag, Disposable disposable)
{
    bag.insert(std::move(disposable));
    return bag;
}

} // namespace scrivo::rx
