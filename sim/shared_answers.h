// Answers built once for every request that asks for them while they are
// being built: a client that gave up and asked again reads the same build
// instead of starting another one beside it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace sim {

// One answer's pieces, kept until every request reading it is done.
class SharedAnswer {
public:
    void append(std::string piece);
    // No more pieces come; `complete` is false for an answer cut short.
    void finish(bool complete);

    // Writes every piece in order, waiting for those not built yet, until
    // the answer is finished or `write` returns false. True when the whole
    // answer was written.
    bool replay(const std::function<bool(const std::string&)>& write);

private:
    std::mutex mutex_;
    std::condition_variable grown_;
    std::deque<std::string> pieces_;
    bool finished_ = false;
    bool complete_ = false;
};

class SharedAnswers {
public:
    // The answer being built for `key`, and whether the caller is to build
    // it (then it calls done() once it has finished it).
    std::pair<std::shared_ptr<SharedAnswer>, bool> join(const std::string& key);
    void done(const std::string& key);

    // How many answers are being built now.
    size_t building() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<SharedAnswer>> building_;
};

}  // namespace sim
