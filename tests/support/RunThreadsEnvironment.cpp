// The run's threads held for the whole test program and joined once its
// tests are over, as the programs join theirs: a 32-bit program under Wine
// whose threads are still ending as it exits can crash.
#include "TableRun.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class TRunThreadsEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        Threads = std::make_unique<TRunThreads>();
    }
    void TearDown() override
    {
        Threads.reset();
    }

private:
    std::unique_ptr<TRunThreads> Threads;
};

[[maybe_unused]] const testing::Environment* const Registered
    = testing::AddGlobalTestEnvironment(new TRunThreadsEnvironment);

} // namespace
