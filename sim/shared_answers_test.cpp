#include "sim/shared_answers.h"

#include <gtest/gtest.h>

#include <thread>

namespace sim {
namespace {

TEST(SharedAnswers, OneBuildPerKeyWhileItIsBuilt) {
    SharedAnswers answers;
    struct Step {
        const char* key;
        bool finish_first;  // done() for the key before joining
        bool builds;
    };
    const Step steps[] = {
        {"127.0.1.1 /viewer/json/vdiskinfo?node_id=1,2", false, true},
        {"127.0.1.1 /viewer/json/vdiskinfo?node_id=1,2", false, false},  // asked again meanwhile
        {"127.0.1.2 /viewer/json/vdiskinfo?node_id=1,2", false, true},   // another node's answer
        {"127.0.1.1 /viewer/json/vdiskinfo?node_id=1,2", true, true},    // built anew once finished
    };
    std::shared_ptr<SharedAnswer> first;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.key);
        if (step.finish_first) answers.done(step.key);
        auto [answer, builds] = answers.join(step.key);
        EXPECT_EQ(builds, step.builds);
        if (!first) first = answer;
        if (!builds) {
            EXPECT_EQ(answer, first);
        }
        if (step.finish_first) {
            EXPECT_NE(answer, first);
        }
    }
    EXPECT_EQ(answers.building(), 2u);
}

TEST(SharedAnswers, LateReaderGetsEveryPieceInOrder) {
    SharedAnswer answer;
    answer.append("{\"1\":");
    std::string read;
    std::thread reader([&] {
        answer.replay([&](const std::string& piece) {
            read += piece;
            return true;
        });
    });
    answer.append("{}");
    answer.append(",\"2\":{}}");
    answer.finish(true);
    reader.join();
    EXPECT_EQ(read, "{\"1\":{},\"2\":{}}");
}

// A reader learns whether it wrote the whole answer: not when its client
// went away, nor when the build was cut short.
TEST(SharedAnswers, ReplayTellsWhetherTheAnswerWasWrittenWhole) {
    struct Case {
        const char* name;
        bool complete;
        const char* fail_at;  // the piece whose write fails, if any
        const char* read;
        bool whole;
    };
    const Case cases[] = {
        {"whole", true, "", "abc", true},
        {"client gone", true, "b", "ab", false},
        {"cut short", false, "", "abc", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SharedAnswer answer;
        for (const char* piece : {"a", "b", "c"}) answer.append(piece);
        answer.finish(c.complete);
        std::string read;
        const bool whole = answer.replay([&](const std::string& piece) {
            read += piece;
            return piece != c.fail_at;
        });
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(whole, c.whole);
    }
}

}  // namespace
}  // namespace sim
