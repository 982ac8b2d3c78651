#pragma once
// The server's core on the simulator, without a network: each client is a
// session whose output the test collects, and the work the worker posts back
// runs on the test's thread when the test waits for it.

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "apps/server/session.h"

namespace server::testing {

struct TestClient {
    std::shared_ptr<Session> session;
    std::string output;
    bool reads = true;  // takes its output at once
    bool dropped = false;
    std::string reason;
};

class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override { start(Limits{}); }
    void TearDown() override {
        clients_.clear();
        core_.reset();
    }

    // `simulated` false: the unit is served as a real one through whichever
    // driver scopelink has (the test sets one).
    void start(Limits limits, demo::Options signals = demo::defaultOptions(),
               bool simulated = true) {
        core_.reset();
        ScopeUnit::Choice choice;
        choice.simulator = simulated;
        choice.signals = signals;
        std::string error;
        auto unit = ScopeUnit::open(choice, error);
        ASSERT_TRUE(unit) << error;
        sim_ = unit->simulator();
        core_ = std::make_unique<ServerCore>(
            std::move(unit), limits, [this](std::function<void()> work) { post(std::move(work)); });
    }

    TestClient &connect() {
        auto client = std::make_unique<TestClient>();
        TestClient *raw = client.get();
        raw->session = core_->connect({[raw](std::string bytes) {
                                           raw->output += bytes;
                                           if (raw->reads) raw->session->sent(bytes.size());
                                       },
                                       [raw](std::string reason) {
                                           raw->dropped = true;
                                           raw->reason = std::move(reason);
                                       }});
        clients_.push_back(std::move(client));
        return *raw;
    }

    // Sends the bytes and runs what comes back until the client is idle.
    void send(TestClient &client, std::string_view bytes) {
        client.session->receive(bytes);
        settle(client);
    }

    // One line and what the client received for it.
    std::string ask(TestClient &client, std::string_view line) {
        client.output.clear();
        send(client, std::string(line) + "\n");
        std::string output = std::move(client.output);
        client.output.clear();
        return output;
    }

    // The whole error queue, one "code,text" per entry, oldest first.
    std::vector<std::string> errors(TestClient &client) {
        std::vector<std::string> entries;
        for (;;) {
            std::string entry = ask(client, ":SYST:ERR?");
            if (!entry.empty() && entry.back() == '\n') entry.pop_back();
            if (entry.rfind("0,", 0) == 0 || entry.empty()) return entries;
            entries.push_back(entry);
        }
    }

    void settle(TestClient &client) {
        while (client.session->busy() && !client.dropped) runPosted();
    }

    // Waits for one piece of work from the worker and runs it.
    void runPosted() {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            arrived_.wait(lock, [&] { return !posted_.empty(); });
            work = std::move(posted_.front());
            posted_.pop_front();
        }
        work();
    }

    ScopeSim *sim_ = nullptr;
    std::unique_ptr<ServerCore> core_;

private:
    void post(std::function<void()> work) {
        {
            const std::lock_guard lock(mutex_);
            posted_.push_back(std::move(work));
        }
        arrived_.notify_one();
    }

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> posted_;
    std::vector<std::unique_ptr<TestClient>> clients_;
};

// The code of a "code,text" entry.
inline int codeOf(const std::string &entry) { return std::stoi(entry.substr(0, entry.find(','))); }

// An IEEE 488.2 definite-length block and what follows it.
struct Block {
    std::string bytes;
    std::string rest;  // after the block
};

inline Block parseBlock(const std::string &response) {
    EXPECT_EQ(response.at(0), '#');
    const int digits = response.at(1) - '0';
    const std::size_t length = std::stoul(response.substr(2, static_cast<std::size_t>(digits)));
    const std::size_t start = 2 + static_cast<std::size_t>(digits);
    return {response.substr(start, length), response.substr(start + length)};
}

}  // namespace server::testing
