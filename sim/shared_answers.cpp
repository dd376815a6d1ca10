/*
 * Lets many requests read one answer while it is still being built. The caller that gets true from
 * join builds it with append, then finish, then done; the others replay the same object from its
 * first piece. After done a new join starts afresh, while readers keep the old answer through
 * their shared_ptr.
 */
#include "sim/shared_answers.h"

namespace sim {

void SharedAnswer::append(std::string piece) {
    {
        std::lock_guard lock(mutex_);
        pieces_.push_back(std::move(piece));
    }
    grown_.notify_all();
}

void SharedAnswer::finish(bool complete) {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        complete_ = complete;
    }
    grown_.notify_all();
}

bool SharedAnswer::replay(const std::function<bool(const std::string&)>& write) {
    for (size_t next = 0;; ++next) {
        const std::string* piece = nullptr;
        {
            std::unique_lock lock(mutex_);
            grown_.wait(lock, [&] { return next < pieces_.size() || finished_; });
            if (next >= pieces_.size()) return complete_;
            // A deque's elements stay where they are while it grows.
            piece = &pieces_[next];
        }
        // Called without the lock, so a slow write holds up neither the builder nor other readers.
        if (!write(*piece)) return false;
    }
}

std::pair<std::shared_ptr<SharedAnswer>, bool> SharedAnswers::join(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto [it, added] = building_.emplace(key, nullptr);
    if (added) it->second = std::make_shared<SharedAnswer>();
    return {it->second, added};
}

void SharedAnswers::done(const std::string& key) {
    std::lock_guard lock(mutex_);
    building_.erase(key);
}

size_t SharedAnswers::building() const {
    std::lock_guard lock(mutex_);
    return building_.size();
}

}  // namespace sim
